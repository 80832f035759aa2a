'use strict';
// The game page played as a host plays it: games handed to the real program
// through "/api/play", the play window's page in Chromium, the page clock
// for the 700 ms and 900 ms delays.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib/app');
const { playJob, readScreen, press, heldGame: held } = require('./lib/game');
const { game, round, TWO_TEAMS, THREE_TEAMS } = require('./lib/games');

const world = useApp(test, { files: { 'prefs.json': '{"accepted": true}' } });

// The page with its clock stopped, so delayed steps wait for runFor.
const heldGame = (t, g, options) => held(world, t, g, options);

// A key of the Hebrew layout, as a keyboard set to Hebrew sends it (the
// page's keyboard knows only the US layout).
const hebrew = (page, key) => page.evaluate((k) => {
  (document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
}, key);

const slot = (page, n) => page.locator(`.brd .slot[data-k="${n - 1}"]`).click();

test('a two-team game through every phase to the winners', async (t) => {
  const { page, errors } = await heldGame(t, TWO_TEAMS);
  let s = await readScreen(page);
  assert.equal(s.heading, 'חידון בדיקה');
  assert.deepEqual(s.buttons, ['▶ מתחילים']);
  assert.equal(s.active, -1);
  assert.equal(await page.title(), 'חידון בדיקה | Zelvane');

  await page.keyboard.press('Enter');
  s = await readScreen(page);
  assert.equal(s.round, '1');
  assert.equal((await page.locator('.rhead').innerText()).replace(/\s+/g, ' '), 'סבב 1 מתוך 2 בקופה 0');
  assert.equal(s.question, 'מה אוכלים בחנוכה?');
  assert.deepEqual(s.slots, ['hidden', 'hidden', 'hidden', 'empty'], '3 answers take 4 slots');
  assert.equal(s.double, false);
  assert.equal(s.turn, 'הנשרים');
  assert.equal(s.active, 0);
  assert.equal(s.strikes, 0);
  assert.equal(await page.locator('.strike').count(), 3);

  await slot(page, 2);
  await page.keyboard.press('4'); // the empty slot
  await page.keyboard.press('9');
  await page.keyboard.press('0');
  await slot(page, 2); // already open
  s = await readScreen(page);
  assert.equal(s.bank, 30);
  assert.deepEqual(s.slots, ['hidden', 'לביבות 30', 'hidden', 'empty']);
  // A card's name begins with what it shows: the number, or the answer and its points.
  assert.equal(await page.getByRole('button', { name: 'לביבות 30', exact: true }).count(), 1);
  assert.equal(await page.getAttribute('.slot[data-k="0"]', 'aria-label'), '1, תשובה מוסתרת');
  assert.equal(await page.locator('.slot[data-k="0"]').innerText(), '1', 'no answer inside a hidden card');

  await page.keyboard.press('x');
  assert.equal(await page.locator('.bigx span').count(), 1);
  s = await readScreen(page);
  assert.equal(s.strikes, 1);
  await page.clock.runFor(950);
  assert.equal(await page.locator('.bigx').count(), 0, 'the big X is gone after 950 ms');

  await press(page, 'האריות');
  s = await readScreen(page);
  assert.equal(s.turn, 'האריות');
  assert.equal(s.active, 1);
  assert.ok(s.buttons.includes('💰 הקופה לקבוצה: האריות'));

  await press(page, '💰 הקופה לקבוצה: האריות');
  s = await readScreen(page);
  assert.deepEqual(s.scores, [0, 30]);
  assert.equal(s.award, '🎉 30 נקודות לקבוצה: האריות');
  assert.equal(s.bank, 0);
  assert.deepEqual(s.buttons, ['👁 לחשוף את כל התשובות', 'הסבב הבא ←']);
  await page.keyboard.press('x'); // no strike after the round
  assert.equal((await readScreen(page)).strikes, 0);

  await press(page, '👁 לחשוף את כל התשובות');
  s = await readScreen(page);
  assert.deepEqual(s.slots, ['missed סופגניות 40', 'לביבות 30', 'missed שוקולד 10', 'empty']);
  assert.deepEqual(s.buttons, ['הסבב הבא ←']);
  assert.deepEqual(s.scores, [0, 30], 'shown answers bring no points');

  // Corrections: one point up and down, never below 0.
  await page.click('#teams [aria-label="− נקודה מהקבוצה: הנשרים"]');
  await page.click('#teams [aria-label="+ נקודה לקבוצה: האריות"]');
  assert.deepEqual((await readScreen(page)).scores, [0, 31]);
  await page.click('#teams [aria-label="− נקודה מהקבוצה: האריות"]');

  await page.keyboard.press('n');
  s = await readScreen(page);
  assert.equal(s.round, '2');
  assert.equal(s.double, true);
  assert.equal(await page.locator('.dbl').innerText(), 'נקודות כפולות!');
  assert.equal(s.turn, 'האריות', 'the second team starts the second round');
  assert.equal(s.active, 1);
  assert.equal(s.slots.length, 6, '5 answers take 6 slots');

  await page.keyboard.press('1');
  s = await readScreen(page);
  assert.equal(s.bank, 100, 'the last round counts double');
  assert.equal(s.slots[0], 'נרות 100');

  for (let i = 0; i < 3; i++) await page.keyboard.press('x');
  assert.equal((await readScreen(page)).steal, null, 'the steal shows after the big X');
  await page.clock.runFor(700);
  s = await readScreen(page);
  assert.equal(s.steal, '🕵️ ניסיון גניבה!הגניבה בידי הקבוצה: הנשרים. מתייעצים ונותנים תשובה אחת. אם היא על הלוח, לוחצים עליה.' +
    '✔ גניבה מוצלחת: הנשרים✘ הגניבה נכשלה, הקופה לקבוצה: האריות');
  assert.deepEqual(s.stealButtons, ['✔ גניבה מוצלחת: הנשרים']);
  await page.keyboard.press('x'); // no strikes in the steal phase
  await page.keyboard.press('3');
  s = await readScreen(page);
  assert.equal(s.bank, 110);
  await press(page, '✔ גניבה מוצלחת: הנשרים');
  s = await readScreen(page);
  assert.deepEqual(s.scores, [110, 30]);
  assert.equal(s.award, '🎉 110 נקודות לקבוצה: הנשרים');
  assert.ok(s.buttons.includes('🏆 לתוצאות'));

  await page.keyboard.press('Enter');
  s = await readScreen(page);
  assert.equal(s.heading, 'הקבוצה המנצחת: הנשרים');
  assert.deepEqual(await page.locator('.rank li').allInnerTexts(), ['1. הנשרים\n110', '2. האריות\n30']);
  assert.deepEqual(s.buttons, ['↺ משחק חדש']);
  assert.equal(s.active, -1);
  assert.equal(await page.locator('#confetti').isVisible(), true);
  await page.clock.runFor(4300);
  assert.equal(await page.locator('#confetti').isVisible(), false, 'the confetti ends after 4.2 s');

  await press(page, '↺ משחק חדש');
  assert.equal(await page.locator('#sureT').innerText(), 'משחק חדש?');
  await page.click('#sureYes');
  s = await readScreen(page);
  assert.deepEqual(s.scores, [0, 0]);
  assert.deepEqual(s.buttons, ['▶ מתחילים']);
  assert.deepEqual(errors, []);
});

test('a three-team game: the steal, the failed steal and the starting team turning round', async (t) => {
  const { page } = await heldGame(t, THREE_TEAMS);
  await press(page, '▶ מתחילים');
  let s = await readScreen(page);
  assert.equal(s.turn, 'אדומים');
  assert.equal(await page.locator('.strike').count(), 1);

  await page.keyboard.press('1');
  await hebrew(page, 'ס'); // the X key in the Hebrew layout; one strike ends the turn
  await page.clock.runFor(700);
  s = await readScreen(page);
  assert.match(s.steal, /^🕵️ ניסיון גניבה!קבוצה אחרת מתייעצת ונותנת תשובה אחת\. אם היא על הלוח, לוחצים עליה\./);
  assert.deepEqual(s.stealButtons, ['✔ גניבה מוצלחת: כחולים', '✔ גניבה מוצלחת: ירוקים']);
  assert.ok(s.buttons.includes('✘ הגניבה נכשלה, הקופה לקבוצה: אדומים'));
  await page.keyboard.press('2');
  assert.equal((await readScreen(page)).bank, 80);
  await press(page, '✔ גניבה מוצלחת: ירוקים');
  assert.deepEqual((await readScreen(page)).scores, [0, 0, 80]);

  await hebrew(page, 'מ'); // the N key in the Hebrew layout
  s = await readScreen(page);
  assert.equal(s.turn, 'כחולים');
  // The last strike with nothing open: no steal, no points, nothing to celebrate.
  await page.clock.runFor(5000); // the steal's confetti is over
  await page.keyboard.press('x');
  await page.clock.runFor(700);
  s = await readScreen(page);
  assert.equal(s.steal, null);
  assert.deepEqual(s.scores, [0, 0, 80]);
  assert.equal(s.award, 'הקופה ריקה, ובסבב הזה אף קבוצה לא מקבלת נקודות.');
  assert.equal(await page.locator('#confetti').isVisible(), false);

  const starters = [];
  for (let r = 3; r <= 4; r++) {
    await page.keyboard.press('n');
    s = await readScreen(page);
    starters.push(s.turn);
    await page.keyboard.press('1');
    await press(page, '💰 הקופה לקבוצה');
  }
  assert.deepEqual(starters, ['ירוקים', 'אדומים'], 'rounds 1 to 4 start with teams 1, 2, 3 and 1');
  assert.deepEqual((await readScreen(page)).scores, [120, 0, 80 + 60]);
  await page.keyboard.press('n');
  assert.equal((await readScreen(page)).heading, 'הקבוצה המנצחת: ירוקים');
});

test('delayed awards: one award however the host races them, none after a new game', async (t) => {
  await t.test('all answers turned: the bank goes to the team of the turn 900 ms later', async (t) => {
    const { page } = await heldGame(t, TWO_TEAMS);
    await page.keyboard.press('Enter');
    for (const k of ['1', '2']) await page.keyboard.press(k);
    await press(page, 'האריות');
    await page.keyboard.press('3');
    await page.clock.runFor(899);
    assert.equal((await readScreen(page)).award, null);
    await page.clock.runFor(1);
    const s = await readScreen(page);
    assert.deepEqual(s.scores, [0, 80]);
    assert.equal(s.award, '🎉 80 נקודות לקבוצה: האריות');
  });

  await t.test('the give button within the 900 ms awards once, with the full bank', async (t) => {
    const { page } = await heldGame(t, TWO_TEAMS);
    await page.keyboard.press('Enter');
    for (const k of ['1', '2', '3']) await page.keyboard.press(k);
    await press(page, '💰 הקופה לקבוצה: הנשרים');
    await page.clock.runFor(2000);
    const s = await readScreen(page);
    assert.deepEqual(s.scores, [80, 0]);
    assert.equal(s.award, '🎉 80 נקודות לקבוצה: הנשרים');
  });

  await t.test('a new game within the 900 ms drops the award', async (t) => {
    const { page } = await heldGame(t, TWO_TEAMS);
    await page.keyboard.press('Enter');
    for (const k of ['1', '2', '3']) await page.keyboard.press(k);
    await page.click('#helpBtn');
    await page.click('#resetBtn');
    assert.equal(await page.locator('#helpDlg').isHidden(), true);
    await page.click('#sureYes');
    await page.clock.runFor(2000);
    const s = await readScreen(page);
    assert.deepEqual(s.scores, [0, 0]);
    assert.deepEqual(s.buttons, ['▶ מתחילים']);
  });

  await t.test('without the steal the last strike gives the bank 700 ms later', async (t) => {
    const { page } = await heldGame(t, game({
      steal: false, strikes: 1, doubleLast: true,
      rounds: [round('שאלה אחת', [['א', 7], ['ב', 3]])],
    }));
    await page.keyboard.press('Enter');
    let s = await readScreen(page);
    assert.equal(s.double, false, 'a single round never counts double');
    await page.keyboard.press('1');
    await page.keyboard.press('x');
    await page.clock.runFor(699);
    assert.equal((await readScreen(page)).award, null);
    await page.clock.runFor(1);
    s = await readScreen(page);
    assert.deepEqual(s.scores, [7, 0]);
    assert.deepEqual(s.buttons, ['👁 לחשוף את כל התשובות', '🏆 לתוצאות']);
  });
});

test('a reload at any step comes back to where the game stood', async (t) => {
  const { page } = await heldGame(t, TWO_TEAMS);
  const steps = [
    ['the opening screen', async () => {}],
    ['a round with answers open and a strike', async () => {
      await page.keyboard.press('Enter');
      await page.keyboard.press('2');
      await page.keyboard.press('x');
      await press(page, 'האריות');
    }],
    ['the steal', async () => {
      await page.keyboard.press('x');
      await page.keyboard.press('x');
      await page.clock.runFor(700);
    }],
    ['the round given, all shown', async () => {
      await press(page, '✘ הגניבה נכשלה');
      await press(page, '👁 לחשוף');
    }],
    ['the doubled round', async () => {
      await page.keyboard.press('n');
      await page.keyboard.press('5');
    }],
    ['the end screen', async () => {
      await page.keyboard.press('1');
      await press(page, '💰');
      await page.keyboard.press('n');
    }],
  ];
  for (const [name, step] of steps) {
    await step();
    const before = await readScreen(page);
    await page.reload();
    await page.waitForSelector('#screen > *');
    assert.deepEqual(await readScreen(page), before, name);
  }
  assert.equal(await page.locator('#confetti').isVisible(), true, 'the winners come back with confetti');

  // The home button keeps the progress; the start button goes on from it.
  await page.click('#homeBtn');
  assert.deepEqual((await readScreen(page)).buttons, ['▶ להמשיך מסבב 2', '↺ משחק חדש']);
});

test('home in the middle of a round, then start: the same round, bank, strikes and answers', async (t) => {
  const { page } = await heldGame(t, TWO_TEAMS);
  await page.keyboard.press('Enter');
  await page.keyboard.press('3');
  await page.keyboard.press('x');
  const before = await readScreen(page);
  await page.click('#homeBtn');
  assert.deepEqual((await readScreen(page)).buttons, ['▶ להמשיך מסבב 1', '↺ משחק חדש']);
  await press(page, '▶ להמשיך מסבב 1');
  assert.deepEqual(await readScreen(page), before);
});

test('keys: the shared ones, the game\'s, and none while a dialog is open', async (t) => {
  const { page } = await heldGame(t, TWO_TEAMS);
  const sound = () => page.getAttribute('#soundBtn', 'aria-pressed');
  await page.keyboard.press('Enter');

  await page.click('#helpBtn');
  assert.deepEqual(await page.locator('#helpDlg .keys kbd').allInnerTexts(),
    ['1-8', 'X / ס', 'N / מ', 'Ctrl+Z', 'Ctrl+Y', 'F / כ', 'M / צ', 'B / נ', 'T / א', 'Q / ק']);
  assert.match(await page.locator('#helpDlg').innerText(), /מספר בעיגול ליד כל קבוצה/);
  for (const key of ['1', 'x', 'm', 'n']) await page.keyboard.press(key);
  let s = await readScreen(page);
  assert.deepEqual([s.bank, s.strikes, await sound()], [0, 0, 'true']);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#helpDlg').isHidden(), true);
  assert.equal((await readScreen(page)).bank, 0, 'Escape closes the dialog and does nothing else');

  await page.keyboard.press('Control+1');
  assert.equal((await readScreen(page)).bank, 0);
  await page.keyboard.press('m');
  assert.equal(await sound(), 'false');
  assert.equal(await page.locator('#soundBtn').innerText(), '🔇');
  await hebrew(page, 'צ');
  assert.equal(await sound(), 'true');

  await page.keyboard.press('1');
  await hebrew(page, 'ס');
  s = await readScreen(page);
  assert.deepEqual([s.bank, s.strikes], [40, 1]);

  // A click on the backdrop closes a dialog; "m" inside it does nothing.
  await page.click('#helpBtn');
  await page.click('#resetBtn');
  await page.keyboard.press('m');
  assert.equal(await sound(), 'true');
  await page.mouse.click(5, 400);
  assert.equal(await page.locator('#sureDlg').isHidden(), true);
  assert.equal((await readScreen(page)).bank, 40, 'the new game was not confirmed');
});

test('saved progress: corrupted, foreign or another game\'s', async (t) => {
  // Two games whose packed texts are equally long, with one round count.
  const first = game({ title: 'משחק א', rounds: TWO_TEAMS.rounds });
  const second = game({ title: 'משחק ב', rounds: TWO_TEAMS.rounds });
  const context = await world.browser.newContext({ viewport: { width: 1280, height: 800 } });
  t.after(() => context.close());
  const inContext = async (g) => {
    const page = await context.newPage();
    await page.goto((await playJob(world.app, g)).url);
    await page.waitForSelector('#screen > *');
    return page;
  };

  const a = await inContext(first);
  await a.keyboard.press('Enter');
  await a.keyboard.press('1');
  await press(a, '💰');
  const keys = await a.evaluate(() => Object.keys(localStorage));
  assert.equal(keys.length, 1);
  assert.match(keys[0], /^zelvane-survey:game:[0-9a-f]{8}$/);

  const b = await inContext(second);
  let s = await readScreen(b);
  assert.deepEqual(s.scores, [0, 0], 'another game of the same length starts afresh');
  assert.deepEqual(s.buttons, ['▶ מתחילים']);

  const again = await inContext(first);
  s = await readScreen(again);
  assert.deepEqual(s.scores, [40, 0], 'the same game in a new window offers to go on');
  assert.deepEqual(s.buttons, ['▶ להמשיך מסבב 1', '↺ משחק חדש']);
  await press(again, '▶ להמשיך');
  assert.equal((await readScreen(again)).award, '🎉 40 נקודות לקבוצה: הנשרים');

  const key = keys[0];
  const record = JSON.parse(await again.evaluate((k) => localStorage.getItem(k), key));
  const holding = (state, more = {}) => JSON.stringify({ ...record, ...more, state });
  const cases = [
    ['text that is not JSON', 'not json', { scores: [0, 0], buttons: ['▶ מתחילים'] }],
    ['progress as older versions kept it', JSON.stringify({ screen: 'round', scores: [5, 6] }),
      { scores: [0, 0], buttons: ['▶ מתחילים'] }],
    ['scores of three teams', holding({ screen: 'round', scores: [1, 2, 3] }),
      { scores: [0, 0], buttons: ['▶ מתחילים'] }],
    ['an undo history that is not a list', holding({ screen: 'round', scores: [1, 2] }, { past: 'x', future: 7 }),
      { scores: [1, 2], round: '1' }],
    // The bank is what the open cards are worth until it is given.
    ['values out of every range', holding({
      screen: 'round', round: 99, open: [7, 'a', -1, 0, 0, 2.5], bank: -5, strikes: 40, turn: 9, starter: -3,
      phase: 'odd', awarded: 12, scores: [-4, '7'],
    }), { scores: [0, 7], round: '2', bank: 100, strikes: 3, slots: ['נרות 100', 'hidden', 'hidden', 'hidden', 'hidden', 'empty'] }],
  ];
  for (const [name, stored, expected] of cases) {
    await again.evaluate(([k, v]) => localStorage.setItem(k, v), [key, stored]);
    await again.reload();
    await again.waitForSelector('#screen > *');
    s = await readScreen(again);
    for (const [field, value] of Object.entries(expected)) assert.deepEqual(s[field], value, `${name}: ${field}`);
  }
});
