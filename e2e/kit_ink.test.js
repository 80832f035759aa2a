'use strict';
// The print kit's ink saving: the editor's check box sends it with the
// selection, the kit page and the Word kit take it, and it is remembered in
// the preferences from one run of the program to the next. Each run is a
// program of its own, so this file starts them itself.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const E = require('./lib/editor');

let browser;
test.before(async () => {
  browser = await E.launchBrowser();
});
test.after(() => browser && browser.close());

// The look of a kit page's headings: the band's fill and outline, and the
// title's colour.
function headLook(kit) {
  return kit.evaluate(() => {
    const head = getComputedStyle(document.querySelector('.kit-head'));
    const card = getComputedStyle(document.querySelector('.kit-card h2'));
    return {
      fill: head.backgroundColor, outline: head.borderTopWidth, title: getComputedStyle(document.querySelector('.kit-head h1')).color,
      card: card.backgroundColor, cardText: card.color,
    };
  });
}

const FILLED = { fill: 'rgb(11, 29, 73)', outline: '0px', title: 'rgb(240, 192, 79)', card: 'rgb(11, 29, 73)', cardText: 'rgb(255, 255, 255)' };
const OUTLINED = { fill: 'rgb(255, 255, 255)', outline: '2px', title: 'rgb(11, 29, 73)', card: 'rgb(255, 255, 255)', cardText: 'rgb(11, 29, 73)' };

test('saving ink: the kit outlined instead of filled, and the choice remembered after a restart', async (t) => {
  const app = await E.startEditorApp();
  t.after(() => app.stop());
  const { page, sent } = await E.openEditorPage(browser, app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  const ink = page.getByRole('checkbox', { name: /חיסכון בדיו/ });
  assert.equal(await ink.isChecked(), false, 'off at first');

  const kitOf = async (n) => {
    await page.click('#printBtn');
    const print = await E.nthSent(sent, '/api/print', n);
    const win = await E.waitFor(() => app.calls().filter((c) => c.args.some((a) => /\/kit\?auto=1&job=/.test(a)))[n - 1],
      'the print window');
    const job = /job=([0-9a-f]{20})/.exec(win.args.join(' '))[1];
    const kit = await page.context().newPage();
    await kit.goto(`${app.origin}/kit?job=${job}`);
    const look = await headLook(kit);
    await kit.close();
    return { parts: print.body.parts, look };
  };
  assert.deepEqual(await kitOf(1), { parts: ['host', 'survey', 'score', 'guide'], look: FILLED });

  await ink.check();
  assert.deepEqual((await E.nthSent(sent, '/api/prefs')).body, { inkSaving: true });
  await E.waitFor(() => app.readPrefs() && app.readPrefs().inkSaving === true, 'the choice in prefs.json');
  assert.deepEqual(app.readPrefs(), { accepted: true, inkSaving: true });
  assert.deepEqual(await kitOf(2), { parts: ['host', 'survey', 'score', 'guide', 'inkSaving'], look: OUTLINED });
  // The Word file takes the same choice: its titles framed, nothing filled.
  await page.click('#docxBtn');
  const doc = (await E.nthSent(sent, '/api/docx')).body.doc;
  assert.deepEqual(doc.blocks.filter((b) => b.t === 'h1').map((b) => [b.frame, b.shade]), Array(4).fill(['0b1d49', undefined]));

  // A new run reads the choice from the same prefs.json.
  const prefsText = fs.readFileSync(path.join(app.dataDir, 'prefs.json'), 'utf8');
  await page.context().close();
  await app.kill();
  const again = await E.startEditorApp({ 'prefs.json': prefsText });
  t.after(() => again.stop());
  const reopened = await E.openEditorPage(browser, again);
  t.after(() => reopened.page.context().close());
  const state = await reopened.page.evaluate(() => Base.api('/api/state'));
  assert.deepEqual(state.prefs, { accepted: true, inkSaving: true });
  const box = reopened.page.getByRole('checkbox', { name: /חיסכון בדיו/ });
  await reopened.page.waitForFunction(() => document.getElementById('inkSaving').checked);
  await box.uncheck();
  await E.waitFor(() => again.readPrefs() && !('inkSaving' in again.readPrefs()), 'the choice gone from prefs.json');
  assert.deepEqual(again.readPrefs(), { accepted: true });
});
