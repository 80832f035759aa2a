'use strict';
// Start-up of the real program: the first start serves the fixed port and
// opens the editor window; a second start of the same version hands its
// window to the first and ends.
const test = require('node:test');
const assert = require('node:assert/strict');
const proc = require('./lib/proc.js');

const EDITOR_URL = `http://127.0.0.1:${proc.FIXED_PORT}/`;

test('first start serves the fixed port and opens the editor window', async (t) => {
  const world = proc.makeWorld();
  const app = await proc.start(world);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });

  const [win] = await world.waitForWindows(1);
  assert.deepEqual(win.args, proc.appWindowArgs(world, EDITOR_URL, 1400, 900));
  assert.equal(win.name, proc.BROWSERS[0], 'the first browser name found on PATH is used');
  assert.ok(app.ownsPort(proc.FIXED_PORT), 'the program itself listens on the fixed port');

  const page = await proc.http({ port: proc.FIXED_PORT });
  assert.equal(page.status, 200);
  assert.match(page.body, /data-app="ZelvaneSurvey"/);
  assert.match(await proc.pageToken(proc.FIXED_PORT), /^[0-9a-f]{48}$/);
  assert.ok(app.alive());
});

test('without a browser the editor opens in the default browser', async (t) => {
  const world = proc.makeWorld({ fakes: proc.TOOLS });
  // Nothing but the fakes on PATH, so the machine's own browser is not found.
  world.env.PATH = world.bin;
  const app = await proc.start(world);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  const call = await world.waitForCall((c) => c.name === 'xdg-open', 'xdg-open');
  assert.deepEqual(call.args, [EDITOR_URL]);
  assert.equal(world.windows().length, 0);
});

test('a second start of the same version opens a window on the first and ends', async (t) => {
  const world = proc.makeWorld();
  const first = await proc.start(world);
  t.after(async () => {
    await first.kill();
    world.cleanup();
  });
  await world.waitForWindows(1);
  const token = await proc.pageToken(proc.FIXED_PORT);

  const second = await proc.start(world);
  const exit = await second.waitForExit(10000);
  assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null });

  const windows = await world.waitForWindows(2);
  assert.equal(windows.length, 2);
  assert.deepEqual(windows[1].args, proc.appWindowArgs(world, EDITOR_URL, 1400, 900));
  assert.ok(first.alive(), 'the first instance keeps serving');
  assert.ok(first.ownsPort(proc.FIXED_PORT));
  assert.equal(await proc.pageToken(proc.FIXED_PORT), token, 'the same instance serves both');
});

test('the quit request ends the program with status 0 after it has answered', async (t) => {
  const world = proc.makeWorld();
  // The window stays open after the program ends, and must not keep its port.
  world.addFake(proc.BROWSERS[0], { lingerMs: 60000 });
  const app = await proc.start(world);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  await world.waitForWindows(1);
  const token = await proc.pageToken(proc.FIXED_PORT);

  const reply = await proc.http({
    port: proc.FIXED_PORT, method: 'POST', path: '/api/quit', headers: { 'X-Token': token }, body: '{}',
  });
  assert.equal(reply.status, 200);
  assert.deepEqual(JSON.parse(reply.body), { ok: true });
  const exit = await app.waitForExit(5000);
  assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null });
  assert.ok(proc.portFree(proc.FIXED_PORT), 'the fixed port is free for the next instance');
  const [win] = world.windows();
  assert.doesNotThrow(() => process.kill(win.pid, 0), 'the window is still open');
});
