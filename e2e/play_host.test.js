'use strict';
// The host's own view: a second window of the same game, opened from the
// game window's title bar, sharing the progress through storage. Two pages
// of one browser context, as the two windows of one browser are.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib/app');
const { playJob, readScreen, holdClock } = require('./lib/game');
const { TWO_TEAMS } = require('./lib/games');

const world = useApp(test, { files: { 'prefs.json': '{"accepted": true}' } });

// The audience window on the game, and the host view it opens.
async function twoViews(t, game = TWO_TEAMS) {
  const context = await world.browser.newContext({ viewport: { width: 1280, height: 800 } });
  t.after(() => context.close());
  await context.clock.install();
  const audience = await context.newPage();
  const errors = [];
  audience.on('pageerror', (e) => errors.push(e.message));
  await audience.goto((await playJob(world.app, game)).url);
  await audience.waitForSelector('#screen > *');
  await holdClock(context.clock, audience);
  const host = await openHost(audience);
  host.on('pageerror', (e) => errors.push(e.message));
  return { context, audience, host, errors };
}

async function openHost(audience) {
  assert.equal(await audience.locator('#hostBtn').innerText(), '🎤 מסך מנחה');
  const [host] = await Promise.all([audience.waitForEvent('popup'), audience.click('#hostBtn')]);
  await host.waitForSelector('#screen > *');
  return host;
}

// What the host view shows of the round.
function readHost(page) {
  return page.evaluate(() => {
    const all = (sel) => [...document.querySelectorAll(sel)];
    const text = (sel) => {
      const el = document.querySelector(sel);
      return el ? el.textContent.trim() : null;
    };
    return {
      question: text('.hq'),
      answers: all('.ha').map((b) => `${b.querySelector('.ht').textContent} ${b.querySelector('.hp').textContent}` +
        (b.classList.contains('open') ? ' ✓' : '')),
      bank: text('#bankN') === null ? null : Number(text('#bankN')),
      strikes: all('.strike.lit').length,
      next: text('.hnext'),
      scores: all('#teams .sc').map((e) => Number(e.textContent)),
      buttons: all('#screen button:not(.ha)').map((b) => b.textContent.trim()),
    };
  });
}

// Waits until `page` shows what `check` (run on readScreen's record) accepts.
async function until(page, read, check, what) {
  const deadline = Date.now() + 5000;
  let last;
  while (Date.now() < deadline) {
    last = await read(page);
    if (check(last)) return last;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`${what}: still ${JSON.stringify(last)}`);
}

const hostButton = (page, label) => page.locator('#screen button:not(.ha)', { hasText: label }).first().click();

test('a round driven from the host view, the audience following every step', async (t) => {
  const { context, audience, host, errors } = await twoViews(t);
  assert.match(await host.title(), /^מסך מנחה · /);
  assert.match(host.url(), /[?&]view=host(&|$)/);
  assert.equal(await host.locator('#hostBtn').count(), 0);
  assert.match((await readHost(host)).next, /השאלה הראשונה: מה אוכלים בחנוכה\?/);

  await host.keyboard.press('Enter');
  let h = await readHost(host);
  assert.equal(h.question, 'מה אוכלים בחנוכה?');
  assert.deepEqual(h.answers, ['סופגניות 40', 'לביבות 30', 'שוקולד 10'], 'the host sees every answer');
  assert.equal(h.next, 'השאלה הבאה: מה מדליקים?');
  let a = await until(audience, readScreen, (s) => s.round === '1', 'the audience starts the round');
  assert.deepEqual(a.slots, ['hidden', 'hidden', 'hidden', 'empty']);

  await host.locator('.ha[data-k="1"]').click();
  a = await until(audience, readScreen, (s) => s.bank === 30, 'the bank');
  assert.deepEqual(a.slots, ['hidden', 'לביבות 30', 'hidden', 'empty']);
  assert.equal(await audience.locator('.slot[data-k="1"].turn').count(), 1, 'the card turns in the room');
  assert.deepEqual((await readHost(host)).answers, ['סופגניות 40', 'לביבות 30 ✓', 'שוקולד 10']);

  await host.keyboard.press('x');
  a = await until(audience, readScreen, (s) => s.strikes === 1, 'the strike');
  assert.equal(await audience.locator('.bigx').count(), 1, 'the big X shows in the room');
  assert.equal(await host.locator('.bigx').count(), 0, 'and not on the host\'s screen');

  await host.keyboard.press('x');
  await host.keyboard.press('x');
  // The room shows the steal 700 ms after its own big X, which comes with
  // the storage event: the clock moves on until it has.
  a = await until(audience, async (p) => {
    await context.clock.runFor(100);
    return readScreen(p);
  }, (s) => s.steal !== null, 'the steal panel');
  assert.deepEqual(a.stealButtons, ['✔ גניבה מוצלחת: האריות']);
  assert.equal((await readHost(host)).strikes, 3);
  await host.keyboard.press('1');
  await until(audience, readScreen, (s) => s.bank === 70, 'the bank grows in the steal');

  await hostButton(host, '✔ גניבה מוצלחת: האריות');
  a = await until(audience, readScreen, (s) => s.award !== null, 'the award');
  assert.equal(a.award, '🎉 70 נקודות לקבוצה: האריות');
  assert.deepEqual(a.scores, [0, 70]);
  assert.equal(await audience.locator('#confetti').isVisible(), true, 'confetti in the room');
  assert.equal(await host.locator('#confetti').isVisible(), false);

  await host.click('#teams [aria-label="+ נקודה לקבוצה: הנשרים"]');
  await until(audience, readScreen, (s) => s.scores[0] === 1, 'a correction');

  await host.keyboard.press('n');
  a = await until(audience, readScreen, (s) => s.round === '2', 'the next round');
  assert.equal(a.double, true);
  assert.equal(a.turn, 'האריות');
  h = await readHost(host);
  assert.equal(h.next, 'זה הסבב האחרון.');
  assert.deepEqual(h.answers, ['נרות 100', 'חנוכייה 60', 'אש 10', 'אור 6', 'מנורה 4'], 'doubled points');
  assert.deepEqual(errors, []);
});

test('the audience window drives and the host view follows; reloads and a reopened host view', async (t) => {
  const { audience, host, context } = await twoViews(t);
  // Enter would press the host button, which has the focus since it opened the host view.
  await audience.click('#startBtn');
  await audience.keyboard.press('3');
  await until(host, readHost, (h) => h.bank === 10, 'the host sees the reveal');
  assert.deepEqual((await readHost(host)).answers, ['סופגניות 40', 'לביבות 30', 'שוקולד 10 ✓']);

  // The delayed award made in one view is not made twice by the other.
  await audience.keyboard.press('1');
  await audience.keyboard.press('2');
  await until(host, readHost, (h) => h.bank === 80, 'all open');
  await hostButton(host, '💰');
  await until(audience, readScreen, (s) => s.award !== null, 'the award in the room');
  await context.clock.runFor(2000);
  assert.deepEqual((await readScreen(audience)).scores, [80, 0]);
  assert.deepEqual((await readHost(host)).scores, [80, 0]);

  await host.reload();
  await host.waitForSelector('#screen > *');
  assert.deepEqual((await readHost(host)).scores, [80, 0]);
  await audience.reload();
  await audience.waitForSelector('#screen > *');
  assert.equal((await readScreen(audience)).award, '🎉 80 נקודות לקבוצה: הנשרים');

  await host.close();
  await audience.keyboard.press('n');
  const again = await openHost(audience);
  const h = await readHost(again);
  assert.equal(h.question, 'מה מדליקים?', 'a host view opened again shows where the game stands');

  // A new game from the host view brings both to the opening screen.
  await hostButton(again, '↺ משחק חדש');
  await again.click('#sureYes');
  const a = await until(audience, readScreen, (s) => s.round === null, 'the opening screen');
  assert.deepEqual(a.scores, [0, 0]);
  assert.deepEqual(a.buttons, ['▶ מתחילים']);
});

test('undo and redo from the host view, the room following without effects', async (t) => {
  const { audience, host, context, errors } = await twoViews(t);
  await host.keyboard.press('Enter');
  await host.locator('.ha[data-k="0"]').click();
  await host.keyboard.press('x');
  await until(audience, readScreen, (s) => s.strikes === 1 && s.bank === 40, 'the reveal and the strike');
  await until(audience, async (p) => p.locator('.bigx').count(), (n) => n === 1, 'the big X');
  await audience.evaluate(() => document.querySelectorAll('.bigx').forEach((x) => x.remove()));

  await host.click('#undoBtn');
  let a = await until(audience, readScreen, (s) => s.strikes === 0, 'the strike taken back');
  assert.equal(a.bank, 40);
  assert.equal(await audience.locator('.bigx').count(), 0, 'no big X for an undo');
  await host.keyboard.press('Control+z');
  a = await until(audience, readScreen, (s) => s.bank === 0, 'the reveal taken back');
  assert.deepEqual(a.slots, ['hidden', 'hidden', 'hidden', 'empty']);
  assert.deepEqual((await readHost(host)).answers, ['סופגניות 40', 'לביבות 30', 'שוקולד 10']);
  assert.equal(await host.isDisabled('#undoBtn'), true);
  assert.equal(await audience.isDisabled('#undoBtn'), true, 'both views know the history');

  await host.keyboard.press('Control+y');
  await until(audience, readScreen, (s) => s.bank === 40, 'the reveal again');
  // The audience window's undo is the same history.
  await audience.keyboard.press('Control+z');
  await until(host, readHost, (h) => h.bank === 0, 'the host follows the room\'s undo');

  // axe keeps its work on timers: the clock runs again for it.
  await context.clock.resume();
  await host.addScriptTag({ content: require('axe-core').source });
  const found = await host.evaluate(() => window.axe.run(document).then((r) => r.violations.map((v) => v.id)));
  assert.deepEqual(found, [], 'axe on the host view');
  assert.deepEqual(errors, []);
});
