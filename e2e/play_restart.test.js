'use strict';
// Jobs live as long as the program: a play window of an earlier run,
// reloaded after the program has started again, gets the Hebrew 404 page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp, launchBrowser } = require('./lib/app');
const { playJob } = require('./lib/game');
const { TWO_TEAMS } = require('./lib/games');

const NO_JOB = 'החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.';
const FILES = { 'prefs.json': '{"accepted": true}' };

test('an old play window reloaded after a restart gets the 404 page', async (t) => {
  const first = await startApp({ files: FILES });
  const browser = await launchBrowser();
  let second = null;
  t.after(async () => {
    await browser.close();
    await first.stop();
    if (second) await second.stop();
  });
  const { url } = await playJob(first, TWO_TEAMS);
  const page = await (await browser.newContext()).newPage();
  await page.goto(url);
  await page.waitForSelector('#screen .intro');

  await first.kill();
  second = await startApp({ files: FILES });
  assert.equal(second.port, first.port, 'the program is back on the same address');
  const reply = await page.reload();
  assert.equal(reply.status(), 404);
  assert.equal((await page.locator('body').innerText()).trim(), NO_JOB);
});
