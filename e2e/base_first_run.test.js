'use strict';
// The first-run terms: the about box cannot be left until the terms are
// accepted, and the acceptance outlives the page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useApp, openEditor, waitFor } = require('./lib/app');

const world = useApp(test);

const shown = (page, id) => page.evaluate((i) => !document.getElementById(i).hidden, id);

test('the first-run about box lets the user on only through the terms', async () => {
  const { page } = await openEditor(world.browser, world.app);
  await page.locator('#about').waitFor({ state: 'visible' });
  assert.equal(await shown(page, 'firstRun'), true);
  // The keyboard starts at the agreement, the one thing the box asks for.
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'agree');
  assert.equal(await page.locator('#aboutX').isVisible(), false, 'no close button in first-run mode');
  assert.equal(await page.locator('#startBtn').isDisabled(), true);
  assert.equal(world.app.readPrefs(), null, 'nothing stored before the user accepts');

  // Escape is refused by the box; a message strip shown at the time goes instead.
  await page.evaluate(() => Base.toast('הודעה'));
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'about'), true);
  assert.equal(await shown(page, 'toast'), false);
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'about'), true);

  // A click on the backdrop, outside the dialog box, does not close it.
  await page.mouse.click(8, 8);
  assert.equal(await shown(page, 'about'), true);

  // start hands the state reply on and runs the caller's hook on acceptance.
  const state = await page.evaluate(() => Base.start('על התוכנה', {
    firstRunDone() {
      window.accepted = Base.$('about').hidden;
    },
  }));
  assert.equal(state.version, '1.0.0');
  assert.equal(state.prefs.accepted, false);
  assert.equal(await page.textContent('#aboutText'), 'על התוכנה');

  await page.check('#agree');
  assert.equal(await page.locator('#startBtn').isEnabled(), true);
  await page.uncheck('#agree');
  assert.equal(await page.locator('#startBtn').isDisabled(), true);
  await page.check('#agree');
  await page.click('#startBtn');
  assert.equal(await shown(page, 'about'), false);
  assert.equal(await page.evaluate(() => window.accepted), true, 'the hook runs after the box closed');

  const prefs = await waitFor(() => {
    const p = world.app.readPrefs();
    return p && p.accepted === true && p;
  }, 'prefs.json to record the acceptance');
  assert.deepEqual(prefs, { accepted: true });

  // Once the editor has asked for a game opened from the desktop, the state
  // reply has been handled: the box must not have come back.
  const handled = page.waitForRequest((r) => r.url().endsWith('/api/opened'));
  await page.reload();
  await handled;
  assert.equal(await shown(page, 'about'), false);
  assert.equal(await shown(page, 'firstRun'), false);
});
