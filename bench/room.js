'use strict';
// The room with 60 simulated phones on one machine (the room listener on
// 127.0.0.2, as in the process tests):
//   - a buzz of all 60 phones at once to the board's long poll reading the
//     first of them, and the last (p50 / p99 over ROUNDS armings);
//   - a view sent by the board ("/api/room/state") to the last of the 60
//     phones receiving it (p50 / p99 over ROUNDS views);
//   - resident memory with no room, with a room of 60, and after it closed.
//
//   node bench/room.js   (PELORIN_BINARY names the program, the release build
//                         by default; ROUNDS 50; run it in a network namespace
//                         of its own, as bench/run.sh does)
const fs = require('node:fs');
const path = require('node:path');
const proc = require('../tests/lib/proc.js');
const { call, openRoom, Phone, eventReader } = require('../tests/lib/room.js');

const BINARY = process.env.PELORIN_BINARY ||
  path.resolve(__dirname, '..', 'build', 'release', 'pelorin');
const ROUNDS = Number(process.env.ROUNDS || 50);
const PHONES = 60;
const TEAMS = [{ name: 'האריות', color: '#e63946', score: 0 }, { name: 'הנמרים', color: '#457b9d', score: 0 }];

// Resident memory, and the part of it that is the program's own data (the
// rest is its code and libraries, read in once used).
function rssKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)[1]);
  return { all: field('VmRSS'), anon: field('RssAnon') };
}

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (p) => v[Math.min(v.length - 1, Math.ceil(p * v.length) - 1)];
  return `p50 ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms (max ${v[v.length - 1].toFixed(1)}, n ${v.length})`;
}

function view(round) {
  return {
    title: 'חנוכה', screen: 'round', round, rounds: ROUNDS, q: `שאלה ${round}`,
    answers: [{ t: 'סופגניות', n: 42 }, null, null, null, null], bank: 42, strikes: 0,
    maxStrikes: 3, phase: 'play', turn: 0, teams: TEAMS, timer: null, winners: [],
  };
}

async function settle() {
  await proc.sleep(1500);
}

async function main() {
  const cleanups = [];
  const t = { after: (fn) => cleanups.push(fn) };
  try {
    // The program with a game handed to its play window, before any room.
    const { app, token, job } = await openRoom(t, { binary: BINARY, open: false });
    await settle();
    const idle = rssKiB(app.pid);

    const again = await call(token, '/api/room/open', { job });
    const roomPort = Number(new URL(again.short).port);
    const board = eventReader(token, job);
    await call(token, '/api/room/state', { view: view(0) });
    const phones = Array.from({ length: PHONES }, () => new Phone(roomPort));
    await Promise.all(phones.map((p, i) => p.join(again.code, i % 2, `שחקן ${i}`)));

    // Buzzes: all phones at once; the board's poll is waiting when they go.
    const first = [];
    const last = [];
    for (let r = 0; r < ROUNDS; r++) {
      const marks = phones.map((p) => p.messages.length);
      await call(token, '/api/room/buzzers', { state: 'armed' });
      await Promise.all(phones.map((p, i) => p.next((m) => m.t === 'buzzers' && m.state === 'armed',
        'armed', 15000, marks[i])));
      const seen = board.events.length;
      await proc.sleep(30);
      const t0 = performance.now();
      for (const p of phones) p.send({ t: 'buzz' });
      const winner = await board.until((e, i) => i >= seen && e.type === 'buzz', 'the winner');
      first.push(board.times[board.events.indexOf(winner)] - t0);
      await proc.waitFor(() => board.events.slice(seen).filter((e) => e.type === 'buzz').length === PHONES,
        'every buzz', 15000);
      last.push(board.times[board.events.length - 1] - t0);
      await call(token, '/api/room/buzzers', { state: 'idle' });
    }

    // Views: from the board's request to the last phone holding it.
    const fanout = [];
    for (let r = 1; r <= ROUNDS; r++) {
      const marks = phones.map((p) => p.messages.length);
      const t0 = performance.now();
      await call(token, '/api/room/state', { view: view(r) });
      const arrived = await Promise.all(phones.map(async (p, i) => {
        const m = await p.next((x) => x.t === 'view' && x.view.round === r, 'the view', 15000, marks[i]);
        return p.times[p.messages.indexOf(m)];
      }));
      fanout.push(Math.max(...arrived) - t0);
    }
    await settle();
    const withRoom = rssKiB(app.pid);

    board.stop();
    await call(token, '/api/room/close', {});
    await Promise.all(phones.map((p) => p.closed));
    await settle();
    const closed = rssKiB(app.pid);
    // The loopback workers that served the polls leave after 30 idle seconds.
    await proc.sleep(32000);
    await call(token, '/api/ping', {});
    await settle();
    const later = rssKiB(app.pid);

    const mib = (k) => (k / 1024).toFixed(1);
    const show = (k) => `${mib(k.all)} MiB (data ${mib(k.anon)})`;
    const more = (k) => `+${mib(k.all - idle.all)}, data +${mib(k.anon - idle.anon)}`;
    console.log(`room of ${PHONES} phones, ${ROUNDS} rounds each (aims: 50 ms at p99, under 8 MiB more)`);
    console.log(`buzz of all ${PHONES} -> board reads the winner: ${stats(first)}`);
    console.log(`buzz of all ${PHONES} -> board has all ${PHONES}:   ${stats(last)}`);
    console.log(`/api/room/state -> last of ${PHONES} phones has the view: ${stats(fanout)}`);
    console.log(`resident, no room:        ${show(idle)}`);
    console.log(`resident, room of ${PHONES}:    ${show(withRoom)}  ${more(withRoom)}`);
    console.log(`resident, room closed:    ${show(closed)}  ${more(closed)}`);
    console.log(`resident, 35 s later:     ${show(later)}  ${more(later)}`);
  } finally {
    for (const fn of cleanups.reverse()) await fn();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
