'use strict';
// axe-core over the editor with a full game, and with each of its dialogs
// open: no violation of any rule axe runs by default.
const test = require('node:test');
const assert = require('node:assert/strict');
const axe = require('axe-core');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

async function violations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axe.source });
  const found = await page.evaluate(() => window.axe.run(document).then((r) => r.violations.map((v) => ({
    rule: v.id,
    nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 5),
  }))));
  return found;
}

// [what is open, how]
const STATES = [
  ['the editor with a full game of 20 rounds', async () => {}],
  ['משחק חדש', (page) => page.click('#newBtn')],
  ['המשחקים שלי, with an entry', async (page) => {
    await page.click('#saveBtn');
    await E.toastSays(page, 'נשמר ב"המשחקים שלי".');
    await page.click('#itemsBtn');
    await page.locator('#itemList button[data-open]').waitFor();
  }],
  ['about', (page) => page.click('#aboutBtn')],
  ['the quick paste, with what it read', async (page) => {
    await page.click('#pasteBtn');
    await page.fill('#pasteText', 'מה אוכלים?\nסופגניות 42\n33\n\nשאלה\tא\t1\tב\t2');
  }],
  ['a question', (page) => page.evaluate(() => Base.ask('למחוק?', 'טקסט', '🗑 מחיקה', () => {}))],
  ['the unsaved work question', async (page) => {
    await page.fill('#audience', 'שינוי');
    await page.click('#newBtn');
    await page.locator('#newPick button', { hasText: 'משחק ריק' }).click();
  }],
];

test('axe finds no violation on the editor and in each dialog', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  // A full game: every round and every answer.
  await page.evaluate(() => {
    while (document.querySelectorAll('#rounds .card').length < 20) document.getElementById('addRound').click();
  });
  await page.evaluate(() => {
    // Each added answer draws the cards anew, so each card is found again.
    const card = (r) => document.querySelectorAll('#rounds .card')[r];
    for (let r = 0; r < 20; r++) {
      while (card(r).querySelectorAll('.arow').length < 8) card(r).querySelector('[data-act=addAnswer]').click();
    }
  });
  await page.evaluate(() => {
    document.querySelectorAll('#rounds .card').forEach((card, r) => {
      const set = (el, v) => {
        el.value = v;
        el.dispatchEvent(new Event('input', { bubbles: true }));
      };
      set(card.querySelector('[data-f=q]'), `שאלה ${r + 1}?`);
      card.querySelectorAll('.arow').forEach((row, k) => {
        set(row.querySelector('[data-f=t]'), `תשובה ${k + 1}`);
        set(row.querySelector('[data-f=n]'), String(20 - k));
      });
    });
  });
  await page.fill('#title', 'משחק מלא');
  for (const [what, openIt] of STATES) {
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await openIt(page);
    await page.waitForTimeout(50);
    assert.deepEqual(await violations(page), [], what);
  }
});
