'use strict';
// Typing lag in the game editor: the time from a key press in an answer
// field to the next frame the page paints, for a full game (20 rounds of 8
// answers) beside a game of one round, at the machine's own speed and with
// the CPU slowed four times (a weak laptop).
//
//   node bench/editor_typing.js            (PELORIN_BINARY names the program;
//                                           KEYS the presses per run, 120)
//
// Each key press is measured alone: the next key goes only when the frame
// after the last one has been painted. The start is the key event's own time
// stamp; the end is a task queued from the first animation frame after the
// press, which runs once that frame has been handed to the compositor.

const { startApp, launchBrowser, openPage } = require('../e2e/lib/app');

const KEYS = Number(process.env.KEYS || 120);
const WARMUP = 10;
const SLOWDOWNS = [1, 4];

function game(rounds, answers) {
  return {
    v: 1, kind: 'survey', title: 'מדידה', audience: '', theme: 'chanukah',
    teams: ['קבוצה א', 'קבוצה ב'], strikes: 3, steal: true, doubleLast: true,
    rounds: Array.from({ length: rounds }, (_, r) => ({
      q: `שאלה מספר ${r + 1} בסקר הגדול?`,
      a: Array.from({ length: answers }, (_, k) => ({ t: `תשובה ${k + 1}`, n: String(30 - k * 3) })),
    })),
  };
}

const GAMES = [
  ['20 סבבים × 8 תשובות', game(20, 8)],
  ['סבב אחד × 8 תשובות', game(1, 8)],
];

function installProbe() {
  window.keyLag = [];
  let pending = null;
  document.addEventListener('keydown', (e) => {
    pending = { start: e.timeStamp };
  }, true);
  document.addEventListener('input', () => {
    if (!pending) return;
    const probe = pending;
    pending = null;
    requestAnimationFrame(() => {
      probe.frame = performance.now();
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        window.keyLag.push({ total: performance.now() - probe.start, toFrame: probe.frame - probe.start });
      };
      ch.port2.postMessage(0);
    });
  }, true);
}

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (p) => v[Math.min(v.length - 1, Math.floor(p * v.length))];
  return { median: at(0.5), p95: at(0.95), max: v[v.length - 1] };
}

async function measure(browser, data, slowdown) {
  const app = await startApp({
    files: { 'prefs.json': '{"accepted": true}', 'draft.json': JSON.stringify({ id: '', data }) },
  });
  try {
    const { page, context } = await openPage(browser, app);
    await page.waitForFunction(() => document.getElementById('status').textContent !== '');
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    await page.evaluate(installProbe);
    // The last answer of the last round: the card the user is most likely
    // to be typing in on a long game, and the furthest down the page.
    const rounds = data.rounds.length;
    const answers = data.rounds[rounds - 1].a.length;
    const target = page.getByLabel(`סבב ${rounds} תשובה ${answers}`, { exact: true });
    await target.click();
    await page.keyboard.press('End');
    for (let i = 0; i < WARMUP + KEYS; i++) {
      const before = await page.evaluate(() => window.keyLag.length);
      // Letters and a back space by turns, so the text stays within the
      // field's 40 characters.
      await page.keyboard.press(i % 2 ? 'Backspace' : 'KeyX');
      await page.waitForFunction((n) => window.keyLag.length > n, before);
    }
    const lag = (await page.evaluate(() => window.keyLag)).slice(WARMUP);
    await context.close();
    return { total: stats(lag.map((l) => l.total)), toFrame: stats(lag.map((l) => l.toFrame)) };
  } finally {
    await app.stop();
  }
}

const ms = (x) => x.toFixed(1).padStart(6);

async function main() {
  const browser = await launchBrowser();
  try {
    console.log(`Key press to next painted frame, ${KEYS} presses each (ms)`);
    console.log('game                      CPU   median    p95    max   (to frame start: median  p95)');
    for (const slowdown of SLOWDOWNS) {
      for (const [name, data] of GAMES) {
        const r = await measure(browser, data, slowdown);
        console.log(`${name.padEnd(24)} ${String(slowdown).padStart(2)}× ${ms(r.total.median)} ${ms(r.total.p95)} ` +
          `${ms(r.total.max)}                      ${ms(r.toFrame.median)} ${ms(r.toFrame.p95)}`);
      }
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
