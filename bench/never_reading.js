'use strict';
// Clients that ask for a large reply and never read it, against a running
// Pelorin: COUNT connections each post "/api/load" of the saved game ID and
// then sit still. Samples the program's resident memory every 250 ms while
// they sit (HOLD_SECONDS), then once a second for SETTLE_SECONDS after they
// are gone, and prints the peak, the figure at the end, and how many
// replies began as 200 and as 503.
//
//   node bench/never_reading.js PORT TOKEN PID ID COUNT HOLD_SECONDS SETTLE_SECONDS

const fs = require('node:fs');
const net = require('node:net');

const [port, token, pid, id, countText, holdText, settleText] = process.argv.slice(2);
const COUNT = Number(countText);
const HOLD_MS = Number(holdText) * 1000;
const SETTLE_MS = Number(settleText) * 1000;

// 0 once the process is gone (or only its exit status is left).
function rssKiB() {
  let text = '';
  try {
    text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch (e) {
    return 0;
  }
  const m = /^VmRSS:\s+(\d+)/m.exec(text);
  return m ? Number(m[1]) : 0;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const before = rssKiB();
  const body = JSON.stringify({ id });
  const sockets = [];
  for (let i = 0; i < COUNT; i++) {
    const socket = net.connect(Number(port), '127.0.0.1');
    socket.on('error', () => {});
    socket.pause();
    socket.write(`POST /api/load HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Token: ${token}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n${body}`);
    sockets.push(socket);
  }
  let peak = before;
  for (const end = Date.now() + HOLD_MS; Date.now() < end; await sleep(250)) peak = Math.max(peak, rssKiB());
  // A look at the first bytes of each reply, then the clients go.
  const statuses = await Promise.all(sockets.map((s) => new Promise((resolve) => {
    s.once('data', (d) => resolve(/^HTTP\/1\.1 (\d+)/.exec(d.toString('latin1'))?.[1] || '?'));
    s.once('close', () => resolve('closed'));
    s.resume();
  })));
  for (const s of sockets) s.destroy();
  const settle = [];
  for (let t = 0; t < SETTLE_MS; t += 1000) {
    await sleep(1000);
    settle.push(Math.round(rssKiB() / 1024));
  }
  const count = (v) => statuses.filter((s) => s === v).length;
  console.log(`clients ${COUNT}: RSS before ${Math.round(before / 1024)} MiB, peak ${Math.round(peak / 1024)} MiB, ` +
    `after ${settle.at(-1)} MiB; replies 200: ${count('200')}, 503: ${count('503')}, other: ${COUNT - count('200') - count('503')}`);
  console.log(`RSS each second after: ${settle.join(' ')}`);
}

main();
