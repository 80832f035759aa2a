'use strict';
// Game files for editing: what the editor sends to write one, and opening
// files of every sort through the system file chooser.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const E = require('./lib/editor');

const world = E.useEditorApp(test);
let folder;
test.before(() => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-files-'));
});
test.after(() => {
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

const BAD_FILE = 'אפשר לפתוח כאן קובץ לעריכה (\u200e.survey) או קובץ משחק לשליחה (\u200e.html) שנשמרו בתוכנה.';
const OPENED = 'הקובץ נפתח. כדי שיופיע ב"המשחקים שלי", לחצו על "שמירה".';

function gameFile(name, content) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, typeof content === 'string' ? content : JSON.stringify(content));
  return file;
}

async function chooseFile(page, file) {
  await page.click('#itemsBtn');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#fileOpen')]);
  assert.equal(chooser.isMultiple(), false);
  await chooser.setFiles(file);
}

test('writing a game file sends the whole game, not checked and not cleaned', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  // A game that is not ready: no readiness question comes first.
  await E.newGame(page, 'משחק ריק');
  await page.fill('#title', '  טיול שנתי  ');
  await E.field(page, 'השאלה של סבב 1').fill('מה לוקחים?');

  await page.click('#itemsBtn');
  await page.click('#fileSave');
  const req = await E.nthSent(sent, '/api/itemfile');
  assert.equal(req.body.name, 'טיול שנתי');
  assert.equal(req.body.data._app, 'ZelvaneSurvey');
  assert.equal('_summary' in req.body.data, false);
  assert.equal(req.body.data.title, '  טיול שנתי  ');
  assert.equal(req.body.data.rounds.length, 5, 'blank rounds are not cleaned away');
  assert.equal(await page.locator('#askDlg').isHidden(), true);
  await E.toastSays(page, 'הקובץ נשמר בתיקייה "Pelorin".', { bad: false });
  assert.equal(await page.locator('#title').inputValue(), '  טיול שנתי  ');
});

test('opening a game file loads it unlinked; a file that does not fit changes nothing', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());

  // Saved once, so the editor is linked to a saved game.
  await page.fill('#title', 'משחק שמור');
  await page.click('#saveBtn');
  await E.toastSays(page, 'נשמר ב"המשחקים שלי".');
  const linked = Object.keys(E.savedOnDisk(world.app))[0];

  // What does not fit leaves the game as it was.
  const misfits = [
    ['another kind of game', 'quiz.survey', { kind: 'quiz', title: 'חידון אחר', rounds: [] }],
    ['not JSON', 'broken.survey', '{"kind": "survey", "title": '],
    ['a JSON list', 'list.json', [{ kind: 'survey' }]],
    ['JSON null', 'null.json', 'null'],
    ['no kind at all', 'plain.json', { title: 'בלי סוג' }],
    ['a PDF', 'kit.pdf', '%PDF-1.7\n%\u00e2\u00e3\n1 0 obj << /Type /Catalog >> endobj\n'],
    ['a web page that holds no game', 'page.html', '<!DOCTYPE html><script>var DATA = null;</script>'],
    ['a game page whose game is damaged', 'damaged.html', '<script>var DATA = {"packed":"AAAA","n":3};</script>'],
  ];
  for (const [what, name, content] of misfits) {
    await chooseFile(page, gameFile(name, content));
    await E.toastSays(page, BAD_FILE, { bad: true });
    assert.equal(await page.locator('#title').inputValue(), 'משחק שמור', what);
    assert.equal(await page.locator('#itemsDlg').isVisible(), true, `${what}: the list stays open`);
    // The first Escape closes the list, the second the message.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#toast').isHidden(), true);
  }

  // A game file as the program writes it (with `_app`, even with members the
  // game record does not know) opens and is normalised.
  const file = gameFile('trip.survey', {
    v: 1, kind: 'survey', title: 'טיול לגליל', audience: 'כיתה ה׳', theme: 'kids',
    teams: ['אדומים', 'כחולים', 'ירוקים'], strikes: 4, steal: false, doubleLast: false,
    rounds: [{ q: 'מה רואים בגליל?', a: [{ t: 'הרים', n: '50' }, { t: 'כנרת', n: '4x5' }] }],
    _app: 'ZelvaneSurvey', extra: 'לא שייך',
  });
  await chooseFile(page, file);
  await E.toastSays(page, OPENED, { bad: false });
  assert.equal(await page.locator('#itemsDlg').isHidden(), true);
  assert.equal(await page.locator('#title').inputValue(), 'טיול לגליל');
  assert.equal(await page.locator('#themes input[value=kids]').isChecked(), true);
  assert.equal(await page.locator('input[name=strikes][value="4"]').isChecked(), true);
  assert.equal(await page.locator('#steal').isChecked(), false);
  assert.equal(await E.field(page, 'שם קבוצה 3').inputValue(), 'ירוקים');
  assert.equal(await E.field(page, 'סבב 1 תשובה 2 כמה ענו').inputValue(), '45');
  const draft = await E.draftWhere(world.app, (d) => d.data && d.data.title === 'טיול לגליל');
  assert.equal(draft.id, '', 'an opened file is not linked');
  assert.equal('extra' in draft.data || '_app' in draft.data, false);

  // So saving it makes a new entry beside the linked one.
  await page.click('#saveBtn');
  assert.equal((await E.nthSent(sent, '/api/save', 2)).body.id, '');
  await E.toastSays(page, 'נשמר ב"המשחקים שלי".');
  const ids = Object.keys(E.savedOnDisk(world.app));
  assert.equal(ids.length, 2);
  assert.ok(ids.includes(linked));
});

test('choosing the same file twice opens it twice', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  const file = gameFile('same.survey', { kind: 'survey', title: 'אותו קובץ' });
  await chooseFile(page, file);
  await E.toastSays(page, OPENED);
  await page.fill('#title', 'שונה');
  await chooseFile(page, file);
  // The change is in no saved game: the page asks before the file replaces it.
  await page.click('#unsavedDrop');
  await page.waitForFunction(() => document.getElementById('title').value === 'אותו קובץ');
});

test('a loaded game: the current round within it, strikes the choices lack kept', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  await E.field(page, 'השאלה של סבב 8').focus();
  await chooseFile(page, gameFile('two.survey', {
    kind: 'survey', title: 'שני סבבים', strikes: 5,
    rounds: [{ q: 'ראשון', a: [] }, { q: 'שני', a: [] }],
  }));
  await E.toastSays(page, OPENED);
  // Round 8 was current: the last round of the loaded game is now.
  assert.equal(await page.locator('#rounds .card.cur').getAttribute('data-r'), '1');
  assert.equal(await page.locator('#prevBoard .pq').innerText(), 'שני');
  assert.equal(await page.locator('#prevPos').innerText(), 'סבב 2 מתוך 2');
  // No choice stands for 5, and the game keeps 5 until one is picked.
  assert.equal(await page.locator('input[name=strikes]:checked').count(), 0);
  await E.draftWhere(world.app, (d) => d.data && d.data.title === 'שני סבבים' && d.data.strikes === 5);
  await page.locator('input[name=strikes][value="4"]').check();
  await E.draftWhere(world.app, (d) => d.data && d.data.title === 'שני סבבים' && d.data.strikes === 4);
});

test('the game page that the program exported opens back with the whole game', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  // Texts that a page's script must carry safely, and choices off their defaults.
  await page.fill('#title', 'חנוכה </script> "שמח" \u2028 & <b>');
  await page.fill('#audience', 'כיתה ה׳');
  await page.locator('#themes input[value=kids]').check();
  await page.locator('#steal').uncheck();
  await E.field(page, 'שם קבוצה 1').fill('האריות');
  const before = await E.draftWhere(world.app, (d) => d.data && d.data.teams[0] === 'האריות' && d.data.steal === false);

  await page.click('#exportBtn');
  await E.toastSays(page, /^קובץ המשחק נשמר בתיקייה "Pelorin"\./, { bad: false });
  const folder = path.join(world.app.dirs.home, 'Documents', 'Pelorin');
  const [name] = fs.readdirSync(folder).filter((f) => f.endsWith('.html'));
  assert.ok(name, 'the exported page');

  await page.fill('#title', 'משחק אחר');
  // The draft must have the other title before the page opens, or the old
  // draft could pass for the opened one.
  await E.draftWhere(world.app, (d) => d.data && d.data.title === 'משחק אחר');
  await chooseFile(page, path.join(folder, name));
  await page.click('#unsavedDrop');
  await E.toastSays(page, OPENED, { bad: false });
  const after = await E.draftWhere(world.app, (d) => d.data && d.data.title === before.data.title, 'the draft of the page\'s game');
  // The page carries the game as it is played: the ready-made rounds are
  // all complete, and only their blank answer rows are left out.
  const played = {
    ...before.data,
    rounds: before.data.rounds.map((r) => ({ q: r.q, a: r.a.filter((a) => a.t !== '' || a.n !== '') })),
  };
  assert.equal(played.rounds.length, 8);
  assert.ok(played.rounds.every((r) => r.q && r.a.length >= 2));
  assert.deepEqual(after.data, played);
  assert.equal(after.id, '', 'an opened page is not linked');
  assert.equal(await page.locator('#title').inputValue(), before.data.title);
  assert.equal(await page.locator('#themes input[value=kids]').isChecked(), true);
});
