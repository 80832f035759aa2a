'use strict';
// "pelorin FILE": the game file named on the command line is read by the
// process that was given it and kept for the editor window, whether that
// process serves (a cold start) or hands it to the instance already serving.
// The page takes it once through "/api/opened", never by a path.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const proc = require('./lib/proc.js');

const MAX_GAME_BYTES = 40 * 1024 * 1024;
const GAME = JSON.stringify({
  kind: 'survey', title: 'חנוכה "שמח"', teams: ['א', 'ב'],
  rounds: [{ q: 'מה אוכלים?', a: [{ t: 'סופגניות', n: '40' }, { t: 'לביבות', n: '30' }] }],
}, null, 2) + '\r\n';
const TOO_LARGE = 'הקובץ הזה לא מתאים לתוכנה.';
const UNREADABLE = 'לא הצלחנו לקרוא את הקובץ. אולי הוא נמחק או שאין הרשאה לקרוא אותו.';

// The files a test may name, in a folder of the world.
function gameFiles(world) {
  const dir = path.join(world.root, 'files with spaces');
  fs.mkdirSync(dir);
  const files = {
    game: path.join(dir, 'משחק חנוכה.survey'),
    damaged: path.join(dir, 'damaged.survey'),
    huge: path.join(dir, 'huge.survey'),
    folder: path.join(dir, 'folder.survey'),
    missing: path.join(dir, 'missing.survey'),
  };
  fs.writeFileSync(files.game, GAME);
  fs.writeFileSync(files.damaged, '{"kind":"survey", "rounds": [');
  fs.writeFileSync(files.huge, '{');
  fs.truncateSync(files.huge, MAX_GAME_BYTES + 1);
  fs.mkdirSync(files.folder);
  return files;
}

async function opened(port, token = null) {
  const reply = await proc.http({
    port, method: 'POST', path: '/api/opened', body: '{}',
    headers: { 'X-Token': token === null ? await proc.pageToken(port) : token, 'Content-Type': 'application/json' },
  });
  return { status: reply.status, body: reply.status === 200 ? JSON.parse(reply.body) : reply.body };
}

async function serving(world, args) {
  const app = await proc.start(world, { args });
  const [win] = await world.waitForWindows(1);
  assert.ok(app.ownsPort(win.port), `the program serves its own window; stderr: ${app.stderr()}`);
  return { app, port: win.port };
}

test('a cold start keeps the named file for the first editor window, whole and once', async (t) => {
  const world = proc.makeWorld();
  const files = gameFiles(world);
  // A desktop launcher's or a browser's switches do not stop the start.
  const { app, port } = await serving(world, ['--some-launcher-switch', files.game, '-x']);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  assert.deepEqual(await opened(port), { status: 200, body: { name: 'משחק חנוכה.survey', text: GAME } });
  assert.deepEqual(await opened(port), { status: 200, body: {} }, 'taken once');
  assert.equal((await opened(port, 'wrong')).status, 403, 'behind the token guard');
});

test('a cold start with a file that cannot be a game serves as usual and tells the page why', async (t) => {
  const world = proc.makeWorld();
  const files = gameFiles(world);
  // [file, what the page gets]
  const cases = [
    [files.huge, { name: 'huge.survey', error: TOO_LARGE }],
    [files.folder, { name: 'folder.survey', error: UNREADABLE }],
    [files.missing, { name: 'missing.survey', error: UNREADABLE }],
    // Read as it is: the editor judges it as it judges a picked file.
    [files.damaged, { name: 'damaged.survey', text: fs.readFileSync(files.damaged, 'utf8') }],
  ];
  for (const [file, want] of cases) {
    const run = proc.makeWorld();
    const { app, port } = await serving(run, [file]);
    try {
      assert.deepEqual(await opened(port), { status: 200, body: want }, file);
      assert.equal((await proc.http({ port })).status, 200, 'the editor page is served');
      assert.ok(app.alive(), file);
    } finally {
      await app.kill();
      run.cleanup();
    }
  }
  world.cleanup();
});

test('a second start hands its file to the instance that serves, then opens a window there', async (t) => {
  const world = proc.makeWorld();
  const files = gameFiles(world);
  const { app, port } = await serving(world, []);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  assert.equal(port, proc.FIXED_PORT);
  // [file, what the page gets]
  const cases = [
    [files.game, { name: 'משחק חנוכה.survey', text: GAME }],
    [files.huge, { name: 'huge.survey', error: TOO_LARGE }],
    [files.missing, { name: 'missing.survey', error: UNREADABLE }],
  ];
  let windows = 1;
  for (const [file, want] of cases) {
    const second = await proc.start(world, { args: [file], holdPort: false });
    const exit = await second.waitForExit(60000);
    assert.equal(exit.code, 0, `the second start ended; stderr: ${second.stderr()}`);
    windows += 1;
    const wins = await world.waitForWindows(windows);
    assert.equal(wins[windows - 1].port, proc.FIXED_PORT, 'its window is on the running instance');
    assert.deepEqual(await opened(port), { status: 200, body: want }, file);
  }
  assert.ok(app.alive());
});

test('the handover route takes only a content from a caller with the token', async (t) => {
  const world = proc.makeWorld();
  const { app, port } = await serving(world, []);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  const token = await proc.pageToken(port);
  const send = (body, tok) => proc.http({
    port, method: 'POST', path: '/api/open', body, headers: { 'X-Token': tok, 'Content-Type': 'application/json' },
  });
  assert.equal((await send(JSON.stringify({ name: 'a.survey', text: 'x' }), 'wrong')).status, 403);
  // A path is no content: nothing is read and nothing waits.
  const byPath = await send(JSON.stringify({ path: '/etc/passwd' }), token);
  assert.equal(byPath.status, 400);
  assert.deepEqual(await opened(port), { status: 200, body: {} });
});
