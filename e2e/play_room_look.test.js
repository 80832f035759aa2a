'use strict';
// The game in front of a class: at 1920 x 1080 (a projector), 1366 x 768 and
// 1280 x 720 (laptops), three teams with the longest names, eight answers and
// the longest question. Every text the room reads is large enough to read
// from the back row at that height, the board spans the projector's width,
// and no screen scrolls; the title bar keeps its buttons whole down to 360
// wide. With PELORIN_SHOTS set to a folder, every screen is also saved there
// as a picture to look at.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { useApp } = require('./lib/app');
const { playJob } = require('./lib/game');
const { ROOM } = require('./lib/games');
const { misfits } = require('./lib/look');

const world = useApp(test, { files: { 'prefs.json': '{"accepted": true}' } });
const SHOTS = process.env.PELORIN_SHOTS || '';

// The texts the room reads, by what the screen shows, each with the least
// size it may have as a share of 32 px at 1080 high (the question and the
// answers are to stand out above the rest).
const ROOM_TEXT = {
  board: [['.chip .tn', 1], ['.chip .sc', 1]],
  intro: [['.intro h2', 1.25], ['.pills li', 1]],
  round: [['.rhead > span', 1], ['.bank b', 1], ['.q', 1.25], ['.slot.open .at', 1.1], ['.slot.open .pts', 1.1]],
  play: [['.turns', 1], ['.turns button', 1]],
  steal: [['.steal h3', 1], ['.steal p', 1]],
  done: [['.award', 1]],
  end: [['.win h2', 1.25], ['.rank li', 1]],
};
const ROOM_PX = 32;
const BOARD_SHARE = 0.85;
const ROOM_SIZES = [
  { width: 1920, height: 1080 },
  { width: 1366, height: 768 },
  { width: 1280, height: 720 },
];

// Texts of the groups named that are smaller than the room needs at this
// window's height, as "selector size<least".
function smallTexts(page, groups) {
  const wanted = [...groups, 'board'].flatMap((g) => ROOM_TEXT[g]);
  return page.evaluate(({ wanted, px }) => {
    const least = (px * window.innerHeight) / 1080;
    const out = [];
    for (const [sel, share] of wanted) {
      const list = [...document.querySelectorAll(sel)].filter((el) => el.getClientRects().length);
      if (!list.length) out.push(`${sel} missing`);
      for (const el of list) {
        const size = parseFloat(getComputedStyle(el).fontSize);
        if (size < least * share - 0.1) out.push(`${sel} ${size}<${(least * share).toFixed(1)}`);
      }
    }
    return out;
  }, { wanted, px: ROOM_PX });
}

// Whatever scrolls up and down: the page, the screen area, an open dialog.
function scrolling(page) {
  return page.evaluate(() => {
    const out = [];
    const doc = document.scrollingElement;
    if (doc.scrollHeight > window.innerHeight + 1) out.push(`page ${doc.scrollHeight} high`);
    const screen = document.getElementById('screen');
    if (screen.scrollHeight > screen.clientHeight + 1) out.push(`screen ${screen.scrollHeight} in ${screen.clientHeight}`);
    for (const dlg of document.querySelectorAll('.overlay:not([hidden]) .dlg')) {
      if (dlg.scrollHeight > dlg.clientHeight + 1) out.push(`dialog ${dlg.scrollHeight} in ${dlg.clientHeight}`);
    }
    return out;
  });
}

for (const size of ROOM_SIZES) {
  test(`from the back row at ${size.width} x ${size.height}: large texts, a wide board, no scrolling`, async (t) => {
    const { url } = await playJob(world.app, ROOM);
    const context = await world.browser.newContext({
      viewport: { width: size.width, height: size.height }, reducedMotion: 'reduce',
    });
    t.after(() => context.close());
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForSelector('#screen .intro');
    let host = null;
    const check = async (name, groups, p = page) => {
      if (SHOTS) await p.screenshot({ path: path.join(SHOTS, `room-${size.width}x${size.height}-${name}.png`) });
      assert.deepEqual(await scrolling(p), [], `${name}: scrolls`);
      assert.deepEqual(await misfits(p, true), [], `${name}: cut`);
      if (groups) assert.deepEqual(await smallTexts(p, groups), [], `${name}: too small for the room`);
      if (host && p === page) await check(`${name}-host`, null, host);
    };

    await check('opening', ['intro']);
    await page.click('#helpBtn');
    await check('help', null);
    await page.keyboard.press('Escape');

    // The help button keeps the focus, and Enter would press it again.
    await page.click('#startBtn');
    for (const k of ['1', '3', '8']) await page.keyboard.press(k);
    await page.keyboard.press('x');
    host = await context.newPage();
    await host.goto(`${url}${url.includes('?') ? '&' : '?'}view=host`);
    await host.waitForSelector('.hans');
    // The countdown's dial joins the head and the host's controls.
    await page.keyboard.press('t');
    await page.waitForSelector('.rhead .dial');
    await host.waitForSelector('.cd .dial');
    await check('play', ['round', 'play']);
    if (size.width === 1920) {
      const share = await page.evaluate(() =>
        document.querySelector('.brd').getBoundingClientRect().width / window.innerWidth);
      assert.ok(share >= BOARD_SHARE, `the board spans ${share} of the window`);
    }

    await page.keyboard.press('x');
    await page.keyboard.press('x');
    await page.waitForSelector('.steal');
    await host.waitForSelector('.steal');
    await check('steal', ['round', 'steal']);

    await page.click('[data-steal]');
    await host.waitForSelector('.award');
    await check('done', ['round', 'done']);
    await page.click('#allBtn');
    await check('done-all', ['round', 'done']);

    await page.keyboard.press('n');
    await page.waitForSelector('.dbl');
    for (const k of ['2', '5']) await page.keyboard.press(k);
    await check('doubled', ['round', 'play']);

    await page.click('#giveBtn');
    await page.keyboard.press('n');
    await page.waitForSelector('.win');
    await host.waitForSelector('.win');
    await check('end', ['end']);
  });
}

// The title bar of both views on a narrow window: every button whole and
// inside the bar, the host's button with its name for screen readers.
for (const width of [360, 600]) {
  test(`the title bar at ${width} wide`, async (t) => {
    const { url } = await playJob(world.app, ROOM);
    const context = await world.browser.newContext({ viewport: { width, height: 800 }, reducedMotion: 'reduce' });
    t.after(() => context.close());
    for (const view of ['room', 'host']) {
      const page = await context.newPage();
      await page.goto(view === 'host' ? `${url}${url.includes('?') ? '&' : '?'}view=host` : url);
      // The host's view opens where the room's view left the game.
      if (view === 'room') {
        await page.waitForSelector('#screen .intro');
        await page.keyboard.press('Enter');
      }
      await page.waitForSelector('.rhead');
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `bar-${width}-${view}.png`) });
      const spills = await page.evaluate(() => {
        const bar = document.querySelector('.pbar').getBoundingClientRect();
        const out = [];
        if (bar.right > window.innerWidth + 1 || bar.left < -1) out.push('the bar runs off the window');
        for (const el of document.querySelectorAll('.pbar > *')) {
          if (!el.getClientRects().length) continue;
          const r = el.getBoundingClientRect();
          const name = el.id || el.className || el.tagName;
          if (r.left < bar.left - 1 || r.right > bar.right + 1 || r.top < bar.top - 1 || r.bottom > bar.bottom + 1) {
            out.push(`${name} outside the bar`);
          }
          // The title may end in an ellipsis; nothing else may be cut.
          const cut = getComputedStyle(el).textOverflow !== 'ellipsis' && el.scrollWidth > el.clientWidth + 1;
          if (cut || el.scrollHeight > el.clientHeight + 1) out.push(`${name} spills`);
        }
        return out;
      });
      assert.deepEqual(spills, [], view);
      if (view === 'room') {
        assert.equal(await page.getAttribute('#hostBtn', 'aria-label'), 'מסך מנחה');
        await page.getByRole('button', { name: 'מסך מנחה' }).waitFor();
      }
      const home = page.getByRole('button', { name: 'חזרה להתחלה' });
      assert.doesNotMatch(await home.textContent(), /⌂/);
      await page.close();
    }
  });
}
