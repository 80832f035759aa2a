'use strict';
// The idle exit: a program whose window never calls ends by itself, with
// status 0, a little more than 45 s after it started.
const test = require('node:test');
const assert = require('node:assert/strict');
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
