'use strict';
// "pelorin FILE": the program reads the file and the editor opens it as a
// picked file is opened; a later start hands its file to the instance that
// serves. A program of its own, since the file is part of its start.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const E = require('./lib/editor');
const proc = require('../tests/lib/proc');

// A damaged file is read as a picked file is, and gets the picked file's
// sentence of which files open.
const BAD_FILE = 'אפשר לפתוח כאן קובץ לעריכה (\u200e.survey) או קובץ משחק לשליחה (\u200e.html) שנשמרו בתוכנה.';
const OPENED = 'הקובץ נפתח. כדי שיופיע ב"המשחקים שלי", לחצו על "שמירה".';

let folder;
test.before(() => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-opened-'));
});
test.after(() => {
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

function gameFile(name, content) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, typeof content === 'string' ? content : JSON.stringify(content));
  return file;
}

test('a game named on the command line opens in the editor, and a later one asks before replacing unsaved work', async (t) => {
  const first = gameFile('מהשולחן.survey', { kind: 'survey', title: 'נפתח מהשולחן', teams: ['אדומים', 'כחולים'] });
  const browser = await E.launchBrowser();
  const app = await E.startEditorApp({}, [first]);
  t.after(async () => {
    await browser.close();
    await app.stop();
  });
  const { page } = await E.openEditorPage(browser, app);
  await page.waitForFunction(() => document.getElementById('title').value === 'נפתח מהשולחן');
  await E.toastSays(page, OPENED);
  assert.equal(await E.field(page, 'שם קבוצה 1').inputValue(), 'אדומים');

  // Unsaved work, then a second start with another file and a damaged one.
  await page.fill('#title', 'עבודה שלא נשמרה');
  const run = async (file) => {
    const second = await proc.start(app.dirs, { args: [file], holdPort: false });
    assert.equal((await second.waitForExit(60000)).code, 0, second.stderr());
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  };
  await run(gameFile('שני.survey', { kind: 'survey', title: 'הקובץ השני' }));
  await page.locator('#unsavedDlg').waitFor({ state: 'visible' });
  assert.equal(await page.inputValue('#title'), 'עבודה שלא נשמרה', 'nothing replaced before the answer');
  await page.click('#unsavedDrop');
  await page.waitForFunction(() => document.getElementById('title').value === 'הקובץ השני');

  await run(gameFile('פגום.survey', '{"kind":"survey",'));
  await E.toastSays(page, BAD_FILE, { bad: true });
  assert.equal(await page.inputValue('#title'), 'הקובץ השני');
});
