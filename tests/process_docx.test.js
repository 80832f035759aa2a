'use strict';
// "/api/docx" over a real socket: the program writes Word files into the
// output folder (Documents/Pelorin of the test world) and opens them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const proc = require('./lib/proc.js');

const BAD = 'המידע שנשלח לא תקין';
const FAILED = 'שמירת קובץ ה-Word לא הצליחה';

let world;
let app;
let token;
let outDir;

test.before(async () => {
  world = proc.makeWorld();
  app = await proc.start(world);
  await proc.waitForPort(proc.FIXED_PORT);
  token = await proc.pageToken(proc.FIXED_PORT);
  outDir = path.join(world.home, 'Documents', 'Pelorin');
});

test.after(async () => {
  if (app) await app.kill();
  if (world) fs.rmSync(world.root, { recursive: true, force: true });
});

async function post(body) {
  const reply = await proc.http({
    port: proc.FIXED_PORT, method: 'POST', path: '/api/docx', headers: { 'X-Token': token },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: reply.status, json: JSON.parse(reply.body) };
}

function files() {
  return fs.existsSync(outDir) ? fs.readdirSync(outDir).sort() : [];
}

// unzip -t passes and every XML part is well-formed.
function assertReadable(file) {
  const listing = execFileSync('unzip', ['-t', file], { encoding: 'utf8' });
  assert.match(listing, /No errors detected/);
  const parts = execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).split('\n').filter((n) => /\.(xml|rels)$/.test(n));
  assert.equal(parts.length, 7);
  for (const part of parts) {
    const xml = execFileSync('unzip', ['-p', file, part.replace(/[[\]*?]/g, '\\$&')]);
    execFileSync('xmllint', ['--noout', '-'], { input: xml });
  }
}

const DOC = {
  title: 'מבחן', credit: 'שורת תודה',
  blocks: [{ t: 'h1', runs: [{ text: 'כותרת' }] }, { t: 'table', rows: [[{ paras: [[{ text: 'תא' }]] }]] }],
};

test('type errors refuse the whole request and write nothing', async () => {
  const cases = [
    'not json',
    '[]',
    { name: 7, doc: DOC },
    { name: 'x', doc: 'doc' },
    { name: 'x', doc: { blocks: [{ t: 'p', space: 1.5 }] } },
    { name: 'x', doc: { blocks: [{ t: 'p', runs: [{ size: '12' }] }] } },
    { name: 'x', doc: { blocks: [{ t: 'table', widths: [50, 'x'] }] } },
    { name: 'x', doc: { blocks: [{ t: 'table', rows: [[{ paras: [[{ b: 'yes' }]] }]] }] } },
  ];
  for (const body of cases) {
    const reply = await post(body);
    assert.equal(reply.status, 400, JSON.stringify(body));
    assert.deepEqual(reply.json, { error: BAD });
  }
  assert.deepEqual(files(), []);
});

test('names: the product for an empty one, then free names; files are opened', async () => {
  const cases = [
    ['', 'Pelorin.docx'],
    ['   ', 'Pelorin (2).docx'],
    ['ערב חנוכה', 'ערב חנוכה.docx'],
    ['ערב חנוכה', 'ערב חנוכה (2).docx'],
  ];
  for (const [name, file] of cases) {
    const reply = await post({ name, doc: DOC });
    assert.equal(reply.status, 200, JSON.stringify(reply.json));
    assert.deepEqual(reply.json, { path: path.join(outDir, file) });
    assertReadable(reply.json.path);
    assert.equal(fs.statSync(reply.json.path).mode & 0o777, 0o644);
    await world.waitForCall((c) => c.name === 'xdg-open' && c.args[0] === reply.json.path, `xdg-open ${file}`);
  }
  // A file that is already there is never written over.
  fs.writeFileSync(path.join(outDir, 'שלי.docx'), 'mine');
  const reply = await post({ name: 'שלי', doc: { blocks: [] } });
  assert.equal(reply.json.path, path.join(outDir, 'שלי (2).docx'));
  assert.equal(fs.readFileSync(path.join(outDir, 'שלי.docx'), 'utf8'), 'mine');
});

test('requests of one name at once each get a file of their own', async () => {
  const n = 6;
  const replies = await Promise.all(Array.from({ length: n }, (_, i) =>
    post({ name: 'יחד', doc: { title: `מסמך ${i}`, blocks: [{ t: 'p', runs: [{ text: `מסמך ${i}` }] }] } })));
  const paths = replies.map((r) => r.json.path);
  assert.equal(new Set(paths).size, n, paths.join('\n'));
  const names = ['יחד.docx', ...Array.from({ length: n - 1 }, (_, i) => `יחד (${i + 2}).docx`)];
  assert.deepEqual(paths.map((p) => path.basename(p)).sort(), names.sort());
  // Each file holds its own document, whole.
  replies.forEach((r, i) => {
    assertReadable(r.json.path);
    const body = execFileSync('unzip', ['-p', r.json.path, 'word/document.xml'], { encoding: 'utf8' });
    assert.ok(body.includes(`מסמך ${i}<`), `file ${r.json.path} holds document ${i}`);
  });
});

test('a folder that cannot be written gives the Word failure and leaves nothing', async () => {
  // The output folder's place is taken by a file: nothing can be made there.
  const documents = path.join(world.home, 'Documents');
  fs.renameSync(outDir, outDir + '.kept');
  fs.writeFileSync(outDir, 'in the way');
  try {
    const reply = await post({ name: 'x', doc: DOC });
    assert.equal(reply.status, 400);
    assert.deepEqual(reply.json, { error: FAILED });
    assert.deepEqual(fs.readdirSync(documents).sort(), ['Pelorin', 'Pelorin.kept']);
  } finally {
    fs.rmSync(outDir);
    fs.renameSync(outDir + '.kept', outDir);
  }
});
