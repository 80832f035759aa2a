'use strict';
// The idle exit: a program whose window never calls ends by itself, with
// status 0, a little more than 45 s after it started, or after the last
// request in flight ended.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const proc = require('./lib/proc.js');

test('with no page calling, the program ends by itself after 45 s', async (t) => {
  const world = proc.makeWorld();
  const app = await proc.start(world);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  await world.waitForWindows(1);
  assert.ok(app.alive());

  const exit = await app.waitForExit(70000);
  assert.equal(exit.code, 0, app.stderr());
  assert.equal(exit.signal, null);
  const after = exit.at - app.startedAt;
  assert.ok(after > 45000, `ended after ${after} ms`);
  assert.ok(after < 56000, `ended after ${after} ms`);
});

test('a request still arriving across the idle time is answered; the 45 s count from its end',
  async (t) => {
    const world = proc.makeWorld();
    const app = await proc.startFor(t, world);
    const token = await proc.pageToken(proc.FIXED_PORT);
    // A draft sent 17 KB every 8 s for a minute: slow, but fast enough for
    // the program's own rule on stalled bodies.
    const CHUNK = 17 * 1024;
    const CHUNKS = 8;
    const PAUSE_MS = 8000;
    const head = '{"id":"","data":"';
    const tail = '"}';
    const length = head.length + CHUNK * CHUNKS + tail.length;
    const socket = net.connect(proc.FIXED_PORT, '127.0.0.1');
    let reply = '';
    socket.on('data', (d) => { reply += d.toString('latin1'); });
    socket.on('error', () => {});
    t.after(() => socket.destroy());
    await new Promise((resolve) => socket.once('connect', resolve));
    socket.write(`POST /api/draft HTTP/1.1\r\nHost: 127.0.0.1:${proc.FIXED_PORT}\r\nX-Token: ${token}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${length}\r\n\r\n${head}`);
    for (let i = 0; i < CHUNKS; i++) {
      socket.write('x'.repeat(CHUNK));
      await proc.sleep(PAUSE_MS);
      assert.ok(app.alive(), `the program ended with the body ${i + 1}/${CHUNKS} on its way`);
    }
    socket.write(tail);
    await proc.waitFor(() => /\r\n\r\n/.test(reply), 'the reply', 30000);
    const answeredAt = Date.now();
    assert.match(reply, /^HTTP\/1\.1 200 /);
    assert.ok(answeredAt - app.startedAt > 50000, 'the request lasted past the idle time');
    socket.destroy();

    const exit = await app.waitForExit(70000);
    assert.equal(exit.code, 0, app.stderr());
    assert.ok(exit.at - answeredAt > 45000, `ended ${exit.at - answeredAt} ms after the reply`);
  });
