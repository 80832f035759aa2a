'use strict';
// The room for phones, through the real program: its listener bound to
// 127.0.0.2 by the test setting, simulated phones on the live channel, the
// board's side through the loopback endpoints.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const proc = require('./lib/proc.js');
const {
  ROOM_ADDRESS, api, call, openRoom, roomGet, Phone, eventReader,
} = require('./lib/room.js');

const TEAMS = [{ name: 'האריות', color: '#e63946', score: 0 }, { name: 'הנמרים', color: '#457b9d', score: 0 }];

function view(fields = {}) {
  return {
    title: 'חנוכה', screen: 'round', round: 0, rounds: 8, q: 'מה אוכלים בחנוכה?',
    answers: [{ t: 'סופגניות', n: 42 }, null, null, null, null], bank: 42, strikes: 0,
    maxStrikes: 3, phase: 'play', turn: 0, teams: TEAMS, timer: null, winners: [], ...fields,
  };
}

function refused(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, ROOM_ADDRESS);
    socket.on('connect', () => {
      socket.destroy();
      resolve(false);
    });
    socket.on('error', (e) => resolve(e.code === 'ECONNREFUSED'));
  });
}

test('phones join with the code and are refused without it; wrong codes slow their address down',
  async (t) => {
    const { token, job, room, port } = await openRoom(t);
    assert.match(room.code, /^\d{6}$/);
    assert.match(room.host, /^[0-9a-f]{32}$/);
    assert.equal(room.join, `http://${ROOM_ADDRESS}:${port}/?c=${room.code}`);
    assert.equal(room.remote, `http://${ROOM_ADDRESS}:${port}/h/${room.host}`);
    assert.deepEqual(room.players, []);
    const board = eventReader(token, job);
    t.after(() => board.stop());

    // Before the board sends a view, the teams are the game's names.
    const first = new Phone(port);
    assert.deepEqual(await first.join(room.code), {
      t: 'teams', title: 'Pelorin: חנוכה',
      teams: [{ name: 'קבוצה א', color: '' }, { name: 'קבוצה ב', color: '' }],
    });
    await call(token, '/api/room/state', { view: view() });
    assert.deepEqual((await first.join(room.code)).teams,
      TEAMS.map(({ name, color }) => ({ name, color })));

    // Names are trimmed and lose direction marks; bad names and teams are refused.
    const cases = [
      [{ team: 0, name: '   ' }, 'name'],
      [{ team: 0, name: 'א'.repeat(25) }, 'name'],
      [{ team: 2, name: 'דנה' }, 'team'],
      [{ team: -1, name: 'דנה' }, 'team'],
    ];
    for (const [fields, why] of cases) {
      assert.deepEqual(await first.join(room.code, fields.team, fields.name),
        { t: 'refused', why }, JSON.stringify(fields));
    }
    const joined = await first.join(room.code, 1, ' \u202eדנה\u200f ');
    assert.deepEqual(joined, { t: 'joined', player: { name: 'דנה', team: 1 } });
    await first.next((m) => m.t === 'view', 'the view');
    assert.deepEqual(first.messages.at(-1), { t: 'buzzers', state: 'idle', winner: null, you: null });
    await board.until((e) => e.type === 'players' && e.players.length === 1 &&
      e.players[0].name === 'דנה' && e.players[0].online);

    // A dropped phone comes back as the same player without being asked.
    await first.close();
    await board.until((e) => e.type === 'players' && !e.players[0].online, 'the player offline');
    const again = new Phone(port, { device: first.device });
    assert.deepEqual(await again.join(room.code), { t: 'joined', player: { name: 'דנה', team: 1 } });
    await board.until((e) => e.type === 'players' && e.players[0].online &&
      e.seq > board.events.find((f) => f.type === 'players' && !f.players[0].online).seq);

    // Wrong codes, from an address of their own: each one doubles the wait,
    // and while it lasts even the right code is not looked at.
    const stranger = new Phone(port, { from: '127.0.0.3' });
    const wrong = room.code === '000000' ? '000001' : '000000';
    assert.deepEqual(await stranger.join(wrong), { t: 'refused', why: 'code', wait: 1000 });
    const waiting = await stranger.join(room.code);
    assert.equal(waiting.why, 'wait');
    assert.ok(waiting.wait > 0 && waiting.wait <= 1000, JSON.stringify(waiting));
    await proc.sleep(waiting.wait + 50);
    assert.deepEqual(await stranger.join(wrong), { t: 'refused', why: 'code', wait: 2000 });
    await proc.sleep(2050);
    assert.deepEqual(await stranger.join(wrong), { t: 'refused', why: 'code', wait: 4000 });
    // Other addresses are not held up.
    assert.equal((await new Phone(port).join(room.code)).t, 'teams');

    // A join without its code or with a device id out of shape is malformed.
    for (const message of [{ t: 'join', device: first.device }, { t: 'join', code: room.code, device: 'short' }]) {
      const phone = new Phone(port);
      await phone.opened;
      phone.send(message);
      await phone.closed;
    }
    const players = await call(token, '/api/room/open', { job });
    assert.equal(players.code, room.code, 'the same window gets the same room');
    assert.deepEqual(players.players, [{ name: 'דנה', team: 1, online: true }]);
  });
