'use strict';
// The editor by keyboard: dialogs keep the focus and the keys to themselves,
// and the focus lands somewhere useful after deleting a round, its undo and
// the first-run terms.
const test = require('node:test');
const assert = require('node:assert/strict');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

// The id of the dialog that holds the focus, '' for none.
const focusIn = (page) => page.evaluate(() => {
  const o = document.activeElement && document.activeElement.closest('.overlay');
  return o ? o.id : '';
});

const waitFocusIn = (page, id) => page.waitForFunction((d) => {
  const o = document.activeElement && document.activeElement.closest('.overlay');
  return o && o.id === d;
}, id);

const focusedName = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return el.getAttribute('aria-label') || el.id || el.textContent.trim();
});

// [dialog, how it is opened]
const DIALOGS = [
  ['newDlg', (page) => page.click('#newBtn')],
  ['itemsDlg', (page) => page.click('#itemsBtn')],
  ['about', (page) => page.click('#aboutBtn')],
  ['pasteDlg', (page) => page.click('#pasteBtn')],
  ['askDlg', (page) => page.evaluate(() => Base.ask('שאלה', 'טקסט', 'כן', () => {}))],
  ['unsavedDlg', async (page) => {
    await page.fill('#audience', 'שינוי שלא נשמר');
    await page.click('#newBtn');
    await page.locator('#newPick button', { hasText: 'משחק ריק' }).click();
  }],
];

test('Tab and Shift+Tab go round inside each dialog, and the page behind takes no keys', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  for (const [id, openIt] of DIALOGS) {
    const title = await page.locator('#title').inputValue();
    await openIt(page);
    await waitFocusIn(page, id);
    const stops = await page.evaluate((d) => Array.from(
      document.getElementById(d).querySelectorAll('button, input, textarea, a[href]'),
    ).filter((el) => !el.disabled && el.getClientRects().length && el.tabIndex >= 0).length, id);
    // The about box of a build without the maker's site has its close
    // button alone; Tab must still keep to it.
    assert.ok(stops > (id === 'about' ? 0 : 1), `${id}: ${stops} stops`);
    for (const key of ['Tab', 'Shift+Tab']) {
      const start = await focusedName(page);
      const seen = [];
      for (let i = 0; i < stops; i++) {
        await page.keyboard.press(key);
        assert.equal(await focusIn(page), id, `${id}: ${key} ${i + 1} stays inside`);
        seen.push(await focusedName(page));
      }
      assert.equal(seen[stops - 1], start, `${id}: ${key} comes round to where it started`);
      assert.equal(new Set(seen).size, stops, `${id}: ${key} visits every stop once`);
    }
    // Keys typed now and Ctrl+S reach nothing behind the dialog.
    const saves = await E.fetchCount(page, '/api/save');
    await page.locator('#title').evaluate((el) => el.blur());
    await page.keyboard.press('Control+s');
    await page.keyboard.type('xyz');
    assert.equal(await page.locator('#title').inputValue(), title, `${id}: the title behind`);
    assert.equal(await E.fetchCount(page, '/api/save'), saves, `${id}: Ctrl+S waits`);
    assert.equal(await page.locator('#title').evaluate((el) => el.closest('[inert]') !== null), true,
      `${id}: the page behind is inert`);
    await page.keyboard.press('Escape');
    if (id === 'unsavedDlg') await page.keyboard.press('Escape');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.overlay')).every((o) => o.hidden));
    assert.equal(await page.locator('#title').evaluate((el) => el.closest('[inert]') !== null), false,
      `${id}: the page takes keys again once it is closed`);
  }
});

test('the first-run terms keep Tab inside until they are accepted, then the title has the focus', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  // The box as a first start shows it (the program here has the terms accepted).
  await page.evaluate(() => Base.showAbout(true));
  await waitFocusIn(page, 'about');
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press('Tab');
    assert.equal(await focusIn(page), 'about', `Tab ${i + 1}`);
  }
  await page.keyboard.press('Control+s');
  await page.locator('#agree').focus();
  await page.keyboard.press('Space');
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(page), 'startBtn');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'title');
  assert.equal(await page.locator('#about').isHidden(), true);
});

test('the focus after deleting a round, after its undo and after Ctrl+Z', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  const q = (n) => E.field(page, `השאלה של סבב ${n}`);
  const focusedQuestion = () => page.evaluate(() => {
    const el = document.activeElement;
    return el.getAttribute('data-f') === 'q' ? [el.getAttribute('aria-label'), el.value] : [el.id, ''];
  });
  const second = await q(2).inputValue();
  const third = await q(3).inputValue();

  await page.getByRole('button', { name: 'מחיקת סבב 2' }).click();
  await E.toastSays(page, 'הסבב נמחק.');
  assert.deepEqual(await focusedQuestion(), ['השאלה של סבב 2', third], 'the next round, now round 2');
  await page.locator('#toastBtns button', { hasText: 'ביטול' }).click();
  assert.deepEqual(await focusedQuestion(), ['השאלה של סבב 2', second], 'the round brought back');

  // Ctrl+Z while the undo is offered; once something is typed it is the field's own again.
  await page.getByRole('button', { name: 'מחיקת סבב 2' }).click();
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => document.getElementById('toast').hidden);
  assert.deepEqual(await focusedQuestion(), ['השאלה של סבב 2', second]);
  await page.getByRole('button', { name: 'מחיקת סבב 2' }).click();
  await page.keyboard.type('!');
  await page.keyboard.press('Control+z');
  assert.equal(await page.locator('#rounds .card').count(), 7, 'typing ends the offer');

  // The last round: the one before it; none left: the button that adds one.
  await page.getByRole('button', { name: 'מחיקת סבב 7' }).click();
  assert.deepEqual((await focusedQuestion())[0], 'השאלה של סבב 6');
  for (let n = 6; n >= 1; n--) await page.getByRole('button', { name: `מחיקת סבב ${n}` }).click();
  assert.deepEqual(await focusedQuestion(), ['addRound', '']);
});
