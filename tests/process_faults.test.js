'use strict';
// The real program over a faulty or hostile data folder: preferences that
// cannot be read, stored files that are pipes, devices or too large, valid
// JSON that a strict parser refuses, temporary files left by a crash, and a
// kill in the middle of writing output files.
// After each, the process is alive, answers, and every file is whole.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const proc = require('./lib/proc.js');

const PORT = proc.FIXED_PORT;
const ID = '0123456789abcdef0123';
const OTHER_ID = 'aaaaaaaaaaaaaaaaaaaa';

async function startApp(t, world) {
  const app = await proc.start(world);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  await proc.waitForPort(PORT);
  const token = await proc.pageToken(PORT);
  const api = async (target, body) => {
    const reply = await proc.http({
      port: PORT, path: target, method: body === undefined ? 'GET' : 'POST', timeout: 20000,
      headers: { 'X-Token': token, 'Content-Type': 'application/json' }, body,
    });
    return { status: reply.status, json: JSON.parse(reply.body) };
  };
  return { app, api };
}

test('preferences that cannot be read leave state and acceptance working', async (t) => {
  const world = proc.makeWorld();
  // A folder where the file should be: every read of it fails.
  fs.mkdirSync(path.join(world.dataDir, 'prefs.json'), { recursive: true });
  const { app, api } = await startApp(t, world);
  const state = await api('/api/state');
  assert.equal(state.status, 200);
  assert.equal(state.json.prefs.accepted, false);
  const accept = await api('/api/accept', '{}');
  // The write cannot replace a folder: an error reply, not a crash.
  assert.equal(accept.status, 400);
  assert.equal(typeof accept.json.error, 'string');
  assert.equal((await api('/api/state')).status, 200);
  assert.ok(app.alive(), app.stderr());
});

test('stored files that are pipes, devices or too large read as missing', async (t) => {
  const world = proc.makeWorld();
  const saved = path.join(world.dataDir, 'saved');
  fs.mkdirSync(saved, { recursive: true });
  execFileSync('mkfifo', [path.join(world.dataDir, 'draft.json')]);
  fs.symlinkSync('/dev/zero', path.join(saved, `${ID}.json`));
  execFileSync('mkfifo', [path.join(saved, `${OTHER_ID}.json`)]);
  const big = 'b'.repeat(20);
  fs.writeFileSync(path.join(saved, `${big}.json`), '');
  fs.truncateSync(path.join(saved, `${big}.json`), (40 << 20) + 1);
  fs.writeFileSync(path.join(saved, 'cccccccccccccccccccc.json'), '{"title":"whole"}');
  const { app, api } = await startApp(t, world);

  const state = await api('/api/state');
  assert.equal(state.status, 200);
  assert.equal(state.json.draft, null);
  assert.deepEqual(state.json.saved.map((g) => g.title), ['whole']);
  for (const id of [ID, OTHER_ID, big]) {
    const load = await api('/api/load', JSON.stringify({ id }));
    assert.equal(load.status, 400, id);
    assert.equal(load.json.error, 'לא נמצא', id);
  }
  // The draft can still be written over the pipe.
  assert.equal((await api('/api/draft', '{"id":"","data":1}')).status, 200);
  assert.equal(fs.readFileSync(path.join(world.dataDir, 'draft.json'), 'utf8'), '{"id":"","data":1}');
  assert.ok(app.alive(), app.stderr());
});

test('valid JSON with a lone surrogate or a huge number is stored as sent and read back',
  async (t) => {
    const world = proc.makeWorld();
    const { app, api } = await startApp(t, world);
    // Written by hand: JSON.stringify would not keep these bytes.
    const data = '{"kind":"survey","title":"abc\\ud83d","points":1e400,"big":123456789012345678901234567890}';
    const draft = `{"id":"","data":${data}}`;
    const draftReply = await api('/api/draft', draft);
    assert.equal(draftReply.status, 200, JSON.stringify(draftReply.json));
    assert.equal(fs.readFileSync(path.join(world.dataDir, 'draft.json'), 'utf8'), draft);

    const save = await api('/api/save', `{"id":"","data":${data}}`);
    assert.equal(save.status, 200, JSON.stringify(save.json));
    const file = path.join(world.dataDir, 'saved', `${save.json.id}.json`);
    assert.equal(fs.readFileSync(file, 'utf8'), data);

    const state = await api('/api/state');
    assert.equal(state.json.draft.data.title, 'abc\ud83d');
    const listed = state.json.saved.find((g) => g.id === save.json.id);
    assert.equal(listed.title, 'abc\ufffd');
    const load = await api('/api/load', JSON.stringify({ id: save.json.id }));
    assert.equal(load.status, 200);
    assert.equal(load.json.title, 'abc\ud83d');
    assert.ok(app.alive(), app.stderr());
  });

test('temporary files of our own naming left by a crash are removed at start', async (t) => {
  const world = proc.makeWorld();
  const saved = path.join(world.dataDir, 'saved');
  fs.mkdirSync(saved, { recursive: true });
  const leftovers = [path.join(world.dataDir, 'draft.json.tmp'), path.join(saved, `${ID}.json.tmp`)];
  for (const f of leftovers) fs.writeFileSync(f, '{"half":');
  const kept = [path.join(saved, 'notes.tmp'), path.join(saved, `${ID}.json`)];
  for (const f of kept) fs.writeFileSync(f, '{}');
  await startApp(t, world);
  await proc.waitFor(() => leftovers.every((f) => !fs.existsSync(f)), 'the leftovers to go');
  for (const f of kept) assert.equal(fs.readFileSync(f, 'utf8'), '{}', f);
});

test('a kill while output files are written leaves no cut file, and the next start removes what is left',
  async (t) => {
    const world = proc.makeWorld();
    const outDir = path.join(world.home, 'Documents', 'Pelorin');
    const { app } = await startApp(t, world);
    const data = JSON.stringify({ kind: 'survey', title: 'x'.repeat(8 << 20) });
    const body = `{"name":"גדול","data":${data}}`;
    const token = await proc.pageToken(PORT);
    const writes = Array.from({ length: 3 }, () => proc.http({
      port: PORT, path: '/api/itemfile', method: 'POST', timeout: 120000,
      headers: { 'X-Token': token, 'Content-Type': 'application/json' }, body,
    }).catch(() => null));
    // The kill comes the moment the first file shows in the output folder,
    // while it is being written.
    const entries = () => (fs.existsSync(outDir) ? fs.readdirSync(outDir) : []);
    const end = Date.now() + 120000;
    while (entries().length === 0 && Date.now() < end) await new Promise(setImmediate);
    app.child.kill('SIGKILL');
    await app.exited;
    await Promise.all(writes);
    const seen = entries();
    assert.ok(seen.length > 0, 'a write had started');
    for (const name of seen.filter((n) => !n.startsWith('.pelorin-'))) {
      assert.equal(fs.statSync(path.join(outDir, name)).size, Buffer.byteLength(data), `${name} is whole`);
    }

    // The next start removes what the kill left, and only that.
    fs.writeFileSync(path.join(outDir, '.pelorin-aaaaaaaaaaaaaaaaaaaa.tmp'), '{"kind":"sur');
    fs.writeFileSync(path.join(outDir, '.pelorin-notes.tmp'), 'mine');
    const again = await proc.start(world);
    t.after(() => again.kill());
    await proc.waitForPort(PORT);
    await proc.waitFor(() => entries().every((n) => !/^\.pelorin-[0-9a-f]{20}\.tmp$/.test(n)),
      'the leftovers to go');
    assert.equal(fs.readFileSync(path.join(outDir, '.pelorin-notes.tmp'), 'utf8'), 'mine');
  });
