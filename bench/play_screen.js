'use strict';
// The game on screen, on the editor's eight-round sample:
//   - "/api/play" to the first painted opening screen: the reply of the
//     endpoint, then an already open page navigated to the play window's
//     address up to its first contentful paint (the browser's own start is
//     left out);
//   - a click on an answer to the first frame that shows its card turning;
//   - an undo's key press to the next frame;
//   - frame times during a confetti burst at 1280 x 800 and 1920 x 1080,
//     beside the same page's frame times with no burst;
//   - the size of the exported web page.
//
//   node bench/play_screen.js      (PELORIN_BINARY names the program; RUNS 20)

const fs = require('node:fs');
const { startApp, launchBrowser, openPage, waitFor } = require('../e2e/lib/app');
const { api } = require('../e2e/lib/game');

const RUNS = Number(process.env.RUNS || 20);
const FRAMES_MS = 4000;
const SIZES = [[1280, 800], [1920, 1080]];

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (p) => v[Math.min(v.length - 1, Math.floor(p * v.length))];
  return { n: v.length, median: at(0.5), p95: at(0.95), max: v[v.length - 1] };
}

const ms = (x) => `${x.toFixed(1)} ms`;

// The sample as the editor sends it: the first "/api/play" of a fresh editor.
async function sampleData(browser, app) {
  const { context, page } = await openPage(browser, app);
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  const sent = page.waitForRequest((r) => r.url().endsWith('/api/play'));
  await page.click('#playBtn');
  const data = JSON.parse((await sent).postData()).data;
  await context.close();
  return data;
}

async function openToPaint(browser, app, data) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto('about:blank');
  const times = { reply: [], page: [], total: [] };
  for (let i = 0; i < RUNS; i++) {
    const before = app.dirs.windows().length;
    const t0 = performance.now();
    const reply = await api(app, '/api/play', { data });
    const t1 = performance.now();
    if (reply.status !== 200) throw new Error(`/api/play: ${reply.status}`);
    const w = await waitFor(() => app.dirs.windows()[before], 'the play window');
    const navStart = performance.timeOrigin + performance.now();
    await page.goto(w.url);
    const paintAt = await page.evaluate(() => new Promise((resolve) => {
      new PerformanceObserver((list) => {
        const e = list.getEntriesByName('first-contentful-paint')[0];
        if (e) resolve(performance.timeOrigin + e.startTime);
      }).observe({ type: 'paint', buffered: true });
    }));
    const shown = await page.evaluate(() => !!document.querySelector('#screen .intro'));
    if (!shown) throw new Error('the opening screen was not drawn');
    times.reply.push(t1 - t0);
    times.page.push(paintAt - navStart);
    times.total.push(t1 - t0 + (paintAt - navStart));
  }
  return { page, context, times };
}

// From the click's own time stamp to the first animation frame after it in
// which the card has started to turn.
async function revealLag(page) {
  const lags = [];
  for (let i = 0; i < RUNS; i++) {
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.keyboard.press('Enter');
    for (let k = 0; k < 5; k++) {
      const lag = await page.evaluate((n) => new Promise((resolve) => {
        const slot = document.querySelector(`.slot[data-k="${n}"]`);
        document.addEventListener('click', (e) => {
          const start = e.timeStamp;
          requestAnimationFrame(function check(now) {
            const s = document.querySelector(`.slot[data-k="${n}"]`);
            if (s && s.classList.contains('turn')) resolve(performance.now() - start);
            else requestAnimationFrame(check);
          });
        }, { once: true, capture: true });
        slot.click();
      }), k);
      lags.push(lag);
    }
  }
  return lags;
}

// From an undo's key press to the first animation frame after it, the
// board drawn again as it stood (none where the page has no undo).
async function undoLag(page) {
  const lags = [];
  for (let i = 0; i < RUNS; i++) {
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.keyboard.press('Enter');
    if (!(await page.locator('#undoBtn').count())) return lags;
    for (let k = 0; k < 5; k++) await page.keyboard.press(String(k + 1));
    for (let k = 0; k < 5; k++) {
      lags.push(await page.evaluate(() => new Promise((resolve) => {
        const start = performance.now();
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', code: 'KeyZ', ctrlKey: true, bubbles: true }));
        requestAnimationFrame(() => resolve(performance.now() - start));
      })));
    }
  }
  return lags;
}

async function frameTimes(page, burst) {
  return page.evaluate(([burstOn, length]) => new Promise((resolve) => {
    const gaps = [];
    let last = null;
    const end = performance.now() + length;
    if (burstOn) {
      Play.confetti();
      setTimeout(Play.confetti, 1000); // a second burst over the first
    }
    requestAnimationFrame(function tick(now) {
      if (last !== null) gaps.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(tick);
      else resolve(gaps);
    });
  }), [burst, FRAMES_MS]);
}

async function main() {
  const app = await startApp({ files: { 'prefs.json': '{"accepted": true}' } });
  const browser = await launchBrowser();
  try {
    const data = await sampleData(browser, app);
    const { page, context, times } = await openToPaint(browser, app, data);
    console.log(`"/api/play" to the first painted opening screen (${RUNS} runs, the eight-round sample):`);
    for (const [name, v] of [['reply of /api/play', times.reply], ['page to first paint', times.page],
      ['both', times.total]]) {
      const s = stats(v);
      console.log(`  ${name.padEnd(22)} median ${ms(s.median)}  p95 ${ms(s.p95)}  max ${ms(s.max)}`);
    }

    const lag = stats(await revealLag(page));
    console.log(`click on an answer to the first frame of its turning card (${lag.n} clicks):`);
    console.log(`  median ${ms(lag.median)}  p95 ${ms(lag.p95)}  max ${ms(lag.max)}`);

    const undo = await undoLag(page);
    if (undo.length) {
      const u = stats(undo);
      console.log(`an undo's key press to the next frame (${u.n} undos):`);
      console.log(`  median ${ms(u.median)}  p95 ${ms(u.p95)}  max ${ms(u.max)}`);
    }

    console.log(`frame times, ${FRAMES_MS / 1000} s each (two overlapping bursts of 180 pieces):`);
    for (const [w, h] of SIZES) {
      await page.setViewportSize({ width: w, height: h });
      await page.evaluate(() => localStorage.clear());
      await page.reload();
      const idle = stats(await frameTimes(page, false));
      const busy = stats(await frameTimes(page, true));
      console.log(`  ${w} x ${h}  idle: median ${ms(idle.median)} p95 ${ms(idle.p95)}  ` +
        `confetti: median ${ms(busy.median)} p95 ${ms(busy.p95)} max ${ms(busy.max)}  ` +
        `p95 ratio ${(busy.p95 / idle.p95).toFixed(2)}`);
    }
    await context.close();

    const reply = await api(app, '/api/export', { name: 'מדידה', data });
    if (reply.status !== 200) throw new Error(`/api/export: ${reply.status} ${JSON.stringify(reply.body)}`);
    console.log(`exported web page: ${fs.statSync(reply.body.path).size} bytes`);
  } finally {
    await browser.close();
    await app.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
