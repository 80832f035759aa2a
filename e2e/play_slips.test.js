'use strict';
// Slips taken back and the host's own controls on the game page: undo and
// redo, focused controls, scores by hand, the same game again, team names in
// texts and axe over every phase, in the real program and Chromium.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib/app');
const { openGame, playJob, readScreen, press, heldGame: held } = require('./lib/game');
const { game, round, TWO_TEAMS, THREE_TEAMS } = require('./lib/games');

const world = useApp(test, { files: { 'prefs.json': '{"accepted": true}' } });

// The page with its clock stopped, so delayed steps wait for runFor.
const heldGame = (t, g, options) => held(world, t, g, options);

const slot = (page, n) => page.locator(`.brd .slot[data-k="${n - 1}"]`).click();

// What a step leaves on the screen, without the effects that come and go.
const still = async (page) => {
  const s = await readScreen(page);
  return { ...s, undo: await page.isDisabled('#undoBtn'), redo: await page.isDisabled('#redoBtn') };
};

test('undo and redo of every kind of step, with no effect, after a reload too', async (t) => {
  const { page, errors } = await heldGame(t, TWO_TEAMS);
  await page.keyboard.press('Enter');
  const start = await still(page);
  assert.equal(start.undo, true, 'nothing to undo at the start of the game');
  // [step, how]; each is undone and done again before the next.
  const steps = [
    ['a reveal', () => slot(page, 2)],
    ['a strike', () => page.keyboard.press('x')],
    ['the turn', () => press(page, 'האריות')],
    ['another strike', () => page.keyboard.press('x')],
    ['the last strike, with the steal after it', async () => {
      await page.keyboard.press('x');
      await page.clock.runFor(700);
    }],
    ['a reveal in the steal', () => page.keyboard.press('1')],
    ['the steal\'s result', () => press(page, '✔ גניבה מוצלחת')],
    ['all answers shown', () => press(page, '👁')],
    ['a correction', () => page.click('#teams [aria-label="+ נקודה לקבוצה: הנשרים"]')],
    ['the next round', () => page.keyboard.press('n')],
    ['a reveal in the doubled round', () => page.keyboard.press('1')],
    ['an award', () => press(page, '💰')],
    ['the move to the winners', () => page.keyboard.press('n')],
  ];
  const seen = [start];
  for (const [name, step] of steps) {
    const before = await still(page);
    await step();
    await page.clock.runFor(5000); // the big X and the confetti are over
    const after = await still(page);
    assert.notDeepEqual(after, before, `${name} changes the game`);
    await page.keyboard.press('Control+z');
    assert.deepEqual({ ...(await still(page)), redo: false }, { ...before, redo: false }, `${name} undone`);
    assert.equal(await page.locator('.bigx').count(), 0, `${name} undone: no big X`);
    assert.equal(await page.locator('#confetti').isVisible(), false, `${name} undone: no confetti`);
    await page.keyboard.press(name === 'a reveal' ? 'Control+Shift+z' : 'Control+y');
    assert.deepEqual(await still(page), after, `${name} done again`);
    assert.equal(await page.locator('#confetti').isVisible(), false, `${name} done again: no confetti`);
    seen.push(after);
  }

  // After a reload the whole way back, with the bar's button.
  await page.reload();
  await page.waitForSelector('#screen > *');
  for (let i = seen.length - 2; i >= 0; i--) {
    await page.click('#undoBtn');
    assert.deepEqual({ ...(await still(page)), redo: false }, { ...seen[i], redo: false }, `back to step ${i}`);
  }
  assert.equal(await page.isDisabled('#undoBtn'), true);
  await page.click('#redoBtn');
  assert.deepEqual((await still(page)).slots, seen[1].slots);
  assert.deepEqual(errors, []);
});

test('an undo drops the delayed award that the undone step made due', async (t) => {
  for (const [name, g, keys, delay] of [
    ['all answers turned', TWO_TEAMS, ['1', '2', '3'], 900],
    ['the last strike without the steal', game({ steal: false, strikes: 1, rounds: TWO_TEAMS.rounds }), ['1', 'x'], 700],
  ]) {
    const { page } = await heldGame(t, g);
    await page.keyboard.press('Enter');
    for (const k of keys) await page.keyboard.press(k);
    await page.keyboard.press('Control+z');
    await page.clock.runFor(delay + 1000);
    const s = await readScreen(page);
    assert.deepEqual(s.scores, [0, 0], name);
    assert.equal(s.award, null, name);
  }
});

test('a home press within the delay drops the award', async (t) => {
  const { page } = await heldGame(t, TWO_TEAMS);
  await page.keyboard.press('Enter');
  for (const k of ['1', '2', '3']) await page.keyboard.press(k);
  await page.click('#homeBtn');
  await page.clock.runFor(2000);
  const s = await readScreen(page);
  assert.deepEqual(s.scores, [0, 0]);
  await press(page, '▶ להמשיך');
  assert.equal((await readScreen(page)).award, null);
});

test('Enter and Space on a focused control in the done phase press that control', async (t) => {
  // [control, key, what the screen shows after]
  const cases = [
    ['#allBtn', 'Enter', (s) => s.round === '1' && s.slots[2] === 'missed שוקולד 10'],
    ['#allBtn', ' ', (s) => s.round === '1' && s.slots[2] === 'missed שוקולד 10'],
    ['#nextBtn', 'Enter', (s) => s.round === '2'],
    ['#teams [data-step="-1"][data-team="0"]', 'Enter', (s) => s.round === '1' && s.scores[0] === 69],
    ['#teams [data-step="1"][data-team="1"]', ' ', (s) => s.round === '1' && s.scores[1] === 1],
    ['#undoBtn', 'Enter', (s) => s.round === '1' && s.award === null && s.bank === 70],
    ['#homeBtn', 'Enter', (s) => s.round === null && s.buttons[0] === '▶ להמשיך מסבב 1'],
  ];
  for (const [control, key, check] of cases) {
    const { page } = await heldGame(t, TWO_TEAMS);
    await page.keyboard.press('Enter');
    await page.keyboard.press('1');
    await page.keyboard.press('2');
    await press(page, '💰');
    await page.focus(control);
    await page.keyboard.press(key);
    const s = await readScreen(page);
    assert.ok(check(s), `${control} with ${JSON.stringify(key)}: ${JSON.stringify(s)}`);
  }
});

test('scores by hand: a number typed in, Escape, and a held button as one step', async (t) => {
  const { page } = await heldGame(t, TWO_TEAMS);
  await page.keyboard.press('Enter');
  await page.click('#sc1');
  await page.fill('#teams input', '57');
  await page.keyboard.press('Enter');
  assert.deepEqual((await readScreen(page)).scores, [0, 57]);
  assert.equal((await readScreen(page)).round, '1', 'Enter in the field is not the page\'s Enter');

  await page.click('#sc1');
  await page.fill('#teams input', '3');
  await page.keyboard.press('Escape');
  assert.deepEqual((await readScreen(page)).scores, [0, 57], 'Escape keeps the score');
  await page.click('#sc0');
  await page.fill('#teams input', '-4');
  await page.keyboard.press('Enter');
  assert.deepEqual((await readScreen(page)).scores, [0, 57], 'a score below 0 is not taken');

  // Held: one step at once, then more and more while held.
  const plus = page.locator('#teams [data-step="1"][data-team="0"]');
  const box = await plus.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  assert.deepEqual((await readScreen(page)).scores, [1, 57]);
  await page.clock.runFor(3000);
  const held = (await readScreen(page)).scores[0];
  assert.ok(held > 30, `held for 3 s: ${held}`);
  await page.mouse.up();
  await page.clock.runFor(3000);
  assert.equal((await readScreen(page)).scores[0], held, 'the run stops when let go');

  const minus = page.locator('#teams [data-step="-1"][data-team="1"]');
  const mbox = await minus.boundingBox();
  await page.mouse.move(mbox.x + mbox.width / 2, mbox.y + mbox.height / 2);
  await page.mouse.down();
  await page.clock.runFor(10000);
  await page.mouse.move(5, 5); // leaving the button stops the run
  await page.clock.runFor(1000);
  assert.equal((await readScreen(page)).scores[1], 0, 'never below 0');
  await page.mouse.up();

  await page.keyboard.press('Control+z');
  assert.deepEqual((await readScreen(page)).scores, [held, 57], 'the held run is one step');
  await page.keyboard.press('Control+z');
  assert.deepEqual((await readScreen(page)).scores, [0, 57]);
  await page.keyboard.press('Control+z');
  assert.deepEqual((await readScreen(page)).scores, [0, 0]);
});

test('play pressed again: the same game edited goes on, another game starts afresh', async (t) => {
  const context = await world.browser.newContext({ viewport: { width: 1280, height: 800 } });
  t.after(() => context.close());
  const open = async (g) => {
    const page = await context.newPage();
    await page.goto((await playJob(world.app, g)).url);
    await page.waitForSelector('#screen > *');
    return page;
  };
  const a = await open(TWO_TEAMS);
  await a.keyboard.press('Enter');
  await a.keyboard.press('1');
  await press(a, '💰');
  await a.keyboard.press('n');
  await slot(a, 2); // חנוכייה, 60
  await a.keyboard.press('x');
  await a.close();

  // A typo mended in the first question, points changed and an answer
  // added in the second, which puts the open answer in another place.
  const edited = game({
    rounds: [
      round('מה אוכלים בחג חנוכה?', [['סופגניות', 40], ['לביבות', 30], ['שוקולד', 10]]),
      round('מה מדליקים?', [['נרות', 50], ['חנוכייה', 20], ['אש', 5], ['אור', 3], ['מנורה', 2], ['גפרור', 25]]),
    ],
  });
  const b = await open(edited);
  let s = await readScreen(b);
  assert.deepEqual(s.scores, [40, 0]);
  assert.deepEqual(s.buttons, ['▶ להמשיך מסבב 2', '↺ משחק חדש']);
  await press(b, '▶ להמשיך');
  s = await readScreen(b);
  assert.equal(s.round, '2');
  assert.deepEqual(s.slots, ['hidden', 'hidden', 'חנוכייה 40', 'hidden', 'hidden', 'hidden'],
    'the open answer found in its new place, at its new points');
  assert.equal(s.bank, 40);
  assert.equal(s.strikes, 1);

  const other = await open(game({ title: 'משחק אחר', rounds: THREE_TEAMS.rounds }));
  s = await readScreen(other);
  assert.deepEqual(s.scores, [0, 0], 'another game with the same teams starts afresh');
  assert.deepEqual(s.buttons, ['▶ מתחילים']);
  await other.keyboard.press('Enter');
  await other.keyboard.press('1');
  await press(other, '💰');

  const c = await open(edited);
  s = await readScreen(c);
  assert.deepEqual(s.scores, [40, 0], 'the other game did not take this one\'s progress');
  await press(c, '↺ משחק חדש');
  await c.click('#sureYes');
  s = await readScreen(c);
  assert.deepEqual(s.scores, [0, 0]);
  assert.deepEqual(s.buttons, ['▶ מתחילים']);
  assert.equal(await c.isDisabled('#undoBtn'), true, 'a new game starts a new history');
});

test('texts with a team\'s name read right for every kind of name', async (t) => {
  for (const name of ['קבוצה א', 'הנשרים', 'האריות', 'בנות כיתה ו׳', 'דני ורותי', 'הדס']) {
    const { page } = await heldGame(t, game({ teams: [name, 'קבוצה ב'], rounds: TWO_TEAMS.rounds }));
    await page.keyboard.press('Enter');
    await page.keyboard.press('1');
    let s = await readScreen(page);
    assert.ok(s.buttons.includes(`💰 הקופה לקבוצה: ${name}`), name);
    assert.equal(await page.getAttribute('#teams [data-step="1"][data-team="0"]', 'aria-label'),
      `+ נקודה לקבוצה: ${name}`);
    assert.equal(await page.getAttribute('#teams [data-step="-1"][data-team="0"]', 'aria-label'),
      `\u2212 נקודה מהקבוצה: ${name}`);
    await press(page, 'קבוצה ב');
    for (let i = 0; i < 3; i++) await page.keyboard.press('x');
    await page.clock.runFor(700);
    s = await readScreen(page);
    assert.equal(s.steal, `🕵️ ניסיון גניבה!הגניבה בידי הקבוצה: ${name}. מתייעצים ונותנים תשובה אחת. ` +
      `אם היא על הלוח, לוחצים עליה.✔ גניבה מוצלחת: ${name}✘ הגניבה נכשלה, הקופה לקבוצה: קבוצה ב`);
    await press(page, '✔ גניבה מוצלחת');
    assert.equal((await readScreen(page)).award, `🎉 40 נקודות לקבוצה: ${name}`);
    await page.keyboard.press('n');
    await page.keyboard.press('5');
    await press(page, '💰');
    assert.equal((await readScreen(page)).award, '🎉 4 נקודות לקבוצה: קבוצה ב');
    await page.keyboard.press('n');
    assert.equal((await readScreen(page)).heading, `הקבוצה המנצחת: ${name}`);
  }
});

test('one point is "נקודה אחת"', async (t) => {
  const { page } = await heldGame(t, game({ rounds: [round('שאלה', [['א', 1], ['ב', 1]])] }));
  await page.keyboard.press('Enter');
  await page.keyboard.press('1');
  await press(page, '💰');
  assert.equal((await readScreen(page)).award, '🎉 נקודה אחת לקבוצה: הנשרים');
});

// axe keeps its work on timers, so this page runs on its own clock.
test('axe finds no violation in any phase of the game', async (t) => {
  const axe = require('axe-core');
  const { page, context } = await openGame(world, TWO_TEAMS);
  t.after(() => context.close());
  const settled = () => page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.effect && a.effect.target && !a.effect.target.closest('.slot'))
    .map((a) => a.finished.catch(() => null))));
  const violations = async () => {
    if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axe.source });
    return page.evaluate(() => window.axe.run(document).then((r) => r.violations.map((v) => ({
      rule: v.id, nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 5),
    }))));
  };
  const phases = [
    ['the opening screen', async () => {}],
    ['a round with a card open', async () => {
      await page.keyboard.press('Enter');
      await page.keyboard.press('2');
      await page.keyboard.press('x');
    }],
    ['the steal', async () => {
      await page.keyboard.press('x');
      await page.keyboard.press('x');
      await page.waitForSelector('.steal');
    }],
    ['the done phase, all shown', async () => {
      await press(page, '✘');
      await press(page, '👁');
    }],
    ['a score being typed', () => page.click('#sc0')],
    ['the help', async () => {
      await page.keyboard.press('Escape');
      await page.click('#helpBtn');
    }],
    ['the winners', async () => {
      await page.keyboard.press('Escape');
      await page.keyboard.press('n');
      await page.keyboard.press('1');
      await press(page, '💰');
      await page.keyboard.press('n');
      await page.waitForSelector('.win');
    }],
  ];
  for (const [name, step] of phases) {
    await step();
    await settled();
    assert.deepEqual(await violations(), [], name);
  }
});
