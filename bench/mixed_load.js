'use strict';
// A mixed load on a running Pelorin: clients asking for "/api/state",
// saving, loading, autosaving the draft and fetching "/" at once, for
// SECONDS, with the process's resident memory sampled every second. Run
// three times by bench/run.sh: with saves that each make a new game (the
// saved folder grows by thousands, and the list with it), with saves into
// a fixed set of games (what is stored stays the same size), and without
// saves.
//
//   node bench/mixed_load.js PORT TOKEN PID SECONDS [--no-save | --resave]
//
// Prints one line of figures and the resident memory per second.

const http = require('node:http');
const fs = require('node:fs');

const [port, token, pid, secondsText, flag] = process.argv.slice(2);
const SECONDS = Number(secondsText);
const SAVES = flag !== '--no-save';
const RESAVE = flag === '--resave';
// With --resave, the games that saves go into, once the load has made them.
const RESAVED_GAMES = 50;
const CLIENTS_PER_KIND = 2;
const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });

function call(path, body) {
  return new Promise((resolve) => {
    const req = http.request({
      host: '127.0.0.1', port: Number(port), path, agent,
      method: body === undefined ? 'GET' : 'POST',
      headers: { Host: `127.0.0.1:${port}`, 'X-Token': token, 'Content-Type': 'application/json' },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }));
      res.on('error', () => resolve({ status: 0, body: '' }));
    });
    req.on('error', () => resolve({ status: 0, body: '' }));
    if (body !== undefined) req.write(JSON.stringify(body));
    req.end();
  });
}

function game(n) {
  const rounds = [];
  for (let r = 0; r < 8; r++) {
    const answers = [];
    for (let a = 0; a < 6; a++) answers.push({ text: `תשובה ${a} של סבב ${r}`, points: 40 - a * 5 });
    rounds.push({ question: `שאלה מספר ${r} במשחק ${n}`, answers });
  }
  return { kind: 'survey', title: `משחק עומס ${n}`, rounds, _summary: `8 סבבים · ${n}` };
}

function rssKiB() {
  const m = /^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) : 0;
}

async function main() {
  const end = Date.now() + SECONDS * 1000;
  const counts = { state: 0, save: 0, load: 0, draft: 0, page: 0 };
  let errors = 0;
  const savedIds = [];
  const rss = [];
  const sampler = setInterval(() => rss.push(rssKiB()), 1000);

  async function loop(kind, step) {
    let n = 0;
    while (Date.now() < end) {
      const reply = await step(n++);
      if (reply.status < 200 || reply.status > 299) errors++;
      counts[kind]++;
    }
  }
  const kinds = {
    state: () => call('/api/state'),
    page: () => call('/'),
    draft: (n) => call('/api/draft', { id: '', data: game(n) }),
    load: async () => {
      if (!savedIds.length) return call('/api/saved');
      return call('/api/load', { id: savedIds[Math.floor(Math.random() * savedIds.length)] });
    },
  };
  if (SAVES) {
    kinds.save = async (n) => {
      const into = RESAVE && savedIds.length >= RESAVED_GAMES ? savedIds[n % RESAVED_GAMES] : '';
      const reply = await call('/api/save', { id: into, data: game(n) });
      try {
        if (!into) savedIds.push(JSON.parse(reply.body).id);
      } catch (e) {
        // Counted as an error by its status.
      }
      return reply;
    };
  }
  const loops = [];
  for (const [kind, step] of Object.entries(kinds)) {
    for (let i = 0; i < CLIENTS_PER_KIND; i++) loops.push(loop(kind, step));
  }
  await Promise.all(loops);
  clearInterval(sampler);
  // Growth: the highest sample after the first ten seconds against the
  // sample at ten seconds.
  const at10 = rss[Math.min(9, rss.length - 1)] || 0;
  const later = rss.slice(10);
  const peakLater = later.length ? Math.max(...later) : at10;
  const total = Object.values(counts).reduce((a, b) => a + b, 0);
  const label = RESAVE ? 'saves into 50' : SAVES ? 'new-game saves' : 'without saves';
  console.log(`${label}: ${total} requests in ${SECONDS} s ` +
    `(${Object.entries(counts).map(([k, v]) => `${k} ${v}`).join(', ')}), ${errors} errors; ` +
    `resident ${(at10 / 1024).toFixed(1)} MiB at 10 s, ${(peakLater / 1024).toFixed(1)} MiB peak after, ` +
    `growth ${((peakLater - at10) / 1024).toFixed(1)} MiB`);
  console.log(`  resident MiB per second: ${rss.map((k) => (k / 1024).toFixed(0)).join(' ')}`);
  agent.destroy();
}

main();
