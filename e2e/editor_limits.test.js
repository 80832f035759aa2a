'use strict';
// The limits of a game as the fields hold them: 20 rounds, 8 answers a round,
// and only digits, at most three, in a points field.
const test = require('node:test');
const assert = require('node:assert/strict');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

const cards = (page) => page.locator('#rounds .card');
const focusedLabel = (page) => page.evaluate(() => document.activeElement.getAttribute('aria-label'));

test('twenty rounds at most', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  assert.equal(await cards(page).count(), 8);

  const add = page.locator('#addRound');
  for (let n = 9; n <= 20; n++) {
    await add.click();
    // The new round is current and its question has the focus.
    assert.equal(await focusedLabel(page), `השאלה של סבב ${n}`);
  }
  assert.equal(await cards(page).count(), 20);
  assert.equal(await cards(page).nth(19).evaluate((c) => c.classList.contains('cur')), true);
  assert.equal(await page.locator('#prevPos').innerText(), 'סבב 20 מתוך 20');

  await add.click();
  await E.toastSays(page, 'אפשר עד 20 סבבים.', { bad: false });
  assert.equal(await cards(page).count(), 20);
  // Undoing a deletion after the list was filled up again says the same.
  await page.getByRole('button', { name: 'מחיקת סבב 3' }).click();
  await add.click();
  await page.locator('#toastBtns').getByRole('button', { name: 'ביטול' }).click();
  await E.toastSays(page, 'אפשר עד 20 סבבים.');
  assert.equal(await cards(page).count(), 20);
  await E.draftWhere(world.app, (d) => d.data && d.data.rounds.length === 20, 'twenty rounds in the draft');
});

test('eight answers at most, by button and by Enter', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  const first = cards(page).nth(0);
  const addAnswer = first.getByRole('button', { name: '＋ תשובה' });

  await addAnswer.click();
  assert.equal(await focusedLabel(page), 'סבב 1 תשובה 7', 'the new answer takes the focus');
  await addAnswer.click();
  assert.equal(await first.locator('.arow').count(), 8);
  assert.equal(await addAnswer.count(), 0, 'no add button at eight');

  // Enter in the last points field adds nothing at eight answers.
  await E.field(page, 'סבב 1 תשובה 8 כמה ענו').click();
  await page.keyboard.press('Enter');
  assert.equal(await first.locator('.arow').count(), 8);
  assert.equal(await focusedLabel(page), 'סבב 1 תשובה 8 כמה ענו');

  // Below eight, Enter in the last points field adds an empty answer.
  await E.field(page, 'סבב 2 תשובה 6 כמה ענו').click();
  await page.keyboard.press('Enter');
  assert.equal(await cards(page).nth(1).locator('.arow').count(), 7);
  assert.equal(await focusedLabel(page), 'סבב 2 תשובה 7');

  // "×" drops an answer at once.
  await cards(page).nth(0).locator('.arow').nth(0).getByRole('button', { name: 'מחיקת תשובה' }).click();
  assert.equal(await cards(page).nth(0).locator('.arow').count(), 7);
  assert.equal(await E.field(page, 'סבב 1 תשובה 1').inputValue(), 'לביבות');
  assert.equal(await cards(page).nth(0).getByRole('button', { name: '＋ תשובה' }).count(), 1);
});

test('a points field keeps only its first three digits', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק ריק');
  await E.field(page, 'השאלה של סבב 1').fill('ש');

  const cases = [
    // typed, stored
    ['12e5', '125'],
    ['1000', '100'],
    ['7', '7'],
    ['-45', '45'],
    // Left at a letter, the field still shows and the game still holds 12.
    ['12e', '12'],
  ];
  for (const [k, [typed, stored]] of cases.entries()) {
    const points = E.field(page, `סבב 1 תשובה ${k + 1} כמה ענו`);
    await points.click();
    await page.keyboard.type(typed);
    assert.equal(await points.inputValue(), stored, `typing ${typed}`);
  }
  // The wheel over the focused field scrolls the page and leaves the points.
  const last = E.field(page, `סבב 1 תשובה ${cases.length} כמה ענו`);
  await last.hover();
  const top = await page.evaluate(() => window.scrollY);
  await page.mouse.wheel(0, 200);
  await page.waitForFunction((y) => window.scrollY > y, top, { timeout: 5000 });
  assert.equal(await last.inputValue(), cases[cases.length - 1][1]);
  // What the fields show is what the game holds.
  const stored = cases.map((c) => c[1]).join();
  await E.draftWhere(world.app, (d) => d.data && d.data.rounds[0].a.slice(0, cases.length).map((a) => a.n).join() === stored,
    'the digits in the draft');
});

test('text fields hold their lengths', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק ריק');
  const fields = [
    // field, most characters, where the draft keeps it
    [page.locator('#title'), 90, (d) => d.title],
    [page.locator('#audience'), 90, (d) => d.audience],
    [E.field(page, 'השאלה של סבב 1'), 140, (d) => d.rounds[0].q],
    [E.field(page, 'סבב 1 תשובה 1'), 40, (d) => d.rounds[0].a[0].t],
  ];
  for (const [el, most] of fields) {
    await el.click();
    await page.keyboard.insertText('א'.repeat(most + 5));
    assert.equal((await el.inputValue()).length, most);
  }
  await E.draftWhere(world.app, (d) => d.data && fields.every(([, most, at]) => at(d.data).length === most),
    'the cut texts in the draft');
});
