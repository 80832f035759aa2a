'use strict';
// The real program under the second round of attacks on what it reads and
// keeps: deeply nested JSON from the site and from pages, Word bodies that
// would grow many times over in memory, many large jobs, a grown
// preferences file, "/gosite" asked by other sites, headers of many small
// fields, and names that Windows or a reader would take for something else.
// After each, the process is alive and answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const proc = require('./lib/proc.js');
const { startBuiltSite, VERSION_PATH, ADS_PATH } = require('./lib/site.js');

const PORT = proc.FIXED_PORT;
const HOST = `127.0.0.1:${PORT}`;
// Memory figures are taken on the release build: a sanitizer build keeps
// freed memory in quarantine.
const RELEASE_BINARY = process.env.PELORIN_RELEASE_BINARY ||
  path.resolve(__dirname, '..', 'build', 'release', 'pelorin');
const BAD_BODY = 'המידע שנשלח לא תקין';
const DOCX_FAILED = 'שמירת קובץ ה-Word לא הצליחה';
const NO_JOB = 'החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.';
// Far past any stack a worker has, in 200 to 700 KB of text.
const DEEP = 100000;
// The program's bounds, as its tests see them from outside.
const MAX_JOB_BYTES = 128 << 20;
const MAX_SEEN_IDS = 200;

function procStatus(pid, field) {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const m = new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(text);
  return m ? Number(m[1]) * 1024 : 0;
}

const mib = (bytes) => (bytes / (1 << 20)).toFixed(1);

async function startApp(t, world, options = {}) {
  const app = await proc.startFor(t, world, options);
  return { app, token: await proc.pageToken(PORT) };
}

function api(token, target, body, timeout = 60000) {
  return proc.http({
    port: PORT,
    path: target,
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'X-Token': token },
    body,
    timeout,
  });
}

async function alive(app) {
  assert.ok(app.alive(), app.stderr());
  const reply = await proc.http({ port: PORT, path: '/alive', timeout: 10000 });
  assert.equal(reply.status, 204);
}

const nestedLists = (depth) => '['.repeat(depth) + ']'.repeat(depth);
const nestedObjects = (depth) => '{"a":'.repeat(depth) + '0' + '}'.repeat(depth);

test('site documents nested far past the limit are failed fetches, and the program goes on',
  async (t) => {
    await proc.holdFixedPort();
    const site = await startBuiltSite(proc.BINARY, {
      routes: {
        [VERSION_PATH]: { body: `{"version":"9.0.0","url":"https://x.example/","notes":${nestedObjects(DEEP)}}` },
        [ADS_PATH]: { body: `{"ads":[{"id":${nestedLists(DEEP)},"text":"deep"},{"id":"ok","text":"x"}]}` },
      },
    });
    const world = proc.makeWorld({ env: site.env });
    t.after(() => site.stop());
    const { app, token } = await startApp(t, world);
    const reply = await api(token, '/api/news');
    assert.equal(reply.status, 200, reply.body);
    const news = JSON.parse(reply.body);
    assert.equal(news.error, true);
    assert.deepEqual(news.ads, []);
    assert.ok(site.requests().some((r) => r.path === ADS_PATH), 'the site was asked');
    await alive(app);
  });

test('request bodies nested past the limit are refused as damaged', async (t) => {
  const world = proc.makeWorld();
  const { app, token } = await startApp(t, world);
  const cases = [
    { target: '/api/draft', body: `{"id":"","data":${nestedLists(DEEP)}}` },
    { target: '/api/draft', body: `{"id":"","data":${nestedObjects(DEEP)}}` },
    { target: '/api/docx', body: `{"name":"x","doc":{"blocks":[{"runs":[${nestedLists(DEEP)}]}]}}` },
    { target: '/api/save', body: `{"id":"","data":${nestedObjects(DEEP)}}` },
  ];
  for (const c of cases) {
    const reply = await api(token, c.target, c.body);
    assert.deepEqual([reply.status, JSON.parse(reply.body).error], [400, BAD_BODY], c.target);
    await alive(app);
  }
  // The draft on disk is not the refused one.
  const draft = path.join(world.dataDir, 'draft.json');
  assert.ok(!fs.existsSync(draft) || fs.statSync(draft).size < 1000);
});

test('a Word body of empty runs is refused with memory bounded by what was sent', async (t) => {
  assert.ok(fs.existsSync(RELEASE_BINARY), `no release build at ${RELEASE_BINARY}`);
  const world = proc.makeWorld();
  const { app, token } = await startApp(t, world, { binary: RELEASE_BINARY });
  const runs = (n, run) => `{"name":"runs","doc":{"blocks":[{"t":"p","runs":[` +
    Array(n).fill(run).join(',') + ']}]}}';
  const body = runs(Math.floor((8 << 20) / 3), '{}');  // 8 MiB of "{},"
  const before = procStatus(app.pid, 'VmHWM');
  const reply = await api(token, '/api/docx', body);
  assert.deepEqual([reply.status, JSON.parse(reply.body).error], [400, DOCX_FAILED]);
  const peak = procStatus(app.pid, 'VmHWM') - before;
  t.diagnostic(`${mib(body.length)} MiB of empty runs: peak grew ${mib(peak)} MiB`);
  assert.ok(peak < 6 * body.length, `peak grew ${mib(peak)} MiB for ${mib(body.length)} MiB sent`);
  await alive(app);

  // A large document within the bound is written; runs that show nothing
  // cost nothing.
  const fine = runs(120000, '{"text":"אב"}').replace(']}]}}', `,${Array(50000).fill('{}').join(',')}]}]}}`);
  const atPeak = procStatus(app.pid, 'VmHWM');
  const made = await api(token, '/api/docx', fine);
  assert.equal(made.status, 200, made.body);
  const file = JSON.parse(made.body).path;
  assert.ok(fs.statSync(file).size > 0);
  t.diagnostic(`${mib(fine.length)} MiB document of 120,000 runs: peak ${mib(procStatus(app.pid, 'VmHWM'))} MiB (was ${mib(atPeak)})`);
  await alive(app);
});

test('many large jobs keep only the newest within the bound, and an old window answers job gone',
  async (t) => {
    assert.ok(fs.existsSync(RELEASE_BINARY), `no release build at ${RELEASE_BINARY}`);
    const world = proc.makeWorld();
    const { app, token } = await startApp(t, world, { binary: RELEASE_BINARY });
    await world.waitForWindows(1);
    const jobs = 40;
    const title = 'x'.repeat(8 << 20);
    for (let i = 0; i < jobs; ++i) {
      const reply = await api(token, '/api/play', `{"data":{"n":${i},"title":"${title}"}}`);
      assert.equal(reply.status, 200, reply.body);
    }
    // What the table holds, before any window asks for its page.
    const rss = procStatus(app.pid, 'VmRSS');
    const windows = (await world.waitForWindows(1 + jobs, 30000)).slice(1);
    const bodies = await Promise.all(windows.map(async (w) => {
      const url = new URL(w.url);
      const reply = await proc.http({ port: PORT, path: url.pathname + url.search, timeout: 60000 });
      const m = /"n":(\d+)/.exec(reply.body);
      return { status: reply.status, n: m ? Number(m[1]) : -1, body: reply.body.slice(0, 200) };
    }));
    const kept = bodies.filter((b) => b.status === 200).map((b) => b.n).sort((a, b) => a - b);
    const gone = bodies.filter((b) => b.status === 404);
    assert.ok(gone.length > 0 && gone.every((b) => b.body.trim() === NO_JOB), 'old windows: job gone');
    assert.equal(kept.length + gone.length, jobs);
    assert.ok(kept.length * title.length <= MAX_JOB_BYTES, `${kept.length} jobs of 8 MiB kept`);
    // The newest are the ones kept.
    assert.deepEqual(kept, Array.from({ length: kept.length }, (_, i) => jobs - kept.length + i));
    t.diagnostic(`${jobs} jobs of 8 MiB: ${kept.length} kept, resident ${mib(rss)} MiB`);
    assert.ok(rss < MAX_JOB_BYTES + (128 << 20), `resident ${mib(rss)} MiB`);
    await alive(app);
  });

test('a preferences file grown past its read cap keeps the agreement, and dismissals stay bounded',
  async (t) => {
    const world = proc.makeWorld();
    fs.mkdirSync(world.dataDir, { recursive: true });
    const prefsFile = path.join(world.dataDir, 'prefs.json');
    const ids = Array.from({ length: 40000 }, (_, i) => `announcement-${String(i).padStart(6, '0')}`);
    // As the program writes it: "accepted" first, one space per level.
    fs.writeFileSync(prefsFile, '{\n "accepted": true,\n "seen": {\n' +
      ids.map((id) => `  "${id}": true`).join(',\n') + '\n }\n}');
    assert.ok(fs.statSync(prefsFile).size > 1 << 20);
    const { app, token } = await startApp(t, world);
    const state = async () => JSON.parse((await api(token, '/api/state')).body);
    assert.equal((await state()).prefs.accepted, true);

    // The list that could not be read is gone; the agreement stays, and the
    // dismissed ids stop at their bound with the newest kept.
    const dismissals = MAX_SEEN_IDS + 30;
    for (let i = 0; i < dismissals; ++i) {
      const reply = await api(token, '/api/adseen', JSON.stringify({ id: `new-${i}` }));
      assert.equal(reply.status, 200, reply.body);
      if (i === 29) {
        const early = JSON.parse(fs.readFileSync(prefsFile, 'utf8'));
        assert.equal(early.accepted, true);
        assert.equal(Object.keys(early.seen).length, 30);
      }
    }
    const prefs = JSON.parse(fs.readFileSync(prefsFile, 'utf8'));
    assert.equal(prefs.accepted, true);
    assert.equal(Object.keys(prefs.seen).length, MAX_SEEN_IDS);
    assert.equal(prefs.seen[`new-${dismissals - 1}`], true);
    assert.equal((await state()).prefs.accepted, true);
    await alive(app);
  });

test('"/gosite" refuses other sites and starts the browser at most once a second', async (t) => {
  const world = proc.makeWorld();
  const { app } = await startApp(t, world);
  const gosite = (headers) => proc.http({ port: PORT, path: '/gosite', headers });
  const siteOpens = () => world.calls().filter((c) => c.name === 'xdg-open').length;
  const refused = [
    { 'Sec-Fetch-Site': 'cross-site', Origin: 'https://evil.example' },
    { 'Sec-Fetch-Site': 'same-site' },
    { 'Sec-Fetch-Site': 'cross-site' },
    { Origin: 'https://evil.example' },
    { Origin: 'http://127.0.0.1:1' },
    { Origin: 'null' },
  ];
  for (const headers of refused) {
    for (let i = 0; i < 20; ++i) assert.equal((await gosite(headers)).status, 403, JSON.stringify(headers));
  }
  assert.equal(siteOpens(), 0);
  // Our own pages pass, with Fetch Metadata or with only their own Origin,
  // but a burst starts the browser at most once a second.
  const started = Date.now();
  const burst = await Promise.all(Array.from({ length: 50 }, (_, i) =>
    gosite(i % 2 ? { 'Sec-Fetch-Site': 'same-origin' } : { Origin: `http://${HOST}` })));
  const seconds = Math.ceil((Date.now() - started) / 1000);
  const opened = burst.filter((r) => r.status === 204).length;
  assert.ok(opened >= 1 && opened <= seconds + 1, `${opened} starts in ${seconds} s`);
  assert.ok(burst.every((r) => r.status === 204 || r.status === 429), burst.map((r) => r.status).join());
  // Once the pause is over, the next asks again; every start reached the desktop.
  await proc.waitFor(async () => (await gosite({ 'Sec-Fetch-Site': 'none' })).status === 204,
    'the pause between site starts to end', 10000);
  await proc.waitFor(() => siteOpens() === opened + 1, 'every site start');
  await alive(app);
});

test('a header of many small fields is refused like one large field', async (t) => {
  const world = proc.makeWorld();
  const { app } = await startApp(t, world);
  const cases = [
    // About 228 KB in small fields, arriving as a client sends them.
    { name: 'many small fields', fields: 28534, field: 'X-A: 1\r\n', piece: 1460 },
    { name: 'a few more fields than allowed', fields: 120, field: 'X-B: 2\r\n', piece: 0 },
  ];
  for (const c of cases) {
    const socket = net.connect(PORT, '127.0.0.1');
    let text = '';
    socket.on('data', (d) => {
      text += d.toString('latin1');
    });
    socket.on('error', () => {});
    const closed = new Promise((done) => socket.on('close', done));
    await new Promise((done) => socket.once('connect', done));
    const bytes = `GET /alive HTTP/1.1\r\nHost: ${HOST}\r\n${c.field.repeat(c.fields)}\r\n`;
    const step = c.piece || bytes.length;
    for (let at = 0; at < bytes.length && !socket.destroyed && text === ''; at += step) {
      if (!socket.write(bytes.slice(at, at + step))) await new Promise((done) => socket.once('drain', done));
      await new Promise((done) => setImmediate(done));
    }
    await Promise.race([closed, proc.sleep(15000)]);
    socket.destroy();
    assert.match(text, /^HTTP\/1\.1 431 /, c.name);
    await alive(app);
  }
});

test('output names leave out controls and direction marks, and device names get a suffix',
  async (t) => {
    const world = proc.makeWorld();
    const { app, token } = await startApp(t, world);
    const cases = [
      ['CON', 'CON_.docx'],
      ['nul', 'nul_.docx'],
      ['COM1', 'COM1_.docx'],
      ['aux.txt', 'aux_.txt.docx'],
      ['Lpt3 .doc', 'Lpt3_ .doc.docx'],
      ['abc\u202egpj.exe', 'abcgpj.exe.docx'],
      ['\u2067משחק\u2069 1', 'משחק 1.docx'],
      ['a\u007fb\u0085c\u009b', 'a b c.docx'],
      ['CONSOLE', 'CONSOLE.docx'],
    ];
    const doc = { blocks: [{ t: 'p', runs: [{ text: 'שלום' }] }] };
    for (const [name, file] of cases) {
      const reply = await api(token, '/api/docx', JSON.stringify({ name, doc }));
      assert.equal(reply.status, 200, reply.body);
      const written = JSON.parse(reply.body).path;
      assert.equal(path.basename(written), file, JSON.stringify(name));
      assert.ok(fs.statSync(written).isFile());
    }
    await alive(app);
  });
