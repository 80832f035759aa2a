'use strict';
// The real program under hostile and faulty clients: oversized and
// malformed headers, silent connections, descriptor exhaustion, clients that
// never read their reply or never send their body, and many requests at
// once. After each, the process is alive and answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const proc = require('./lib/proc.js');

const PORT = proc.FIXED_PORT;
// Resource figures are taken on the release build: a sanitizer build keeps
// freed memory in quarantine, and its checks open descriptors of their own,
// so out of descriptors it reports faults that are not there.
const RELEASE_BINARY = process.env.PELORIN_RELEASE_BINARY ||
  path.resolve(__dirname, '..', 'build', 'release', 'pelorin');
const HOST = `127.0.0.1:${PORT}`;
// The deadline of a new connection's first request, and of a stalled body
// or reply, in the program.
const FIRST_REQUEST_MS = 10000;
const PROGRESS_MS = 10000;

// A raw connection: `bytes` is sent as given; resolves when connected.
function connect(bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(PORT, '127.0.0.1', () => {
      if (bytes !== undefined) socket.write(bytes);
      resolve(socket);
    });
    socket.received = 0;
    socket.text = '';
    socket.closedAt = new Promise((done) => socket.on('close', () => done(Date.now())));
    socket.on('data', (d) => {
      socket.received += d.length;
      if (socket.text.length < 4096) socket.text += d.toString('latin1');
    });
    socket.on('error', () => {});
    socket.once('error', reject);
  });
}

// The status line's code of what the server sent on `socket` before it closed.
async function statusBeforeClose(socket, ms = 10000) {
  await Promise.race([socket.closedAt, proc.sleep(ms)]);
  const m = /^HTTP\/1\.1 (\d{3})/.exec(socket.text);
  return m ? Number(m[1]) : 0;
}

function procStatus(pid, field) {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const m = new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(text);
  return m ? Number(m[1]) : 0;
}

// CPU seconds the process has used (user + system).
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// The bytes the kernel holds for our end of a loopback connection that the
// client has not read yet.
function bytesWaiting(localPort) {
  const hexPort = ':' + localPort.toString(16).toUpperCase().padStart(4, '0');
  for (const line of fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f.length > 4 && f[1].endsWith(hexPort)) return parseInt(f[4].split(':')[1], 16);
  }
  return 0;
}

async function alive() {
  const reply = await proc.http({ port: PORT, path: '/alive', timeout: 5000 });
  assert.equal(reply.status, 204);
}

const startApp = proc.startFor;

test('malformed and oversized headers are refused and serving goes on', async (t) => {
  const world = proc.makeWorld();
  const app = await startApp(t, world);
  const cases = [
    // The browser's preflight with one long custom header is enough.
    { name: 'one field of 64 KiB', status: 431,
      bytes: `GET /alive HTTP/1.1\r\nHost: ${HOST}\r\nA: ${'x'.repeat(65534)}\r\n\r\n` },
    { name: 'a megabyte of header', status: 431,
      bytes: `OPTIONS /api/state HTTP/1.1\r\nHost: ${HOST}\r\n${'B: yyyy\r\n'.repeat(120000)}\r\n` },
    { name: 'two Host headers', status: 400,
      bytes: `GET / HTTP/1.1\r\nHost: ${HOST}\r\nHost: evil.example\r\n\r\n` },
    { name: 'a wrong Host first', status: 400,
      bytes: `GET / HTTP/1.1\r\nHost: evil.example\r\nHost: ${HOST}\r\n\r\n` },
    { name: 'garbage', status: 400, bytes: '\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n' },
  ];
  for (const c of cases) {
    const socket = await connect(c.bytes);
    assert.equal(await statusBeforeClose(socket), c.status, c.name);
    socket.destroy();
    assert.ok(app.alive(), `${c.name}: ${app.stderr()}`);
    await alive();
  }
});

test('connections that never send a byte are closed by their deadline', async (t) => {
  const world = proc.makeWorld();
  const app = await startApp(t, world);
  const sockets = await Promise.all(Array.from({ length: 200 }, () => connect()));
  const opened = Date.now();
  const closedAt = await Promise.all(sockets.map((s) => Promise.race([s.closedAt, proc.sleep(20000)])));
  for (const at of closedAt) {
    assert.ok(at > opened + FIRST_REQUEST_MS - 1000 && at < opened + FIRST_REQUEST_MS + 4000,
      `closed ${at - opened} ms after opening`);
  }
  assert.ok(app.alive());
  await alive();
});

test('out of descriptors the program does not spin, and answers again once they free',
  async (t) => {
    const world = proc.makeWorld();
    // A low limit, hard and soft, so raising the soft one does not help.
    const wrapper = path.join(world.root, 'limited.sh');
    fs.writeFileSync(wrapper, `#!/bin/sh\nulimit -n 64\nexec "${RELEASE_BINARY}"\n`, { mode: 0o755 });
    const app = await startApp(t, world, { binary: wrapper });
    assert.ok(fs.existsSync(RELEASE_BINARY), `no release build at ${RELEASE_BINARY}`);
    await alive();

    const sockets = await Promise.all(Array.from({ length: 100 }, () => connect()));
    t.after(() => sockets.forEach((s) => s.destroy()));
    await proc.sleep(500);
    const before = cpuSeconds(app.pid);
    await proc.sleep(4000);
    const used = cpuSeconds(app.pid) - before;
    assert.ok(used < 0.8, `${used} CPU seconds in 4 s while out of descriptors`);

    // Still under attack: the silent connections' deadlines free their
    // descriptors and the waiting request is served.
    const reply = await proc.http({ port: PORT, path: '/alive', timeout: 3 * FIRST_REQUEST_MS });
    assert.equal(reply.status, 204);
    sockets.forEach((s) => s.destroy());
    await alive();
    assert.ok(app.alive(), app.stderr());
  });

test('clients that never read and bodies that never come hold memory only until their deadline',
  async (t) => {
    const world = proc.makeWorld();
    // A 16 MiB draft makes every state reply larger than what the socket
    // buffers of both ends hold (in a network namespace of its own, as the
    // tests run).
    fs.mkdirSync(world.dataDir, { recursive: true });
    const draft = JSON.stringify({ id: '', data: { kind: 'survey', title: 'x'.repeat(16 << 20) } });
    fs.writeFileSync(path.join(world.dataDir, 'draft.json'), draft);
    assert.ok(fs.existsSync(RELEASE_BINARY), `no release build at ${RELEASE_BINARY}`);
    const app = await startApp(t, world, { binary: RELEASE_BINARY });
    const token = await proc.pageToken(PORT);
    await alive();
    const descriptors = () => fs.readdirSync(`/proc/${app.pid}/fd`).length;
    const baseFds = descriptors();
    const baseRss = procStatus(app.pid, 'VmRSS');
    const baseSize = procStatus(app.pid, 'VmSize');

    const readers = await Promise.all(Array.from({ length: 6 }, () => connect(
      `GET /api/state HTTP/1.1\r\nHost: ${HOST}\r\nX-Token: ${token}\r\n\r\n`)));
    for (const s of readers) s.pause();
    const senders = await Promise.all(Array.from({ length: 100 }, () => connect(
      `POST /api/draft HTTP/1.1\r\nHost: ${HOST}\r\nX-Token: ${token}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${40 << 20}\r\n\r\n{`)));
    t.after(() => [...readers, ...senders].forEach((s) => s.destroy()));

    // Declared bodies reserve nothing up front (before: 40 MiB each).
    await proc.sleep(2000);
    const grown = procStatus(app.pid, 'VmSize') - baseSize;
    assert.ok(grown < 1024 * 1024, `address space grew ${grown} kB for 100 declared bodies`);
    assert.ok(descriptors() >= baseFds + 100, 'the attack holds its connections');
    await alive();

    // The program lets go of every stalled connection, and of what it held.
    await proc.waitFor(() => descriptors() <= baseFds + 2,
      'the stalled connections to close', PROGRESS_MS + 15000).catch((e) => {
      throw new Error(`${e.message}: ${descriptors()} descriptors open, ${baseFds} before`);
    });
    await alive();
    const rss = procStatus(app.pid, 'VmRSS');
    assert.ok(rss < baseRss + 100 * 1024, `resident ${rss} kB after, ${baseRss} kB before`);
    // The draft on disk is whole.
    assert.equal(fs.readFileSync(path.join(world.dataDir, 'draft.json'), 'utf8'), draft);
  });

test('three hundred requests at once are all answered with a bounded number of threads',
  async (t) => {
    const world = proc.makeWorld();
    const app = await startApp(t, world);
    const token = await proc.pageToken(PORT);
    const base = procStatus(app.pid, 'Threads');
    let most = base;
    const sampler = setInterval(() => {
      try {
        most = Math.max(most, procStatus(app.pid, 'Threads'));
      } catch (e) {
        // The process is gone; the checks below say so.
      }
    }, 10);
    t.after(() => clearInterval(sampler));
    const body = JSON.stringify({ id: '', data: { kind: 'survey', title: 'x'.repeat(100000) } });
    // Each draft is a durable write, one after another, which takes a while
    // on a slow machine: the page's heartbeat keeps the idle watch away.
    const heartbeat = setInterval(() => alive().catch(() => {}), 5000);
    t.after(() => clearInterval(heartbeat));
    const replies = await Promise.all(Array.from({ length: 300 }, () => proc.http({
      port: PORT, path: '/api/draft', method: 'POST', timeout: 120000,
      headers: { 'X-Token': token, 'Content-Type': 'application/json' }, body,
    }).catch((e) => ({ status: 0, body: String(e) }))));
    clearInterval(sampler);
    const failed = replies.filter((r) => r.status !== 200);
    assert.equal(failed.length, 0, JSON.stringify(failed.slice(0, 3)));
    assert.ok(most - base <= 40, `threads rose from ${base} to ${most}`);
    assert.ok(app.alive(), app.stderr());
    assert.equal(fs.readFileSync(path.join(world.dataDir, 'draft.json'), 'utf8'), body);
  });

test('large replies to clients that never read share a budget; past it they are refused as busy',
  async (t) => {
    const world = proc.makeWorld();
    const saved = path.join(world.dataDir, 'saved');
    fs.mkdirSync(saved, { recursive: true });
    const ID = '0123456789abcdef0123';
    // 30 MiB each: the budget of 256 MiB holds eight of them in flight, half
    // of those asked for at once.
    fs.writeFileSync(path.join(saved, `${ID}.json`),
      JSON.stringify({ kind: 'survey', title: 'x'.repeat(30 << 20) }));
    assert.ok(fs.existsSync(RELEASE_BINARY), `no release build at ${RELEASE_BINARY}`);
    await startApp(t, world, { binary: RELEASE_BINARY });
    const token = await proc.pageToken(PORT);
    const body = JSON.stringify({ id: ID });
    const clients = await Promise.all(Array.from({ length: 16 }, () => connect(
      `POST /api/load HTTP/1.1\r\nHost: ${HOST}\r\nX-Token: ${token}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n${body}`)));
    for (const s of clients) s.pause();
    t.after(() => clients.forEach((s) => s.destroy()));
    // Every request has its answer on the way once each client has bytes
    // waiting: the refusals are whole, the large replies partly sent.
    await proc.waitFor(() => clients.every((s) => s.received > 0 || s.readableLength > 0 ||
      bytesWaiting(s.localPort) > 0),
      'every reply to start', 120000);
    await alive();
    const draft = await proc.http({
      port: PORT, path: '/api/draft', method: 'POST', timeout: 60000,
      headers: { 'X-Token': token, 'Content-Type': 'application/json' }, body: '{"id":"","data":1}',
    });
    assert.equal(draft.status, 200, 'a small reply is never refused for the large ones');
    for (const s of clients) s.resume();
    const statuses = await Promise.all(clients.map((s) => proc.waitFor(
      () => /^HTTP\/1\.1 (\d{3})/.exec(s.text)?.[1], 'a status line', 30000).then(Number, () => 0)));
    const ok = statuses.filter((s) => s === 200).length;
    const busy = statuses.filter((s) => s === 503).length;
    assert.equal(ok + busy, clients.length, `statuses ${statuses}`);
    // Replies cut at the progress deadline give their share back, so more
    // than eight may go out over the whole attack, but never all.
    assert.ok(ok >= 1 && busy >= 1, `statuses ${statuses}`);
    await alive();
  });
