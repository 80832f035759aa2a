'use strict';
// The game where it will be shown: a projector at 1280 x 800 and 1920 x 1080
// and a small window 600 wide, with the longest texts the limits allow and
// eight answers. Nothing is cut, nothing runs off to the side, and on the
// projector sizes the board and the host's buttons are in sight without
// scrolling. With PELORIN_SHOTS set to a folder, every screen is also saved
// there as a picture to look at.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { useApp } = require('./lib/app');
const { playJob } = require('./lib/game');
const { FULL_BOARD, TWO_TEAMS } = require('./lib/games');
const { misfits } = require('./lib/look');

const world = useApp(test, { files: { 'prefs.json': '{"accepted": true}' } });
const SHOTS = process.env.PELORIN_SHOTS || '';

const SIZES = [
  { width: 1280, height: 800, projector: true },
  { width: 1920, height: 1080, projector: true },
  { width: 600, height: 900, projector: false },
];
const THEMES = ['chanukah', 'purim', 'torah'];

const SCREENS = [
  ['opening', async () => {}],
  ['round', async (page) => {
    await page.keyboard.press('Enter');
    for (const k of ['1', '3', '8']) await page.keyboard.press(k);
    await page.keyboard.press('x');
  }],
  ['steal', async (page) => {
    await page.keyboard.press('x');
    await page.keyboard.press('x');
    await page.waitForSelector('.steal');
  }],
  ['done', async (page) => {
    await page.click('#failBtn');
    await page.click('#allBtn');
  }],
  ['doubled round', async (page) => {
    await page.keyboard.press('n');
    await page.keyboard.press('2');
  }],
  ['end', async (page) => {
    await page.click('#giveBtn');
    await page.keyboard.press('n');
    await page.waitForSelector('.win');
  }],
];

for (const size of SIZES) {
  test(`every screen at ${size.width} x ${size.height}`, async (t) => {
    for (const [g, themes] of [[FULL_BOARD, THEMES], [TWO_TEAMS, ['kids']]]) {
      for (const theme of themes) {
        const { url } = await playJob(world.app, { ...g, theme });
        const context = await world.browser.newContext({
          viewport: { width: size.width, height: size.height }, reducedMotion: 'reduce',
        });
        t.after(() => context.close());
        const page = await context.newPage();
        await page.goto(url);
        await page.waitForSelector('#screen > *');
        for (const [name, step] of SCREENS) {
          await step(page);
          if (SHOTS) {
            const file = `${size.width}-${g.teams.length}teams-${theme}-${name.replace(' ', '-')}.png`;
            await page.screenshot({ path: path.join(SHOTS, file) });
          }
          assert.deepEqual(await misfits(page, size.projector), [], `${theme}, ${name}`);
        }
      }
    }
  });
}
