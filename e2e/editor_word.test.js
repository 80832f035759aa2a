'use strict';
// The Word button end to end: the editor builds the kit's Word content, the
// program writes the file into the output folder and opens it, and
// LibreOffice reads the sections back in their order.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

test('Word writes the chosen sections of the kit into the output folder and opens the file', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  // The host guide and the score table only.
  const boxes = page.locator('#parts input[type=checkbox]');
  await boxes.nth(1).uncheck();
  await boxes.nth(3).uncheck();

  await page.click('#docxBtn');
  await E.toastSays(page, /^קובץ ה-Word נשמר בתיקייה "Pelorin"\./, { bad: false });
  const folder = path.join(world.app.dirs.home, 'Documents', 'Pelorin');
  const [name] = fs.readdirSync(folder);
  assert.match(name, /חנוכה\.docx$/);
  const file = path.join(folder, name);
  await world.app.waitForCall((c) => c.name === 'xdg-open' && c.args[0] === file, 'the file opened');
  assert.match(execFileSync('unzip', ['-t', file], { encoding: 'utf8' }), /No errors detected/);

  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-word-'));
  t.after(() => fs.rmSync(out, { recursive: true, force: true }));
  execFileSync('soffice', [`-env:UserInstallation=file://${out}/profile`, '--headless', '--convert-to',
    'txt:Text (encoded):UTF8', '--outdir', out, file], { stdio: 'ignore', env: { ...process.env, LC_ALL: 'C.UTF-8' } });
  const text = fs.readFileSync(path.join(out, name.replace(/\.docx$/, '.txt')), 'utf8');
  const order = ['מדריך למנחה', 'סבב 1: מה אוכלים בחנוכה?', 'סופגניות', '42', 'לביבות',
    'סבב 8:', 'טבלת ניקוד', 'סבב', 'קבוצה א', 'סה״כ'];
  let at = 0;
  for (const piece of order) {
    const found = text.indexOf(piece, at);
    assert.ok(found >= 0, `"${piece}" after position ${at} in:\n${text}`);
    at = found + piece.length;
  }
  assert.ok(!text.includes('טופס סקר') && !text.includes('הוראות המשחק'), 'only the chosen sections');
});
