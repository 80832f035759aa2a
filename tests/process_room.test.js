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
    const from = first.messages.indexOf(joined);
    await first.next((m) => m.t === 'buzzers', 'the buzzers', 15000, from);
    assert.deepEqual(first.messages.slice(from + 1).map((m) => m.t), ['view', 'buzzers']);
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

test('60 phones buzzing at once give exactly one winner and a full order; players never get the host\'s record',
  async (t) => {
    const { token, job, room, port } = await openRoom(t);
    const board = eventReader(token, job);
    t.after(() => board.stop());
    // The host's answers travel only to the host remote, never to a player.
    const SECRET = 'תשובה-נסתרת-שלא-נפתחה';
    await call(token, '/api/room/state', {
      view: view(), host: { key: 'game-1', record: { answers: [SECRET], step: 3 } },
    });
    const COUNT = 60;
    const phones = Array.from({ length: COUNT }, () => new Phone(port));
    const joined = await Promise.all(phones.map((p, i) => p.join(room.code, i % 2, `שחקן ${i}`)));
    assert.ok(joined.every((m) => m.t === 'joined'), JSON.stringify(joined.find((m) => m.t !== 'joined')));

    // A buzz while disarmed does nothing visible.
    phones[0].send({ t: 'buzz' });
    await phones[0].ask({ t: 'ping' }, 'pong');
    assert.ok(!phones[0].messages.some((m) => m.t === 'buzzed'));

    await call(token, '/api/room/buzzers', { state: 'armed' });
    await Promise.all(phones.map((p) => p.next((m) => m.t === 'buzzers' && m.state === 'armed', 'armed')));
    const orders = await Promise.all(phones.map((p) => p.ask({ t: 'buzz' }, 'buzzed')));
    assert.deepEqual(orders.map((m) => m.order).sort((a, b) => a - b), [...Array(COUNT).keys()]);

    const buzzes = await proc.waitFor(() => {
      const list = board.events.filter((e) => e.type === 'buzz');
      return list.length === COUNT && list;
    }, `${COUNT} buzz events`);
    assert.deepEqual(buzzes.map((e) => e.order), [...Array(COUNT).keys()], 'the disarmed buzz is not listed');
    assert.equal(buzzes[0].ms, 0);
    for (let i = 1; i < COUNT; i++) assert.ok(buzzes[i].ms >= buzzes[i - 1].ms, 'delays in order');
    const winnerIndex = orders.findIndex((m) => m.order === 0);
    assert.deepEqual(buzzes[0].player, { name: `שחקן ${winnerIndex}`, team: winnerIndex % 2 });
    // Every phone learns the winner; each buzzes once per arming.
    await Promise.all(phones.map((p) => p.next((m) => m.t === 'buzzers' && m.state === 'won' &&
      m.winner.name === `שחקן ${winnerIndex}`, 'the winner')));
    assert.equal(phones[winnerIndex].messages.find((m) => m.state === 'won').you, 0);
    await phones[1].ask({ t: 'ping' }, 'pong');
    const before = board.last;
    phones[1].send({ t: 'buzz' });
    await call(token, '/api/room/buzzers', { state: 'idle' });
    await phones[1].ask({ t: 'ping' }, 'pong');
    phones[2].send({ t: 'buzz' });
    await phones[2].ask({ t: 'ping' }, 'pong');
    // Arming again clears the list: the next buzz wins, and it is the only
    // one counted since the first round's.
    await call(token, '/api/room/buzzers', { state: 'armed' });
    assert.equal((await phones[5].ask({ t: 'buzz' }, 'buzzed')).order, 0);
    const after = await call(token, '/api/room/events', { after: before, job });
    assert.deepEqual(after.events.filter((e) => e.type === 'buzz').map((e) => [e.order, e.player.name]),
      [[0, 'שחקן 5']]);

    // Every message a player got is one of the player's kinds, and none
    // carries the host's record.
    const kinds = new Set(['teams', 'joined', 'view', 'buzzers', 'buzzed', 'pong', 'refused']);
    for (const phone of phones) {
      for (const m of phone.messages) {
        assert.ok(kinds.has(m.t), JSON.stringify(m));
        assert.ok(!JSON.stringify(m).includes(SECRET), JSON.stringify(m));
      }
    }
  });

test('the host remote needs its secret, gets the host\'s record, and drives the board', async (t) => {
  const { token, job, room, port } = await openRoom(t);
  const board = eventReader(token, job);
  t.after(() => board.stop());
  const record = { step: 3, revealed: [0, 2] };
  await call(token, '/api/room/state', { view: view(), host: { key: 'game-1', record } });

  // The remote page: a wrong secret is a wrong code of its address.
  const wrong = 'f'.repeat(32) === room.host ? 'e'.repeat(32) : 'f'.repeat(32);
  assert.equal((await roomGet(port, `/h/${wrong}`, { from: '127.0.0.4' })).status, 404);
  assert.equal((await roomGet(port, `/h/${room.host}`, { from: '127.0.0.4' })).status, 404,
    'while its address waits, even the right secret is not looked at');
  const page = await roomGet(port, `/h/${room.host}`);
  assert.equal(page.status, 200);
  assert.match(page.headers['content-type'], /^text\/html/);
  assert.ok(page.body.includes('Pelorin: חנוכה'), 'the game is in the page');
  assert.ok(!page.body.includes(token), 'no page token');

  // The live channel: a wrong secret ends the connection and slows the address.
  const impostor = new Phone(port, { from: '127.0.0.5' });
  await impostor.opened;
  impostor.send({ t: 'host', secret: wrong });
  await impostor.closed;
  assert.equal((await new Phone(port, { from: '127.0.0.5' }).join(room.code)).why, 'wait');

  const remote = new Phone(port);
  await remote.opened;
  assert.deepEqual(await remote.ask({ t: 'host', secret: room.host }, 'host'),
    { t: 'host', key: 'game-1', record });
  assert.equal(remote.messages[0].t, 'hosted');
  await call(token, '/api/room/state', { host: { key: 'game-1', record: { step: 4 } } });
  await remote.next((m) => m.t === 'host' && m.record.step === 4, 'the board\'s next record');

  // What the remote does reaches the board as events, a large record too.
  const big = { step: 5, notes: 'א'.repeat(200000) };
  remote.send({ t: 'progress', key: 'game-1', record: big });
  remote.send({ t: 'arm', state: 'armed' });
  remote.send({ t: 'timer', seconds: 30 });
  remote.send({ t: 'timer', seconds: 0 });
  await board.until((e) => e.type === 'timer' && e.seconds === 0, 'the stopped timer');
  const kinds = board.events.filter((e) => ['progress', 'arm', 'timer'].includes(e.type))
    .map(({ seq, ...e }) => e);
  assert.deepEqual(kinds, [
    { type: 'progress', key: 'game-1', record: big },
    { type: 'arm', state: 'armed' },
    { type: 'timer', seconds: 30 },
    { type: 'timer', seconds: 0 },
  ]);

  // Buzzes reach the remote as they reach the board.
  const player = new Phone(port);
  await player.join(room.code, 0, 'יואב');
  await call(token, '/api/room/buzzers', { state: 'armed' });
  await player.next((m) => m.t === 'buzzers' && m.state === 'armed');
  player.send({ t: 'buzz' });
  assert.deepEqual(await remote.next((m) => m.t === 'buzz', 'the buzz'),
    { t: 'buzz', order: 0, ms: 0, player: { name: 'יואב', team: 0 } });
  assert.ok(!player.messages.some((m) => JSON.stringify(m).includes('"step"')));
});

test('malformed, oversized, binary and too fast frames drop only their own connection', async (t) => {
  const { token, room, port } = await openRoom(t);
  const good = new Phone(port);
  await good.join(room.code, 0, 'טובה');
  const cases = [
    ['not JSON', 'hello'],
    ['an array', '[1,2]'],
    ['no type', '{}'],
    ['an unknown type', { t: 'admin' }],
    ['a binary frame', Buffer.from('{"t":"ping"}')],
    ['over 4 KiB', { t: 'ping', pad: 'x'.repeat(5000) }],
    ['a host message from a phone', { t: 'progress', key: 'k', record: {} }],
    ['a buzz before joining', { t: 'buzz' }],
    ['too fast', Array(40).fill('{"t":"ping"}')],
    ['too deep', '['.repeat(3000)],
  ];
  for (const [what, frames] of cases) {
    const phone = new Phone(port);
    await phone.opened;
    for (const frame of Array.isArray(frames) ? frames : [frames]) {
      phone.ws.send(Buffer.isBuffer(frame) || typeof frame === 'string' ? frame : JSON.stringify(frame));
    }
    await phone.closed;
    assert.ok(phone.messages.filter((m) => m.t === 'pong').length <= 20, what);
    // The program answers the others throughout.
    assert.equal((await good.ask({ t: 'ping' }, 'pong').catch((e) => { throw new Error(what + ': ' + e.message); })).t, 'pong', what);
    assert.equal((await api(token, '/api/ping', '{}')).status, 200, what);
  }
  // Connections past the caps are closed at once: 16 from one address,
  // 300 in all. The room serves again once they are gone.
  const connect = (from) => {
    const socket = net.connect({ port, host: ROOM_ADDRESS, localAddress: from });
    socket.on('error', () => {});
    socket.ended = new Promise((resolve) => socket.on('close', () => resolve(true)));
    return socket;
  };
  const dropped = async (list) => (await Promise.all(list.map((s) => Promise.race([
    s.ended, proc.sleep(3000).then(() => false)])))).filter(Boolean).length;
  const one = Array.from({ length: 20 }, () => connect('127.0.1.1'));
  assert.equal(await dropped(one), 4);
  const many = Array.from({ length: 19 * 16 }, (_, i) => connect(`127.0.1.${2 + (i % 19)}`));
  const cut = await dropped(many);
  assert.ok(cut >= 20 && cut <= 21, `${cut} of ${many.length} idle connections dropped`);
  assert.equal((await api(token, '/api/ping', '{}')).status, 200);
  const sockets = [...one, ...many];
  for (const s of sockets) s.destroy();
  await proc.waitFor(async () => (await new Phone(port).join(room.code).catch(() => null))?.t === 'teams',
    'a phone served again');
  // A header past its limit ends that request alone.
  const long = await roomGet(port, '/', { headers: { 'X-Pad': 'x'.repeat(20000) } }).catch((e) => e);
  assert.ok(long instanceof Error || long.status >= 400, String(long.status));
  assert.equal((await good.ask({ t: 'ping' }, 'pong')).t, 'pong');
});

test('the room listener serves the phone page, the remote and the live channel, nothing else',
  async (t) => {
    const { token, job, room, port, host } = await openRoom(t);
    const cases = [
      ['/', 200], [`/?c=${room.code}`, 200], ['/api/load', 404], ['/api/room/open', 404],
      ['/api/state', 404], [`/play?job=${job}`, 404], [`/kit?job=${job}`, 404], ['/alive', 404],
      ['/gosite', 404], ['/live', 404], ['/h/', 404], ['/index.html', 404], ['/../', 404],
      ['/favicon.ico', 404], [`/h/${room.host}/x`, 404],
    ];
    const replies = [];
    for (const [target, status] of cases) {
      const reply = await roomGet(port, target);
      assert.equal(reply.status, status, target);
      replies.push(reply);
    }
    replies.push(await roomGet(port, `/h/${room.host}`));
    for (const [name, options] of [
      ['POST', { method: 'POST' }],
      ['the loopback Host', { host: `127.0.0.1:${proc.FIXED_PORT}` }],
      ['another name', { host: 'pelorin.example' }],
      ['no port', { host: ROOM_ADDRESS }],
      ['another origin', { headers: { Origin: 'http://evil.example' } }],
    ]) {
      const reply = await roomGet(port, '/', options);
      assert.equal(reply.status, name === 'POST' ? 404 : 403, name);
      replies.push(reply);
    }
    for (const reply of replies) {
      assert.equal(reply.headers['cache-control'], 'no-store');
      assert.equal(reply.headers['x-content-type-options'], 'nosniff');
      assert.ok(!JSON.stringify(reply).includes(token), 'the page token in a room reply');
    }
    const csp = replies[0].headers['content-security-policy'];
    assert.match(csp, new RegExp(`connect-src 'self' ws://${host.replace(/\./g, '\\.')}`));
    assert.match(csp, /default-src 'none'/);
  });

test('closing the room tells every phone and frees the port; another window\'s room replaces it',
  async (t) => {
    const { world, token, job, room, port } = await openRoom(t);
    const phones = [new Phone(port), new Phone(port)];
    await Promise.all(phones.map((p, i) => p.join(room.code, i, `שחקן ${i}`)));
    assert.deepEqual((await call(token, '/api/room/close', {})), { ok: true });
    for (const phone of phones) {
      await phone.closed;
      assert.deepEqual(phone.messages.at(-1), { t: 'closed' });
    }
    assert.ok(await refused(port), 'the listener is closed');
    const gone = await call(token, '/api/room/events', { after: 0, job });
    assert.equal(gone.open, false);

    // Opened again: a new code; then a room for another game closes this one.
    const again = await call(token, '/api/room/open', { job });
    assert.notEqual(again.host, room.host);
    const againPort = Number(new URL(again.short).port);
    const board = eventReader(token, job);
    t.after(() => board.stop());
    const phone = new Phone(againPort);
    await phone.join(again.code, 0, 'דנה');
    await call(token, '/api/play', { data: { title: 'אחר', teams: ['א', 'ב'], rounds: [] } });
    const second = await proc.waitFor(() => world.windows()
      .map((w) => new URL(w.url).searchParams.get('job')).find((id) => id && id !== job),
    'the second play window');
    const replaced = await call(token, '/api/room/open', { job: second });
    await phone.closed;
    assert.deepEqual(phone.messages.at(-1), { t: 'closed' });
    await board.until((e) => e.type === 'closed', 'the closed event');
    await proc.waitFor(() => !board.open, 'the first window told its room is closed');
    assert.ok(await refused(againPort) || againPort === Number(new URL(replaced.short).port));
    // The first window's requests no longer reach the room that replaced it.
    assert.deepEqual(await call(token, '/api/room/buzzers', { state: 'armed', job }),
      { ok: true, open: false });
    await call(token, '/api/room/close', { job });
    const newPhone = new Phone(Number(new URL(replaced.short).port));
    assert.equal((await newPhone.join(replaced.code)).title, 'אחר');
    await call(token, '/api/room/close', { job: second });
    await newPhone.closed;
  });

test('a room whose board is gone closes after the idle time with word to its phones; the program ends after',
  async (t) => {
    const { app, room, port } = await openRoom(t);
    const openedAt = Date.now();
    const phone = new Phone(port);
    await phone.join(room.code, 0, 'דנה');
    // Phones do not count as a window: the room closes once the board has
    // been silent for the idle time, and the open room held the program's
    // own idle exit off until the phones were told.
    await phone.closed;
    const closedAt = Date.now();
    assert.deepEqual(phone.messages.at(-1), { t: 'closed' });
    assert.ok(closedAt - openedAt > 44000, `closed after ${closedAt - openedAt} ms`);
    assert.ok(await refused(port), 'the listener is closed');
    assert.ok(app.alive(), 'the program outlives the room');
    // The idle time counts again from the room's end.
    const exit = await app.waitForExit(90000);
    assert.equal(exit.code, 0, app.stderr());
    assert.ok(exit.at - closedAt > 40000, `ended ${exit.at - closedAt} ms after the room closed`);
  });

test('a room opens only for a live job, with the token, on a local network', async (t) => {
  // No test setting: inside this test's own network namespace the machine
  // has no local-network address.
  const world = proc.makeWorld();
  await proc.startFor(t, world);
  const token = await proc.pageToken(proc.FIXED_PORT);
  await call(token, '/api/play', { data: { title: 'x', teams: ['א', 'ב'], rounds: [] } });
  const play = await proc.waitFor(() => world.windows().find((w) => w.url.includes('/play?job=')));
  const job = new URL(play.url).searchParams.get('job');
  const cases = [
    [token, { job }, 400, 'המחשב לא מחובר לרשת מקומית, ולכן אי אפשר לפתוח חדר לטלפונים.'],
    [token, { job: 'f'.repeat(32) }, 400, 'החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.'],
    [token, {}, 400, 'המידע שנשלח לא תקין'],
    ['0'.repeat(48), { job }, 403, null],
  ];
  for (const [given, body, status, error] of cases) {
    const reply = await api(given, '/api/room/open', body);
    assert.equal(reply.status, status, JSON.stringify(body));
    if (error) assert.deepEqual(JSON.parse(reply.body), { error });
  }
  const events = await call(token, '/api/room/events', { after: 0 });
  assert.deepEqual(events, { ok: true, open: false, events: [], last: 0 });
});

test('a phone that stops reading is dropped once its replies pass the bound; the others go on',
  async (t) => {
    const { token, job, room, port } = await openRoom(t);
    const board = eventReader(token, job);
    t.after(() => board.stop());
    const reader = new Phone(port);
    const sleeper = new Phone(port);
    await reader.join(room.code, 0, 'ערה');
    await sleeper.join(room.code, 1, 'ישנה');
    sleeper.ws._socket.pause();
    // Views of 900 KB each, more than the socket buffers and the bound hold.
    const VIEWS = 16;
    for (let i = 0; i < VIEWS; i++) {
      await call(token, '/api/room/state', { view: view({ round: i, q: 'ש'.repeat(450000) }) });
    }
    await board.until((e) => e.type === 'players' &&
      e.players.some((p) => p.name === 'ישנה' && !p.online), 'the sleeping phone dropped', 30000);
    await reader.next((m) => m.t === 'view' && m.view.round === VIEWS - 1, 'the last view', 30000);
    assert.equal(reader.messages.filter((m) => m.t === 'view').length, VIEWS);
    assert.ok(board.events.filter((e) => e.type === 'players').at(-1).players
      .some((p) => p.name === 'ערה' && p.online));
  });
