'use strict';
// The two game files to pass on: the game file for editing, written as the
// editor sent it and opened again in the editor, and the self-contained web
// page, opened from its file in a browser that may ask nothing of anyone.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const E = require('./lib/editor');
const { api, packed, readScreen, tokenOf, holdClock } = require('./lib/game');
const { TWO_TEAMS, game, round } = require('./lib/games');

const world = E.useEditorApp(test);
const BAD_BODY = 'המידע שנשלח לא תקין';
const SAVE_FAILED = 'השמירה לא הצליחה';

const outputDir = () => path.join(world.app.dirs.home, 'Documents', 'Pelorin');

// The file-manager calls that showed `file` selected.
const shownFile = (file) => world.app.calls().filter((c) => c.args.join(' ').includes(file));

test('the web page plays a round from its file with the network off', async (t) => {
  const reply = await api(world.app, '/api/export', { name: 'חנוכה: בבית?', data: packed(TWO_TEAMS) });
  assert.equal(reply.status, 200, JSON.stringify(reply.body));
  const file = reply.body.path;
  assert.equal(file, path.join(outputDir(), 'חנוכה בבית - משחק.html'));
  await E.waitFor(() => shownFile(file).length, 'the file shown in its folder');
  const html = fs.readFileSync(file, 'utf8');
  assert.ok(!html.includes(await tokenOf(world.app)), 'no page token in the page');
  assert.ok(!/__[A-Z]+__/.test(html.replace(/__(DATA|PARTS|TOKEN)__/g, '')), 'every placeholder filled');

  const context = await world.browser.newContext({ viewport: { width: 1280, height: 800 } });
  t.after(() => context.close());
  const asked = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:') || url.startsWith('data:')) return route.continue();
    asked.push(url);
    return route.abort();
  });
  await context.clock.install();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('request', (r) => {
    if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) asked.push(r.url());
  });
  await page.goto('file://' + file);
  await page.waitForSelector('#screen .intro');
  await holdClock(page.clock, page);
  assert.equal(await page.evaluate(() => ROOM), null, 'no room behind the page');
  assert.equal(await page.locator('#roomBtn, #armBtn').count(), 0, 'no room button');
  // The room's keys do nothing here and ask nothing of any server.
  for (const k of ['q', 'b']) await page.keyboard.press(k);

  await page.keyboard.press('Enter');
  for (const k of ['1', '2']) await page.keyboard.press(k);
  await page.keyboard.press('x');
  await page.keyboard.press('3');
  await page.clock.runFor(900);
  const s = await readScreen(page);
  assert.deepEqual(s.scores, [80, 0]);
  assert.equal(s.award, '🎉 80 נקודות לקבוצה: הנשרים');
  await page.clock.runFor(12000); // long enough for two heartbeats, had there been any

  // This build has no address of the maker's site: the footer is a plain
  // mark that links nowhere.
  const footer = await page.evaluate(() => ({
    links: document.querySelectorAll('.sig a, a[href^="http"]').length,
    text: document.querySelector('.sig').textContent,
  }));
  assert.deepEqual(footer, { links: 0, text: 'נבנה ע״י Zelvane' });
  assert.deepEqual(asked, [], 'nothing was asked of any server');
  assert.deepEqual(errors, []);
});

test('the game file for editing holds the data byte for byte and opens in the editor', async (t) => {
  // Spacing, escapes and member order as a hand-made file might have them.
  const data = '{ "v":1,"kind" : "survey", "title":"\\u05d8\\u05d9\\u05d5\\u05dc \\/ \u05e9\u05e0\u05ea\u05d9",' +
    '"teams":["א","ב","ג"],"rounds":[{"q":"מה?","a":[{"t":"כן","n":"5"},{"t":"לא","n":"3"}]}],"_app":"ZelvaneSurvey" }';
  const token = await tokenOf(world.app);
  const r = await fetch(world.app.origin + '/api/itemfile', {
    method: 'POST', headers: { 'X-Token': token }, body: `{"name":"  טיול שנתי  ","data":${data}}`,
  });
  const reply = await r.json();
  assert.equal(r.status, 200, JSON.stringify(reply));
  assert.equal(reply.path, path.join(outputDir(), 'טיול שנתי.survey'));
  assert.equal(fs.readFileSync(reply.path, 'utf8'), data);
  await E.waitFor(() => shownFile(reply.path).length, 'the file shown in its folder');

  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await page.click('#itemsBtn');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#fileOpen')]);
  await chooser.setFiles(reply.path);
  await page.waitForFunction(() => document.getElementById('title').value === 'טיול / שנתי');
  assert.equal(await E.field(page, 'שם קבוצה 3').inputValue(), 'ג');

  // The editor's own button writes a second file beside the first.
  await page.click('#itemsBtn');
  await page.click('#fileSave');
  await E.toastSays(page, 'הקובץ נשמר בתיקייה "Pelorin".');
  const second = path.join(outputDir(), 'טיול שנתי (2).survey');
  const written = JSON.parse(fs.readFileSync(second, 'utf8'));
  assert.equal(written.title, 'טיול / שנתי');
  assert.equal(written._app, 'ZelvaneSurvey');
});

test('exports of one name at once give whole files under different names', async () => {
  // A large game, so that the writes overlap.
  const big = game({ rounds: Array.from({ length: 20 }, (_, i) => round(`שאלה ${i} ${'א'.repeat(130)}`,
    Array.from({ length: 8 }, (_, k) => [`${'ב'.repeat(38)} ${k}`, 8 - k]))) });
  const data = packed(big);
  const replies = await Promise.all(Array.from({ length: 6 }, () => api(world.app, '/api/export', { name: 'ביחד', data })));
  const paths = replies.map((r) => r.body.path);
  assert.equal(new Set(paths).size, 6, paths.join('\n'));
  const names = paths.map((p) => path.basename(p)).sort();
  assert.deepEqual(names, ['ביחד - משחק (2).html', 'ביחד - משחק (3).html', 'ביחד - משחק (4).html',
    'ביחד - משחק (5).html', 'ביחד - משחק (6).html', 'ביחד - משחק.html']);
  const texts = paths.map((p) => fs.readFileSync(p, 'utf8'));
  for (const text of texts) {
    assert.equal(text, texts[0], 'every file whole');
    assert.ok(text.endsWith('</html>\n'));
  }
  const editing = await Promise.all(Array.from({ length: 4 }, (_, i) =>
    api(world.app, '/api/itemfile', { name: 'ביחד', data: { n: i } })));
  const files = editing.map((r) => r.body.path);
  assert.equal(new Set(files).size, 4);
  assert.deepEqual(files.map((f) => JSON.parse(fs.readFileSync(f, 'utf8')).n).sort(), [0, 1, 2, 3]);
});

test('bodies that cannot be read, and a folder that cannot be written', async () => {
  for (const p of ['/api/export', '/api/itemfile']) {
    for (const body of ['not json', { name: 3, data: {} }, ['name']]) {
      const reply = await api(world.app, p, body);
      assert.deepEqual([reply.status, reply.body], [400, { error: BAD_BODY }], `${p} ${JSON.stringify(body)}`);
    }
  }
  // An empty name takes the program's title.
  const plain = await api(world.app, '/api/itemfile', { name: '   ', data: null });
  assert.equal(path.basename(plain.body.path), 'Pelorin.survey');
  assert.equal(fs.readFileSync(plain.body.path, 'utf8'), 'null');
  await E.waitFor(() => shownFile(plain.body.path).length, 'the file shown in its folder');

  // The output folder's place is taken by a file: nothing can be written.
  fs.rmSync(outputDir(), { recursive: true, force: true });
  fs.writeFileSync(outputDir(), 'in the way');
  try {
    for (const p of ['/api/export', '/api/itemfile']) {
      const reply = await api(world.app, p, { name: 'x', data: {} });
      assert.deepEqual([reply.status, reply.body], [400, { error: SAVE_FAILED }], p);
    }
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(shownFile(path.join(outputDir(), 'x')), [], 'no file-manager window');
  } finally {
    fs.rmSync(outputDir(), { force: true });
  }
});

test('the exported page with the host view beside it, both from the file', async (t) => {
  const reply = await api(world.app, '/api/export', { name: 'שני חלונות', data: packed(TWO_TEAMS) });
  const context = await world.browser.newContext({ viewport: { width: 1280, height: 800 } });
  t.after(() => context.close());
  const audience = await context.newPage();
  await audience.goto('file://' + reply.body.path);
  await audience.waitForSelector('#screen .intro');
  const [host] = await Promise.all([audience.waitForEvent('popup'), audience.click('#hostBtn')]);
  await host.waitForSelector('#screen > *');
  assert.match(host.url(), /^file:\/\/.*\?view=host$/);

  await host.keyboard.press('Enter');
  await host.locator('.ha[data-k="0"]').click();
  await audience.waitForFunction(() => document.querySelector('.slot[data-k="0"].open') !== null);
  assert.equal(await audience.locator('#bankN').innerText(), '40');
  await audience.keyboard.press('2');
  await host.waitForFunction(() => document.getElementById('bankN').textContent === '70');

  // An undo in the host view takes the room's card back; a redo turns it again.
  await host.keyboard.press('Control+z');
  await audience.waitForFunction(() => document.querySelector('.slot[data-k="1"].open') === null);
  assert.equal(await audience.locator('#bankN').innerText(), '40');
  await host.click('#redoBtn');
  await audience.waitForFunction(() => document.getElementById('bankN').textContent === '70');

  for (const [name, page] of [['the exported page', audience], ['its host view', host]]) {
    await page.addScriptTag({ content: require('axe-core').source });
    const found = await page.evaluate(() => window.axe.run(document).then((r) => r.violations.map((v) => v.id)));
    assert.deepEqual(found, [], name);
  }
});
