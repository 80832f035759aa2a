'use strict';
// "/api/pdf" of the real program: with Debian's Chromium making the file, and
// with fake browsers that write too little, exactly enough, nothing at all,
// something that is not a PDF, run twice at once, hang, or leave a child
// behind.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const proc = require('./lib/proc.js');
const { chromiumWorld, askPdf, pageTexts } = require('./lib/pdf.js');
const { sampleGame } = require('./lib/games.js');

const NO_BROWSER = 'לשמירה כ-PDF צריך דפדפן Chromium או Edge. אפשר להשתמש ב"הדפסה" ולבחור שם "שמירה כ-PDF".';
const FAILED = 'שמירת ה-PDF לא הצליחה. אפשר להשתמש ב"הדפסה" ולבחור שם "שמירה כ-PDF".';
const CREDIT_START = 'הוכן בחינם בתוכנה';
// Pages drawn at this resolution for counting toner: enough to see bands.
const INK_DPI = 30;
// Outlined headings leave at most this share of the filled kit's toner
// on a page.
const INK_SAVED_AT_LEAST = 0.7;

// A browser for the PDF runs that behaves as Chromium does on one profile
// folder: the first run takes the folder's lock; a second run on a locked
// folder hands its work over and ends at once without writing anything.
// Runs that are not PDF runs (the app window) only log their call. The file
// is a PDF of `bytes` bytes, or what the code `make(out)` leaves at the name.
function fakePdfBrowser(log, { bytes, holdMs = 0, make = '' }) {
  return `#!${process.execPath}
const fs = require('fs');
const path = require('path');
const args = process.argv.slice(2);
fs.appendFileSync(${JSON.stringify(log)}, JSON.stringify({ name: path.basename(process.argv[1]), args, pid: process.pid }) + '\\n');
const out = args.find((a) => a.startsWith('--print-to-pdf='));
const dir = args.find((a) => a.startsWith('--user-data-dir='));
if (!out || !dir) process.exit(0);
const lock = path.join(dir.slice('--user-data-dir='.length), 'SingletonLock');
fs.mkdirSync(path.dirname(lock), { recursive: true });
try {
  fs.writeFileSync(lock, String(process.pid), { flag: 'wx' });
} catch (e) {
  process.exit(0);
}
setTimeout(() => {
  const file = out.slice('--print-to-pdf='.length);
  ${make ? `(${make})(file);` : `fs.writeFileSync(file, Buffer.concat([Buffer.from('%PDF-1.7\\n'), Buffer.alloc(${Number(bytes)} - 9, 0x20)]));`}
  fs.rmSync(lock);
}, ${Number(holdMs)});
`;
}

function pdfWorld({ bytes, holdMs, make }) {
  const world = proc.makeWorld({ fakes: proc.TOOLS });
  fs.writeFileSync(path.join(world.bin, 'chromium'), fakePdfBrowser(world.log, { bytes, holdMs, make }), { mode: 0o755 });
  world.env.PATH = world.bin;
  return world;
}

async function startIn(t, world) {
  const app = await proc.startFor(t, world);
  const token = await proc.pageToken(proc.FIXED_PORT);
  const outDir = path.join(world.home, 'Documents', 'Pelorin');
  return {
    app,
    outDir,
    files: () => (fs.existsSync(outDir) ? fs.readdirSync(outDir).sort() : []),
    pdf: (body) => askPdf(token, body),
  };
}

function pdfRuns(world) {
  return world.calls().filter((c) => c.args.some((a) => a.startsWith('--print-to-pdf=')));
}

// A Hebrew line may come out in visual order; either order counts.
function holds(text, phrase) {
  const flat = text.replace(/\s+/g, ' ');
  return flat.includes(phrase) || flat.includes([...phrase].reverse().join(''));
}

test('Debian\'s Chromium makes the kit as a PDF, all sections or two', async (t) => {
  const world = chromiumWorld();
  const run = await startIn(t, world);
  const game = sampleGame();

  const all = await run.pdf({ name: 'חנוכה', data: game, parts: [] });
  assert.equal(all.status, 200, JSON.stringify(all.json));
  assert.equal(all.json.path, path.join(run.outDir, 'חנוכה.pdf'));
  assert.deepEqual(run.files(), ['חנוכה.pdf'], 'no temporary file is left');
  const opened = await world.waitForCall((c) => c.name === 'xdg-open' && c.args[0] === all.json.path, 'the PDF opened');
  assert.ok(opened);

  const pages = pageTexts(all.json.path);
  const text = pages.join('\n');
  // Every question, in the order of the game, in the host guide.
  let at = -1;
  for (const r of game.rounds) {
    const found = text.replace(/\s+/g, ' ').indexOf(r.q);
    assert.ok(holds(text, r.q), `question ${r.q}`);
    if (found >= 0) {
      assert.ok(found > at, `question ${r.q} comes after the one before`);
      at = found;
    }
  }
  pages.forEach((p, i) => assert.ok(holds(p, CREDIT_START), `the credit line on page ${i + 1}`));
  // Each section starts on a page of its own.
  const starts = ['מדריך למנחה', 'טופס סקר', 'טבלת ניקוד', 'הוראות המשחק'].map((s) =>
    pages.findIndex((p) => holds(p.split('\n').slice(0, 6).join(' '), s)));
  assert.ok(starts.every((i) => i >= 0), `every section heads a page: ${starts}`);
  assert.equal(new Set(starts).size, 4, `four different pages: ${starts}`);
  assert.deepEqual([...starts].sort((a, b) => a - b), starts, 'sections in the kit\'s order');

  const two = await run.pdf({ name: 'חנוכה', data: game, parts: ['guide', 'score'] });
  assert.equal(two.status, 200, JSON.stringify(two.json));
  assert.equal(two.json.path, path.join(run.outDir, 'חנוכה (2).pdf'));
  const twoPages = pageTexts(two.json.path);
  assert.ok(twoPages.length >= 2);
  assert.ok(holds(twoPages[0], 'טבלת ניקוד') && !twoPages.some((p) => holds(p, 'מדריך למנחה')));
  assert.ok(holds(twoPages[twoPages.length - 1], 'איך משחקים'));
  twoPages.forEach((p, i) => assert.ok(holds(p, CREDIT_START), `the credit line on page ${i + 1}`));
});

// The share of a page that toner covers: the page drawn in grey at a low
// resolution (a PGM picture from poppler), each pixel counted by its darkness.
function inkOnPage(file, page) {
  const pgm = execFileSync('pdftoppm', ['-gray', '-r', String(INK_DPI), '-f', String(page), '-l', String(page), file]);
  const m = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.toString('latin1', 0, 64));
  assert.ok(m, 'a PGM picture');
  const pixels = pgm.subarray(m[0].length, m[0].length + Number(m[1]) * Number(m[2]));
  let dark = 0;
  for (const v of pixels) dark += 255 - v;
  return dark / (255 * pixels.length);
}

test('saving ink: the same kit as a PDF with outlined headings takes far less toner', async (t) => {
  const world = chromiumWorld();
  const run = await startIn(t, world);
  const game = sampleGame();
  const filled = await run.pdf({ name: 'מלא', data: game, parts: ['host', 'score'] });
  const saving = await run.pdf({ name: 'חסכוני', data: game, parts: ['host', 'score', 'inkSaving'] });
  assert.equal(filled.status, 200, JSON.stringify(filled.json));
  assert.equal(saving.status, 200, JSON.stringify(saving.json));
  // The same pages and texts; only the headings' look differs.
  assert.deepEqual(pageTexts(saving.json.path), pageTexts(filled.json.path));
  for (const page of [1, pageTexts(filled.json.path).length]) {
    const [a, b] = [inkOnPage(filled.json.path, page), inkOnPage(saving.json.path, page)];
    t.diagnostic(`page ${page}: toner cover ${(a * 100).toFixed(1)}% filled, ${(b * 100).toFixed(1)}% saving ink`);
    assert.ok(b < a * INK_SAVED_AT_LEAST, `page ${page}: ${b} against ${a}`);
  }
});

test('a file of 499 bytes is a failure and is removed; 500 bytes is a PDF', async (t) => {
  for (const [bytes, ok] of [[499, false], [500, true]]) {
    await t.test(`${bytes} bytes`, async (t) => {
      const world = pdfWorld({ bytes });
      const run = await startIn(t, world);
      const reply = await run.pdf({ name: 'משחק', data: sampleGame(), parts: ['host'] });
      if (!ok) {
        assert.deepEqual(reply, { status: 400, json: { error: FAILED } });
        assert.deepEqual(run.files(), []);
        return;
      }
      assert.equal(reply.status, 200, JSON.stringify(reply.json));
      assert.equal(reply.json.path, path.join(run.outDir, 'משחק.pdf'));
      assert.equal(fs.statSync(reply.json.path).size, 500);
      assert.deepEqual(run.files(), ['משחק.pdf']);

      const [call] = pdfRuns(world);
      const kit = new RegExp(`^http://127\\.0\\.0\\.1:${proc.FIXED_PORT}/kit\\?job=[0-9a-f]{20}$`);
      const profile = call.args[4].slice('--user-data-dir='.length);
      assert.deepEqual(call.args.slice(0, 4), ['--headless=new', '--disable-gpu', '--no-first-run', '--no-pdf-header-footer']);
      assert.ok(call.args[4].startsWith('--user-data-dir=' + path.join(world.localDir, 'print')), call.args[4]);
      assert.deepEqual(call.args.slice(5, 7), ['--run-all-compositor-stages-before-draw', '--virtual-time-budget=8000']);
      // The browser writes under a temporary name of the program's own.
      assert.match(call.args[7], new RegExp(`^--print-to-pdf=${run.outDir}/\\.pelorin-[0-9a-f]{20}\\.tmp$`));
      assert.match(call.args[8], kit);
      const root = process.getuid && process.getuid() === 0;
      assert.deepEqual(call.args.slice(9), root ? ['--no-sandbox'] : []);
      assert.equal(path.basename(profile), 'shared', 'a lone run uses the shared profile');

      // The page of the job is the kit of the game sent, without printing itself.
      const page = await proc.http({ port: proc.FIXED_PORT, path: call.args[8].replace(/^http:\/\/[^/]+/, '') });
      assert.equal(page.status, 200);
      assert.ok(page.body.includes('["host"]'), 'the job\'s sections');
      assert.ok(page.body.includes('מה אוכלים בחנוכה?'));
    });
  }
});

test('a wished name that exists gets the next free name', async (t) => {
  const world = pdfWorld({ bytes: 800 });
  const run = await startIn(t, world);
  fs.mkdirSync(run.outDir, { recursive: true });
  fs.writeFileSync(path.join(run.outDir, 'Pelorin.pdf'), 'mine');
  const reply = await run.pdf({ name: ' ', data: sampleGame(), parts: null });
  assert.equal(reply.json.path, path.join(run.outDir, 'Pelorin (2).pdf'));
  assert.equal(fs.readFileSync(path.join(run.outDir, 'Pelorin.pdf'), 'utf8'), 'mine');
});

test('without a browser the reply says so at once and nothing is started', async (t) => {
  const world = proc.makeWorld({ fakes: proc.TOOLS });
  world.env.PATH = world.bin;
  const run = await startIn(t, world);
  await world.waitForCall((c) => c.name === 'xdg-open', 'the editor in the default browser');
  const before = world.calls().length;
  const reply = await run.pdf({ name: 'x', data: sampleGame(), parts: [] });
  assert.deepEqual(reply, { status: 400, json: { error: NO_BROWSER } });
  assert.deepEqual(world.calls().slice(before), [], 'no program was started');
  assert.deepEqual(run.files(), []);
});

test('two requests at once both give whole files', async (t) => {
  const world = pdfWorld({ bytes: 4096, holdMs: 700 });
  const run = await startIn(t, world);
  const body = { name: 'יחד', data: sampleGame(), parts: [] };
  const replies = await Promise.all([run.pdf(body), run.pdf(body)]);
  for (const r of replies) assert.equal(r.status, 200, JSON.stringify(r.json));
  const paths = replies.map((r) => r.json.path).sort();
  assert.deepEqual(paths, [path.join(run.outDir, 'יחד (2).pdf'), path.join(run.outDir, 'יחד.pdf')]);
  for (const p of paths) assert.equal(fs.statSync(p).size, 4096);
  assert.deepEqual(run.files(), ['יחד (2).pdf', 'יחד.pdf']);
});

test('a body that is not a PDF request starts nothing', async (t) => {
  const world = pdfWorld({ bytes: 800 });
  const run = await startIn(t, world);
  const BAD = 'המידע שנשלח לא תקין';
  for (const body of ['not json', '[]', '{"name":"x","data":{},"parts":"host"}', '{"name":"x","data":{},"parts":[1]}']) {
    assert.deepEqual(await run.pdf(body), { status: 400, json: { error: BAD } }, body);
  }
  assert.deepEqual(pdfRuns(world), []);
});

test('what is not a whole PDF at the temporary name is removed, never installed', async (t) => {
  // Large enough to pass for a PDF by its size alone.
  const system = '/usr/share/common-licenses/GPL-3';
  const before = fs.readFileSync(system);
  const cases = [
    ['3000 random bytes', "(f) => fs.writeFileSync(f, require('crypto').randomBytes(3000).map((b) => (b === 0x25 ? 0 : b)))"],
    // In place of whatever was at the name.
    ['a link to a system file', `(f) => { fs.rmSync(f, { force: true }); fs.symlinkSync(${JSON.stringify(system)}, f); }`],
    ['a folder', "(f) => { fs.rmSync(f, { force: true }); fs.mkdirSync(f); fs.writeFileSync(f + '/inner.pdf', '%PDF-1.7'); }"],
  ];
  for (const [name, make] of cases) {
    await t.test(name, async (t) => {
      const world = pdfWorld({ make });
      const run = await startIn(t, world);
      const reply = await run.pdf({ name: 'משחק', data: sampleGame(), parts: [] });
      assert.deepEqual(reply, { status: 400, json: { error: FAILED } });
      assert.deepEqual(run.files(), [], 'nothing is left in the output folder');
      assert.ok(!world.calls().some((c) => c.name === 'xdg-open' && c.args.some((a) => a.includes(run.outDir))),
        'nothing was opened');
      assert.deepEqual(fs.readFileSync(system), before);
    });
  }
});

// A browser that starts a child in a session of its own, which outlives
// it, and then writes a whole PDF: the child ends with the run.
test('a child that leaves the browser\'s session ends with the run', async (t) => {
  const make = `(f) => {
    const child = require('child_process').spawn('/bin/sleep', ['1000'], { detached: true, stdio: 'ignore' });
    fs.appendFileSync(${JSON.stringify('CHILDREN')}, child.pid + '\\n');
    child.unref();
    fs.writeFileSync(f, Buffer.concat([Buffer.from('%PDF-1.7\\n'), Buffer.alloc(900, 0x20)]));
  }`;
  const world = pdfWorld({ make });
  const children = path.join(world.root, 'children');
  fs.writeFileSync(path.join(world.bin, 'chromium'),
    fs.readFileSync(path.join(world.bin, 'chromium'), 'utf8').replace('"CHILDREN"', JSON.stringify(children)));
  const run = await startIn(t, world);
  t.after(() => {
    for (const pid of fs.existsSync(children) ? fs.readFileSync(children, 'utf8').split('\n').filter(Boolean) : []) {
      try { process.kill(Number(pid), 'SIGKILL'); } catch (e) { /* gone */ }
    }
  });
  const reply = await run.pdf({ name: 'ילד', data: sampleGame(), parts: [] });
  assert.equal(reply.status, 200, JSON.stringify(reply.json));
  const [pid] = fs.readFileSync(children, 'utf8').split('\n').filter(Boolean).map(Number);
  assert.ok(pid > 0);
  // Gone, or a zombie waiting for its new parent to reap it.
  await proc.waitFor(() => {
    try {
      return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] === 'Z';
    } catch (e) {
      return true;
    }
  }, `the browser's child ${pid} to end`);
});

// A browser that logs its run and then hangs until the deadline, as a
// browser stuck on a page does; a shell script, so that forty of them
// cost little.
function hangingWorld() {
  const world = proc.makeWorld({ fakes: proc.TOOLS });
  fs.writeFileSync(path.join(world.bin, 'chromium'), `#!/bin/sh
case "$*" in
  *--print-to-pdf=*) printf '{"name":"chromium","args":["--print-to-pdf="],"pid":%d}\\n' $$ >> '${world.log}'
    exec /bin/sleep 1000 ;;
esac
exit 0
`, { mode: 0o755 });
  world.env.PATH = world.bin;
  return world;
}

test('forty PDFs at once: two browsers run, and a draft, a save and the state are answered meanwhile',
  async (t) => {
    const world = hangingWorld();
    const run = await startIn(t, world);
    const token = await proc.pageToken(proc.FIXED_PORT);
    const body = JSON.stringify({ name: 'תקוע', data: sampleGame(), parts: [] });
    let settled = 0;
    const pdfs = Array.from({ length: 40 }, () => proc.http({
      port: proc.FIXED_PORT, method: 'POST', path: '/api/pdf', timeout: 300000,
      headers: { 'X-Token': token, 'Content-Type': 'application/json' }, body,
    }).catch(() => null).finally(() => { settled++; }));
    t.after(async () => {
      await run.app.kill();
      await Promise.all(pdfs);
    });
    await proc.waitFor(() => pdfRuns(world).length >= 2, 'two browser runs');

    const api = (target, payload) => proc.http({
      port: proc.FIXED_PORT, method: 'POST', path: target, timeout: 60000,
      headers: { 'X-Token': token, 'Content-Type': 'application/json' }, body: JSON.stringify(payload),
    });
    const draft = await api('/api/draft', { id: '', data: sampleGame() });
    assert.equal(draft.status, 200, draft.body);
    const save = await api('/api/save', { id: '', data: sampleGame() });
    assert.equal(save.status, 200, save.body);
    const state = await proc.http({ port: proc.FIXED_PORT, path: '/api/state', headers: { 'X-Token': token }, timeout: 60000 });
    assert.equal(state.status, 200);
    assert.equal(settled, 0, 'every PDF is still in the making');
    assert.equal(pdfRuns(world).length, 2, 'no more than two browsers at once');
    // The program ends hung runs; the test does not wait for their deadline.
    await run.app.kill();
  });
