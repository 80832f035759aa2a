'use strict';
// The output buttons: the part check, the readiness gate and its question,
// what each button sends, and what the user sees when the program refuses
// a request.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

const NOT_PLAYABLE = 'צריך לפחות סבב אחד עם שאלה ו-2 תשובות.';

// Records every text the busy cover showed, from now on.
function watchBusy(page) {
  return page.evaluate(() => {
    window.busySeen = [];
    const veil = document.getElementById('busy');
    new MutationObserver(() => {
      if (!veil.hidden) window.busySeen.push(document.getElementById('busyText').textContent);
    }).observe(veil, { attributes: true, attributeFilter: ['hidden'] });
  });
}

async function uncheckAllParts(page) {
  for (const box of await page.locator('#parts input[type=checkbox]').all()) await box.uncheck();
}

test('the readiness gate and what play and the game file for sending send', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await watchBusy(page);

  // Nothing playable: a message, no question, nothing sent.
  await E.newGame(page, 'משחק ריק');
  for (const id of ['#playBtn', '#exportBtn']) {
    await page.click(id);
    await E.toastSays(page, NOT_PLAYABLE, { bad: true });
    assert.equal(await page.locator('#askDlg').isHidden(), true);
    await page.keyboard.press('Escape');
  }
  // The part check comes before the gate, even for a game that is not ready.
  await uncheckAllParts(page);
  for (const id of ['#printBtn', '#pdfBtn', '#docxBtn']) {
    await page.click(id);
    await E.toastSays(page, 'סמנו לפחות חלק אחד להדפסה.', { bad: true });
    await page.keyboard.press('Escape');
  }

  // Two problems: the question names the first and counts the other.
  await E.newGame(page, 'משחק מוכן לחנוכה');
  await page.fill('#title', '');
  await E.field(page, 'סבב 1 תשובה 1 כמה ענו').fill('');
  await page.click('#playBtn');
  assert.equal(await page.locator('#askTitle').innerText(), 'עוד חסרים כמה דברים');
  assert.equal(await page.locator('#askText').innerText(), 'למשחק אין שם. (ועוד 1) לשחק בכל זאת?');
  assert.equal(await page.locator('#askYes').innerText(), 'להמשיך');
  await page.locator('#askDlg').getByRole('button', { name: 'ביטול' }).click();
  assert.equal(E.sentTo(sent, '/api/play').length, 0, 'cancelling sends nothing');

  await page.click('#playBtn');
  await page.click('#askYes');
  const play = await E.nthSent(sent, '/api/play');
  assert.deepEqual(Object.keys(play.body), ['data']);
  assert.deepEqual(Object.keys(play.body.data), ['packed', 'n']);
  // The packed game is the cleaned game: blank rows gone, answers most
  // points first, missing points as "0".
  const game = await page.evaluate((p) => Core.unpack(p), play.body.data);
  assert.equal(game.rounds.length, 8);
  assert.deepEqual(game.rounds[0].a, [
    { t: 'לביבות', n: '28' }, { t: 'מטבעות שוקולד', n: '12' }, { t: 'מאכלי גבינה', n: '8' },
    { t: 'צ׳יפס', n: '5' }, { t: 'סופגניות', n: '0' }]);
  await E.waitFor(() => world.app.dirs.windows().find((w) => w.url.includes('/play?job=')), 'the play window');
  assert.equal(await page.locator('#title').inputValue(), '', 'playing changes nothing');

  // One problem: no count in parentheses. A title of spaces sends an empty
  // name; the busy cover comes and goes.
  await E.field(page, 'סבב 1 תשובה 1 כמה ענו').fill('42');
  await page.fill('#title', '   ');
  await page.click('#exportBtn');
  assert.equal(await page.locator('#askText').innerText(), 'למשחק אין שם. לשמור בכל זאת?');
  await page.click('#askYes');
  const exported = await E.nthSent(sent, '/api/export');
  assert.deepEqual(Object.keys(exported.body), ['name', 'data']);
  assert.equal(exported.body.name, '');
  assert.equal((await page.evaluate((p) => Core.unpack(p), exported.body.data)).rounds[0].a[0].t, 'סופגניות');
  await E.toastSays(page, 'קובץ המשחק נשמר בתיקייה "Pelorin".', { bad: false });
  assert.equal(await page.locator('#busy').isHidden(), true);
  assert.deepEqual(await page.evaluate(() => window.busySeen), ['שומרים...']);

  // A ready game goes without a question; an empty title sends the noun.
  await page.fill('#title', '');
  await page.click('#exportBtn');
  await page.click('#askYes');
  assert.equal((await E.nthSent(sent, '/api/export', 2)).body.name, 'Pelorin');
  await page.fill('#title', 'חנוכה בבית');
  await page.click('#playBtn');
  await E.nthSent(sent, '/api/play', 2);
  assert.equal(await page.locator('#askDlg').isHidden(), true);
});

test('the game that leaves the editor is cleaned', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  // Nothing unsaved stands in the way of the file.
  await E.newGame(page, 'משחק ריק');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-clean-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const a = (t, n) => ({ t, n });
  const rounds = [
    // kept whole, answers trimmed and most points first
    { q: 'שאלה טובה', a: [a(' שלוש ', '3'), a('', ''), a('עשר', '10'), a('בלי', '')] },
    // one answer is enough to be kept (whether it is played is the game's say)
    { q: 'תשובה אחת', a: [a('יחידה', '40')] },
    // a question whose answers are all blank goes
    { q: 'בלי תשובות', a: [a('', ''), a(' ', '')] },
    // answers without a question go
    { q: '  ', a: [a('א', '1'), a('ב', '2')] },
    // an empty round goes
    { q: '', a: [a('', '')] },
  ];
  const file = path.join(folder, 'clean.survey');
  fs.writeFileSync(file, JSON.stringify({ kind: 'survey', title: 'ניקוי', rounds }));
  await page.click('#itemsBtn');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#fileOpen')]);
  await chooser.setFiles(file);
  await page.waitForFunction(() => document.getElementById('title').value === 'ניקוי');

  await page.click('#playBtn');
  await page.click('#askYes');
  const play = await E.nthSent(sent, '/api/play');
  const game = await page.evaluate((p) => Common.unpack(p, 'survey'), play.body.data);
  assert.deepEqual(game.rounds, [
    { q: 'שאלה טובה', a: [a('עשר', '10'), a('שלוש', '3'), a('בלי', '0')] },
    { q: 'תשובה אחת', a: [a('יחידה', '40')] },
  ]);
  // The editor's own copy is left as it was.
  assert.equal(await page.locator('#rounds .card').count(), 5);
  assert.equal(await E.field(page, 'סבב 1 תשובה 1').inputValue(), ' שלוש ');
});

test('print, PDF and Word send the checked parts', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  const parts = await page.locator('#parts input[type=checkbox]').evaluateAll((els) => els.map((e) => e.value));
  if (!parts.length) {
    t.skip('the program has no print-kit parts yet');
    return;
  }
  await watchBusy(page);
  await E.newGame(page, 'משחק מוכן לחנוכה');
  await page.locator('#parts input[type=checkbox]').first().uncheck();
  const chosen = parts.slice(1);

  await page.click('#printBtn');
  const print = await E.nthSent(sent, '/api/print');
  assert.deepEqual(Object.keys(print.body), ['data', 'parts']);
  assert.deepEqual(print.body.parts, chosen);
  assert.equal(print.body.data.rounds[0].a.length, 5, 'the cleaned game, not packed');
  await page.click('#pdfBtn');
  const pdf = await E.nthSent(sent, '/api/pdf');
  assert.deepEqual(Object.keys(pdf.body), ['name', 'data', 'parts']);
  assert.equal(pdf.body.name, 'Pelorin: חנוכה');
  // The print window's own message may stand first; the PDF's failure
  // (the stand-in browser writes no file) follows it.
  await E.toastSays(page, /PDF/, { bad: true });
  await page.click('#docxBtn');
  const docx = await E.nthSent(sent, '/api/docx');
  assert.deepEqual(Object.keys(docx.body), ['name', 'doc']);
  // The kit's Word content, of the chosen sections only.
  assert.equal(docx.body.doc.title, 'Pelorin: חנוכה');
  const blocks = docx.body.doc.blocks;
  // Each section's subtitle follows its title.
  assert.deepEqual(blocks.filter((b, i) => i > 0 && blocks[i - 1].t === 'h1').map((b) => b.runs[0].text),
    ['טופס סקר: כתבו את התשובה הראשונה שעולה לכם בראש', 'טבלת ניקוד', 'הוראות המשחק']);
  await page.waitForFunction(() => window.busySeen.length === 2 && document.getElementById('busy').hidden);
  assert.deepEqual(await page.evaluate(() => window.busySeen), ['מכינים את ה-PDF...', 'מכינים את קובץ ה-Word...']);
});

test('the status box lists the first twenty problems', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  // Twenty rounds of points alone: three problems each, and the title's.
  const rounds = Array.from({ length: 20 }, () => ({ q: '', a: [{ t: '', n: '5' }] }));
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-status-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const file = path.join(folder, 'many.survey');
  fs.writeFileSync(file, JSON.stringify({ kind: 'survey', rounds }));
  await page.click('#itemsBtn');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#fileOpen')]);
  await chooser.setFiles(file);
  await page.waitForFunction(() => document.querySelectorAll('#rounds .card').length === 20);

  const items = await page.locator('#status li').allInnerTexts();
  assert.equal(items.length, 20);
  assert.deepEqual(items.slice(0, 4), ['למשחק אין שם.', 'סבב 1: חסרה השאלה.', 'סבב 1: צריך לפחות 2 תשובות.',
    'סבב 1, תשובה 1: חסרה התשובה.']);
  assert.match(await page.locator('#status').innerText(), /^0 סבבים · 2 קבוצות\nעוד חסר:/);
  assert.equal(await page.locator('#rounds [data-f=q].bad').count(), 20);
  assert.equal(await page.locator('#rounds input[data-f=t].bad').count(), 20);
});

test('the folder button asks the program to open the output folder', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  // Earlier tests of this file opened files made by the program; only the
  // calls from the click on count.
  const before = world.app.calls().length;
  await page.click('#folderBtn');
  assert.deepEqual((await E.nthSent(sent, '/api/folder')).body, {});
  const call = await E.waitFor(() => world.app.calls().slice(before).find((c) => c.name === 'xdg-open'),
    'the folder opened on the desktop');
  assert.match(call.args[0], /Pelorin$/);
});

test('a file made by the program is reported with the folder the state reply names', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app, {
    before: async (p) => {
      await p.route('**/api/state', async (route) => {
        const res = await route.fetch();
        route.fulfill({ response: res, json: { ...(await res.json()), folder: 'תיקייה אחרת' } });
      });
      // These calls come with later work; here they answer as they will.
      await p.route(/\/api\/(export|pdf|docx|itemfile)$/, (route) => route.fulfill({ json: { ok: true } }));
    },
  });
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');

  // [button, what the message says, whether it offers the folder]
  const cases = [
    ['#exportBtn', 'קובץ המשחק נשמר בתיקייה "תיקייה אחרת".', true],
    ['#pdfBtn', 'ה-PDF נשמר בתיקייה "תיקייה אחרת".', true],
    ['#docxBtn', 'קובץ ה-Word נשמר בתיקייה "תיקייה אחרת".', true],
    ['#fileSave', 'הקובץ נשמר בתיקייה "תיקייה אחרת".', false],
  ];
  for (const [button, text, folder] of cases) {
    if (button === '#fileSave') await page.click('#itemsBtn');
    await page.click(button);
    await E.toastSays(page, text, { bad: false });
    assert.equal(await page.locator('#busy').isHidden(), true, button);
    const offered = await page.locator('#toastBtns .btn').allInnerTexts();
    assert.deepEqual(offered, folder ? ['📁 לתיקייה'] : [], button);
    if (folder) {
      const before = E.sentTo(sent, '/api/folder').length;
      await page.click('#toastBtns .btn');
      assert.deepEqual((await E.nthSent(sent, '/api/folder', before + 1)).body, {}, button);
      assert.equal(await page.locator('#toast').isHidden(), true);
    }
  }
});
