'use strict';
// Writing a game from nothing, as a new user would: the blank choice, the
// game's fields, the team names, two rounds typed with the keyboard, and what
// the marks, the status box, the preview and the draft say along the way.
const test = require('node:test');
const assert = require('node:assert/strict');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

const statusText = (page) => page.locator('#status').innerText();
const statusOk = (page) => page.evaluate(() => document.getElementById('status').className === 'status ok');
const hasClass = (loc, cls) => loc.evaluate((el, c) => el.classList.contains(c), cls);
const focusedLabel = (page) => page.evaluate(() => document.activeElement.getAttribute('aria-label'));

test('a game written from the blank choice', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());

  // The blank choice: five empty rounds, the title field takes the focus.
  await E.newGame(page, 'משחק ריק');
  assert.equal(await page.locator('#newDlg').isHidden(), true);
  await page.waitForFunction(() => document.activeElement.id === 'title');
  assert.equal(await page.locator('#rounds .card').count(), 5);
  assert.equal(await statusOk(page), false);
  const before = await statusText(page);
  assert.match(before, /^0 סבבים · 2 קבוצות\nעוד חסר:/);
  assert.match(before, /למשחק אין שם\./);
  assert.match(before, /צריך לפחות סבב אחד עם שאלה ו-2 תשובות\./);
  // Rounds with nothing in them are not marked.
  assert.equal(await page.locator('#rounds input.bad').count(), 0);

  await page.keyboard.type('חידון הטיול השנתי');
  await page.fill('#audience', 'השכבה של ו׳');
  assert.doesNotMatch(await statusText(page), /למשחק אין שם/);
  assert.match(await page.locator('#prevTitle').innerText(), /חידון הטיול השנתי/);

  // Teams: two at least (no delete), four at most (no add); a new team's
  // default name is selected so that typing replaces it.
  const teams = page.locator('#teamsBox');
  assert.equal(await teams.getByRole('button', { name: /מחיקת קבוצה/ }).count(), 0);
  await E.field(page, 'שם קבוצה 1').fill('הנשרים');
  await teams.getByRole('button', { name: '＋ עוד קבוצה' }).click();
  assert.equal(await E.field(page, 'שם קבוצה 3').inputValue(), 'קבוצה ג');
  await page.keyboard.type('הצבאים');
  await teams.getByRole('button', { name: '＋ עוד קבוצה' }).click();
  assert.equal(await teams.getByRole('button', { name: '＋ עוד קבוצה' }).count(), 0, 'four is the most');
  assert.equal(await teams.getByRole('button', { name: /מחיקת קבוצה/ }).count(), 4);
  // Deleting the second team moves the third up, with the second colour.
  await teams.getByRole('button', { name: 'מחיקת קבוצה 2' }).click();
  assert.equal(await E.field(page, 'שם קבוצה 2').inputValue(), 'הצבאים');
  const dots = await teams.locator('.tdot').evaluateAll((els) => els.map((e) => getComputedStyle(e).backgroundColor));
  assert.deepEqual(dots, ['rgb(240, 192, 79)', 'rgb(90, 168, 255)', 'rgb(126, 226, 168)']);
  // The fourth team went on in the series. A click into a default name
  // selects it, so typing replaces it; a name the user typed is not selected.
  const selected = (label) => E.field(page, label).evaluate((el) => el.value.slice(el.selectionStart, el.selectionEnd));
  assert.equal(await E.field(page, 'שם קבוצה 3').inputValue(), 'קבוצה ד');
  await E.field(page, 'שם קבוצה 3').click();
  assert.equal(await selected('שם קבוצה 3'), 'קבוצה ד');
  await page.keyboard.type('האריות');
  assert.equal(await E.field(page, 'שם קבוצה 3').inputValue(), 'האריות');
  await E.field(page, 'שם קבוצה 1').click();
  assert.equal(await selected('שם קבוצה 1'), '');

  await page.locator('input[name=strikes][value="2"]').check();
  await page.locator('#steal').uncheck();

  // Round 1, typed: Enter goes from an answer to its points and on to the
  // next answer. An answer without points is marked on its points field.
  const q1 = E.field(page, 'השאלה של סבב 1');
  await q1.click();
  await page.keyboard.type('מה לוקחים לטיול?');
  assert.match(await statusText(page), /סבב 1: צריך לפחות 2 תשובות\./);
  await E.field(page, 'סבב 1 תשובה 1').click();
  await page.keyboard.type('מים');
  const points1 = E.field(page, 'סבב 1 תשובה 1 כמה ענו');
  assert.equal(await hasClass(points1, 'bad'), true, 'an answer without points is marked');
  assert.match(await statusText(page), /סבב 1, תשובה 1: חסר מספר הנקודות\./);
  await page.keyboard.press('Enter');
  assert.equal(await focusedLabel(page), 'סבב 1 תשובה 1 כמה ענו');
  await page.keyboard.type('55');
  assert.equal(await hasClass(points1, 'bad'), false);
  await page.keyboard.press('Enter');
  assert.equal(await focusedLabel(page), 'סבב 1 תשובה 2');
  await page.keyboard.type('כובע');
  await page.keyboard.press('Enter');
  await page.keyboard.type('30');

  // Round 2: points typed before the answer mark the answer's text field.
  await E.field(page, 'השאלה של סבב 2').fill('איפה הכי כיף לטייל?');
  await E.field(page, 'סבב 2 תשובה 1 כמה ענו').fill('60');
  const text21 = E.field(page, 'סבב 2 תשובה 1');
  assert.equal(await hasClass(text21, 'bad'), true, 'points without an answer mark the answer');
  assert.match(await statusText(page), /סבב 2, תשובה 1: חסרה התשובה\./);
  await text21.fill('בים');
  await E.field(page, 'סבב 2 תשובה 2').fill('ביער');
  await E.field(page, 'סבב 2 תשובה 2 כמה ענו').fill('41');

  // Everything needed is there: the status box turns green, and a round
  // adding up to more than 100 shows its total in the alert colour and a tip.
  await page.waitForFunction(() => document.getElementById('status').className === 'status ok');
  const ready = await statusText(page);
  assert.match(ready, /^✔ הכול מוכן · 2 סבבים · 3 קבוצות/);
  assert.match(ready, /💡 בסבב 2 סכום הנקודות יותר מ-100\./);
  const total2 = page.locator('#rounds .card').nth(1).locator('.tot');
  assert.equal(await total2.innerText(), 'סה״כ 101 נקודות');
  assert.equal(await hasClass(total2, 'over'), true);
  await E.field(page, 'סבב 2 תשובה 2 כמה ענו').fill('40');
  assert.equal(await total2.innerText(), 'סה״כ 100 נקודות');
  assert.equal(await hasClass(total2, 'over'), false, '100 is not too many');
  assert.doesNotMatch(await statusText(page), /💡/);

  // The preview shows the round being edited: most people first, four slots
  // for two answers, the empty ones dimmed.
  assert.match(await page.locator('#prevBoard .pq').innerText(), /איפה הכי כיף לטייל\?/);
  const slots = await page.locator('#prevBoard .slot').evaluateAll((els) =>
    els.map((e) => [e.innerText.replace(/\s+/g, ' ').trim(), e.classList.contains('off')]));
  assert.deepEqual(slots, [['1 בים 60', false], ['2 ביער 40', false], ['3', true], ['4', true]]);
  assert.equal(await page.locator('#prevPos').innerText(), 'סבב 2 מתוך 5');

  // The draft on disk follows, unchanged by cleaning and not linked.
  const draft = await E.draftWhere(world.app, (d) => d.data && d.data.rounds[1].a[1].n === '40');
  assert.equal(draft.id, '');
  assert.equal(draft.data.title, 'חידון הטיול השנתי');
  assert.equal(draft.data.audience, 'השכבה של ו׳');
  assert.deepEqual(draft.data.teams, ['הנשרים', 'הצבאים', 'האריות']);
  assert.equal(draft.data.strikes, 2);
  assert.equal(draft.data.steal, false);
  assert.equal(draft.data.doubleLast, true);
  assert.equal(draft.data.rounds.length, 5, 'empty rounds stay in the draft');
  assert.deepEqual(draft.data.rounds[0].a.slice(0, 3),
    [{ t: 'מים', n: '55' }, { t: 'כובע', n: '30' }, { t: '', n: '' }]);
  assert.equal('_summary' in draft.data, false);
});

test('the sample game, the design picker and the about box', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());

  await E.newGame(page, 'משחק מוכן לחנוכה');
  await E.toastSays(page, 'נפתח משחק מוכן לחנוכה. אפשר לשנות בו הכול.');
  assert.equal(await page.locator('#title').inputValue(), 'Pelorin: חנוכה');
  assert.match(await page.locator('#status').innerText(), /^✔ הכול מוכן · 8 סבבים · 2 קבוצות$/);
  const rounds = await page.evaluate(() => {
    const cards = [...document.querySelectorAll('#rounds .card')];
    return cards.map((c) => [...c.querySelectorAll('.arow')].map((r) => [
      r.querySelector('[data-f=t]').value, r.querySelector('[data-f=n]').value]));
  });
  assert.equal(rounds.length, 8);
  rounds.forEach((rows, i) => {
    assert.equal(rows.length, 6, `round ${i + 1} has six rows`);
    const filled = rows.filter((r) => r[0]);
    assert.equal(filled.length, i < 7 ? 5 : 4);
    const points = filled.map((r) => Number(r[1]));
    assert.deepEqual(points, [...points].sort((a, b) => b - a), 'most people first');
    const sum = points.reduce((a, b) => a + b, 0);
    assert.ok(sum >= 92 && sum <= 100, `round ${i + 1} adds up to ${sum}`);
  });

  // Six designs in the table's order; picking one recolours the preview.
  const names = await page.locator('#themes .theme').allInnerTexts();
  assert.deepEqual(names.map((n) => n.trim()), ['חנוכה', 'פורים', 'פסח', 'תורה ופרשה', 'ילדים', 'כללי']);
  await page.locator('#themes .theme', { hasText: 'פורים' }).click();
  assert.equal(await page.locator('#prev').evaluate((e) => e.style.getPropertyValue('--tb')), '#3b0f5c');
  await E.draftWhere(world.app, (d) => d.data && d.data.theme === 'purim', 'the new design in the draft');

  await page.click('#aboutBtn');
  assert.equal(await page.locator('#about').isVisible(), true);
  assert.equal(await page.locator('#firstRun').isHidden(), true);
  assert.match(await page.locator('#aboutText').innerText(), /^כותבים שאלות שנשאלו בסקר/);
});

test('the draft goes 700 ms after the last change, once for a burst of typing', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app, {
    before: (p) => p.clock.install(),
  });
  t.after(() => page.context().close());
  await page.clock.pauseAt(Date.now() + 60000);
  const drafts = () => E.fetchCount(page, '/api/draft');
  await page.fill('#title', 'טיוטה');
  await page.clock.runFor(700);
  const settled = await drafts();

  await page.click('#title');
  await page.keyboard.press('End');
  for (const ch of [' ', 'א', 'ב']) {
    await page.keyboard.type(ch);
    await page.clock.runFor(600);
  }
  assert.equal(await drafts(), settled, 'nothing is written while the typing goes on');
  await page.clock.runFor(99);
  assert.equal(await drafts(), settled);
  await page.clock.runFor(1);
  assert.equal(await drafts(), settled + 1);
  const draft = await E.nthSent(sent, '/api/draft', settled + 1);
  assert.equal(draft.body.data.title, 'טיוטה אב');
  assert.deepEqual(Object.keys(draft.body), ['id', 'data']);
});
