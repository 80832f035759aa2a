'use strict';
// After a restart the draft of the last session is unsaved work as far as
// its saved game lacks it.
const test = require('node:test');
const assert = require('node:assert/strict');
const E = require('./lib/editor');

let browser;
test.before(async () => {
  browser = await E.launchBrowser();
});
test.after(() => browser && browser.close());

test('the draft counts as unsaved as far as its saved game lacks it', async () => {
  const saved = { v: 1, kind: 'survey', title: 'בדיסק', audience: '', rounds: [] };
  const id = '0123456789abcdef0123';
  // [draft, asked on a new game]
  const cases = [
    [{ id, data: { ...saved } }, false],
    [{ id, data: { ...saved, audience: 'שונה' } }, true],
    [{ id: '', data: { ...saved, audience: 'לא קשור' } }, true],
    [{ id: '', data: { v: 1, kind: 'survey', rounds: [{ q: '', a: [] }] } }, false],
  ];
  for (const [draft, asks] of cases) {
    const app = await E.startEditorApp({
      'draft.json': JSON.stringify(draft), [`saved/${id}.json`]: JSON.stringify(saved),
    });
    const { page, sent } = await E.openEditorPage(browser, app);
    if (draft.id) await E.nthSent(sent, '/api/load');
    await page.waitForLoadState('networkidle');
    assert.equal(await page.locator('#unsaved').isVisible(), asks, JSON.stringify(draft));
    await page.click('#newBtn');
    await page.locator('#newPick button', { hasText: 'משחק ריק' }).click();
    assert.equal(await page.locator('#unsavedDlg').isVisible(), asks, JSON.stringify(draft));
    await page.context().close();
    await app.stop();
  }
});
