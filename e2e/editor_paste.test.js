'use strict';
// Survey results pasted from a spreadsheet or a message: into the answers of
// a round, and as whole rounds through the quick-paste dialog; each paste is
// undone in one step.
const test = require('node:test');
const assert = require('node:assert/strict');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

// Pastes `text` into the field named `name` as the clipboard would.
function paste(page, name, text) {
  return E.field(page, name).evaluate((el, t) => {
    el.focus();
    const data = new DataTransfer();
    data.setData('text/plain', t);
    el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// The answers of round n as the page shows them, [text, points] per row.
const answersOf = (page, n) => page.locator(`#rounds .card[data-r="${n - 1}"] .arow`).evaluateAll((rows) =>
  rows.map((r) => [r.querySelector('[data-f=t]').value, r.querySelector('[data-f=n]').value]));

const blankRows = (n) => Array.from({ length: n }, () => ['', '']);

const SPREADSHEET = 'סופגניות\t42\nלביבות\t28\nמטבעות שוקולד\t12\n';
const MESSAGE = 'סביבון, 50\r\n17 קלפים\r\nמשחקי קופסה 13\r\n\r\nחידונים,9\r\n';

// [what, field, text, answers of round 1 after it, message]
const CASES = [
  ['spreadsheet rows with tabs (LF) into the first answer', 'סבב 1 תשובה 1', SPREADSHEET,
    [['סופגניות', '42'], ['לביבות', '28'], ['מטבעות שוקולד', '12'], ...blankRows(3)], 'הודבקו 3 תשובות.'],
  ['a message list (CRLF), commas and spaces, numbers on either side, from the third points field',
    'סבב 1 תשובה 3 כמה ענו', MESSAGE,
    [['', ''], ['', ''], ['סביבון', '50'], ['קלפים', '17'], ['משחקי קופסה', '13'], ['חידונים', '9']], 'הודבקו 4 תשובות.'],
  ['ten lines: eight answers, and the rest counted', 'סבב 1 תשובה 1',
    Array.from({ length: 10 }, (_, i) => `תשובה ${i + 1}\t${30 - i}`).join('\n'),
    Array.from({ length: 8 }, (_, i) => [`תשובה ${i + 1}`, String(30 - i)]),
    'הודבקו 8 תשובות. 2 שורות לא נכנסו: אפשר עד 8 תשובות בסבב.'],
  ['a line without an answer is counted too; long answers are cut to 40', 'סבב 1 תשובה 5',
    `${'א'.repeat(45)} 7\n12\nב`,
    [...blankRows(4), ['א'.repeat(40), '7'], ['ב', '']], 'הודבקו 2 תשובות. שורה אחת בלי תשובה לא הודבקה.'],
];

test('several lines pasted into an answer or points field fill the round from that row, and undo in one step', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  for (const [what, name, text, want, message] of CASES) {
    await E.newGame(page, 'משחק ריק');
    await paste(page, name, text);
    await E.toastSays(page, message);
    assert.deepEqual(await answersOf(page, 1), want, what);
    // The game itself holds the same, as its draft shows.
    const same = (d) => JSON.stringify(d.data.rounds[0].a.map((a) => [a.t, a.n])) === JSON.stringify(want);
    await E.draftWhere(world.app, same, `${what}: the draft with the pasted answers`);
    await page.locator('#toastBtns button', { hasText: 'ביטול' }).click();
    assert.deepEqual(await answersOf(page, 1), blankRows(6), `${what}: undone`);
  }

  // Ctrl+Z undoes a paste as well; a single line without a tab is an
  // ordinary paste into the field.
  await paste(page, 'סבב 2 תשובה 1', SPREADSHEET);
  await E.toastSays(page, 'הודבקו 3 תשובות.');
  await page.keyboard.press('Control+z');
  assert.deepEqual(await answersOf(page, 2), blankRows(6));
  const toastBefore = await page.locator('#toastText').textContent();
  await paste(page, 'סבב 2 תשובה 1', 'סופגניות 42');
  assert.deepEqual(await answersOf(page, 2), blankRows(6), 'the browser pastes a single line itself');
  assert.equal(await page.locator('#toastText').textContent(), toastBefore);
});

const GAME_TEXT = [
  'מה אוכלים בחנוכה?',
  'סופגניות\t42',
  'לביבות\t28',
  '',
  'במה משחקים בחנוכה?',
  '50 סביבון',
  'קלפים, 17',
  '33',
  '',
  'מה נותנים במתנה?\tדמי חנוכה\t45\tממתקים\t18',
].join('\r\n');

test('the quick-paste dialog shows what it read, adds the rounds after the others, and undoes them in one step', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  await page.click('#pasteBtn');
  await page.locator('#pasteDlg').waitFor();
  assert.equal(await page.locator('#pasteAdd').isDisabled(), true, 'nothing to add yet');
  await page.fill('#pasteText', GAME_TEXT);
  const shown = (await page.locator('#pasteRead').innerText()).replace(/\s+/g, ' ').trim();
  assert.match(shown, /^3 סבבים, 6 תשובות /);
  for (const part of ['מה אוכלים בחנוכה?', 'סופגניות 42 · לביבות 28', 'סביבון 50 · קלפים 17',
    'מה נותנים במתנה?', 'דמי חנוכה 45 · ממתקים 18', 'שורות שלא הבנו:', 'שורה 8: 33']) {
    assert.ok(shown.includes(part), `shows "${part}" in: ${shown}`);
  }
  assert.equal(await page.locator('#rounds .card').count(), 8, 'nothing changes before adding');

  await page.click('#pasteAdd');
  await E.toastSays(page, 'נוספו 3 סבבים.');
  assert.equal(await page.locator('#pasteDlg').isHidden(), true);
  assert.equal(await page.locator('#rounds .card').count(), 11);
  assert.equal(await E.field(page, 'השאלה של סבב 9').inputValue(), 'מה אוכלים בחנוכה?');
  assert.deepEqual(await answersOf(page, 10), [['סביבון', '50'], ['קלפים', '17']]);
  assert.deepEqual(await answersOf(page, 11), [['דמי חנוכה', '45'], ['ממתקים', '18']]);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'השאלה של סבב 9');

  await page.locator('#toastBtns button', { hasText: 'ביטול' }).click();
  assert.equal(await page.locator('#rounds .card').count(), 8, 'one undo takes all three away');
  assert.equal(await E.field(page, 'השאלה של סבב 8').inputValue(), 'מה מוסיפים לתפילה בחנוכה?');

  // Within the limit of rounds: what does not fit is named, not dropped quietly.
  await page.evaluate(() => {
    for (let i = 0; i < 11; i++) document.getElementById('addRound').click();
  });
  await page.click('#pasteBtn');
  await page.fill('#pasteText', GAME_TEXT);
  assert.match(await page.locator('#pasteRead').innerText(), /2 סבבים לא נכנסו: אפשר עד 20 סבבים במשחק\./);
  await page.click('#pasteAdd');
  await E.toastSays(page, 'נוסף סבב אחד.');
  assert.equal(await page.locator('#rounds .card').count(), 20);
});

test('answers pasted alone go into the empty rows of the current round, or into a new round when it is full', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק ריק');
  await E.field(page, 'השאלה של סבב 2').fill('לאן נוסעים בחופש?');
  await E.field(page, 'סבב 2 תשובה 2').fill('לים');
  await E.field(page, 'סבב 2 תשובה 2 כמה ענו').fill('40');
  await page.click('#pasteBtn');
  await page.fill('#pasteText', 'לצפון 25\nלאילת\t17\n\n9, לחו״ל');
  const shown = (await page.locator('#pasteRead').innerText()).replace(/\s+/g, ' ').trim();
  assert.match(shown, /^3 תשובות לסבב 2, במקומות הריקים: לצפון 25 · לאילת 17 · לחו״ל 9$/);
  assert.equal(await page.locator('#pasteAdd').innerText(), 'להוסיף את התשובות');
  await page.click('#pasteAdd');
  await E.toastSays(page, 'נוספו 3 תשובות לסבב 2.');
  assert.deepEqual(await answersOf(page, 2),
    [['לצפון', '25'], ['לים', '40'], ['לאילת', '17'], ['לחו״ל', '9'], ['', ''], ['', '']]);
  assert.equal(await E.field(page, 'השאלה של סבב 2').inputValue(), 'לאן נוסעים בחופש?');
  assert.equal(await page.locator('#rounds .card').count(), 5, 'no round added');
  await page.locator('#toastBtns button', { hasText: 'ביטול' }).click();
  assert.deepEqual(await answersOf(page, 2), [['', ''], ['לים', '40'], ...blankRows(4)], 'undone');

  // Round 1 of the ready-made game has five answers and room for three more
  // (a blank row and two to add): four answers become a round of their own,
  // which asks for its question.
  await E.newGame(page, 'משחק מוכן לחנוכה');
  await E.field(page, 'השאלה של סבב 1').focus();
  await page.click('#pasteBtn');
  await page.fill('#pasteText', 'כדור 30\nסביבון 25\nקלפים 20\nחידונים 10');
  assert.match(await page.locator('#pasteRead').innerText(), /סבב חדש \(השאלה חסרה\)/);
  await page.click('#pasteAdd');
  await E.toastSays(page, 'נוספו 4 תשובות בסבב חדש, סבב 9. כתבו בו את השאלה.');
  assert.equal(await page.locator('#rounds .card').count(), 9);
  assert.deepEqual(await answersOf(page, 9), [['כדור', '30'], ['סביבון', '25'], ['קלפים', '20'], ['חידונים', '10']]);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'השאלה של סבב 9');
  const first = await answersOf(page, 1);
  assert.deepEqual(first.slice(5), [['', '']], 'round 1 as it was');
  assert.equal(first[0][0], 'סופגניות');
});
