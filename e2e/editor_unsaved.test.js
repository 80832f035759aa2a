'use strict';
// Work that is in no saved game: the page shows it quietly, and asks before
// a new game, a saved game or a game file replaces it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

const marked = (page) => page.locator('#unsaved').isVisible();
const asked = (page) => page.locator('#unsavedDlg').isVisible();

// The three ways of replacing the game, each up to the point where the page
// replaces it or asks. `file` is a game file for editing on disk.
const WAYS = [
  ['a new game', async (page) => {
    await page.click('#newBtn');
    await page.locator('#newPick button', { hasText: 'משחק ריק' }).click();
  }, (page) => page.locator('#title').inputValue().then((v) => v === '')],
  ['a saved game', async (page) => {
    await page.click('#itemsBtn');
    await page.locator('#itemList button[data-open]').first().click();
    await page.waitForFunction(() => !document.getElementById('unsavedDlg').hidden ||
      document.getElementById('itemsDlg').hidden);
  }, (page) => page.locator('#title').inputValue().then((v) => v === 'שמור')],
  ['a game file', async (page, file) => {
    await page.click('#itemsBtn');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#fileOpen')]);
    await chooser.setFiles(file);
    await page.waitForFunction(() => !document.getElementById('unsavedDlg').hidden ||
      document.getElementById('itemsDlg').hidden);
  }, (page) => page.locator('#title').inputValue().then((v) => v === 'מקובץ')],
];

test('each way of replacing the game asks first when there are unsaved changes, and never when there are none', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-file-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'game.survey');
  fs.writeFileSync(file, JSON.stringify({ v: 1, kind: 'survey', title: 'מקובץ', rounds: [] }));

  // One saved game to open.
  await E.newGame(page, 'משחק ריק');
  await page.fill('#title', 'שמור');
  assert.equal(await marked(page), true, 'a change is shown beside the save button');
  await page.click('#saveBtn');
  await E.toastSays(page, 'נשמר ב"המשחקים שלי".');
  assert.equal(await marked(page), false, 'saved');

  for (const [way, replace, replaced] of WAYS) {
    // Nothing changed since the last save or opening: no question.
    await E.newGame(page, 'משחק מוכן לחנוכה');
    await page.fill('#title', 'שמור');
    await page.click('#saveBtn');
    await E.toastSays(page, 'נשמר ב"המשחקים שלי".');
    await replace(page, file);
    assert.equal(await asked(page), false, `${way}: nothing to lose, no question`);
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.overlay')).every((o) => o.hidden));
    assert.equal(await replaced(page), true, `${way}: replaced`);

    // A change: the question, whose first button keeps the work.
    await page.fill('#audience', `שינוי לפני ${way}`);
    assert.equal(await marked(page), true);
    await replace(page, file);
    assert.equal(await asked(page), true, `${way}: asks`);
    await page.waitForFunction(() => document.activeElement.id === 'unsavedSave');
    await page.keyboard.press('Escape');
    assert.equal(await asked(page), false);
    assert.equal(await page.locator('#audience').inputValue(), `שינוי לפני ${way}`, `${way}: Escape keeps it`);
    await page.keyboard.press('Escape');

    await replace(page, file);
    await page.click('#unsavedDlg >> text=חזרה למשחק');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#audience').inputValue(), `שינוי לפני ${way}`, `${way}: "חזרה למשחק" keeps it`);

    await replace(page, file);
    await page.click('#unsavedDrop');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.overlay')).every((o) => o.hidden));
    assert.equal(await replaced(page), true, `${way}: replaced when the user goes on`);
    assert.equal(await marked(page), false, `${way}: the replacing game has no changes yet`);
  }
});

test('"לשמור ולהמשיך" saves the work into its entry before replacing it', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק ריק');
  await page.fill('#title', 'עבודה');
  await page.click('#saveBtn');
  await E.toastSays(page, 'נשמר ב"המשחקים שלי".');
  const saves = E.sentTo(sent, '/api/save').length;
  const id = E.sentTo(sent, '/api/save').length && (await E.draftWhere(world.app, (d) => d.id)).id;
  await page.fill('#audience', 'עוד שינוי');
  await page.click('#newBtn');
  await page.locator('#newPick button', { hasText: 'משחק מוכן לחנוכה' }).click();
  await page.click('#unsavedSave');
  await E.toastSays(page, 'נפתח משחק מוכן לחנוכה. אפשר לשנות בו הכול.');
  const save = await E.nthSent(sent, '/api/save', saves + 1);
  assert.deepEqual([save.body.id, save.body.data.title, save.body.data.audience], [id, 'עבודה', 'עוד שינוי']);
  assert.equal(await page.locator('#title').inputValue(), 'Pelorin: חנוכה');
});
