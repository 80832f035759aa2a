'use strict';
// The update line of the about box and the announcement strip, end to end:
// the page, the program, and a real HTTPS stand-in for the maker's site.
// Runs the test build, whose site address is the stand-in's.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, launchBrowser, openEditor } = require('./lib/app');
const proc = require('../tests/lib/proc');
const { startBuiltSite, VERSION_PATH, ADS_PATH } = require('../tests/lib/site');

const BINARY = process.env.PELORIN_BINARY_TEST ||
  path.join(__dirname, '..', 'build', 'test', 'pelorin');
const SHOTS = process.env.PELORIN_SHOTS;  // a folder for screenshots, when set

const strip = (page) => page.evaluate(() => {
  const n = Base.$('news');
  const btn = n.querySelector('.btn');
  return {
    shown: !n.hidden,
    text: n.querySelector('p') ? n.querySelector('p').textContent : null,
    button: btn ? btn.textContent : null,
  };
});

test('the about box reports a newer version and the strip shows the maker\'s announcement until it is dismissed', async (t) => {
  await proc.holdFixedPort();
  const site = await startBuiltSite(BINARY, {
    routes: {
      [VERSION_PATH]: {
        json: { version: '1.3.0', url: 'https://dl.example/pelorin', notes: 'ערכות הדפסה חדשות' },
      },
      [ADS_PATH]: {
        json: {
          ads: [
            { id: 'kit', title: 'חדש!', body: 'ערכת הדפסה לשנה החדשה', link: 'https://example.org/kit', linkText: 'לפרטים' },
            { id: 'old', text: 'הודעה שפג תוקפה', until: '2000-01-01' },
            { id: 'plain', text: 'בלי קישור', link: 'http://example.org/plain' },
          ],
        },
      },
    },
  });
  const browser = await launchBrowser();
  let app = await startApp({ binary: BINARY, env: site.env, files: { 'prefs.json': '{"accepted": true}' } });
  t.after(async () => {
    await browser.close();
    await app.stop();
    await site.stop();
  });

  const { page } = await openEditor(browser, app);
  // The quiet check: a message offers the download, the strip shows the
  // first announcement that is still current.
  await page.locator('#news').waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#toastText'), 'יש גרסה חדשה של התוכנה (1.3.0). העבודות השמורות יישארו.');
  assert.deepEqual(await strip(page), { shown: true, text: 'חדש! ערכת הדפסה לשנה החדשה', button: 'לפרטים' });

  await page.evaluate(() => Base.showAbout(false));
  await page.click('#updBtn');
  await page.waitForFunction(() => /^יש גרסה חדשה/.test(Base.$('updText').textContent));
  assert.equal(await page.evaluate(() => Base.$('updText').firstChild.textContent),
    'יש גרסה חדשה: 1.3.0. ערכות הדפסה חדשות');
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'channel-about.png') });
  await page.click('#updText .btn');
  await app.waitForCall((c) => c.name === 'xdg-open' && c.args[0] === 'https://dl.example/pelorin', 'the download address');
  await page.evaluate(() => Base.close('about'));

  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'channel-strip.png') });
  await page.click('#news .btn');
  await app.waitForCall((c) => c.name === 'xdg-open' && c.args[0] === 'https://example.org/kit', 'the announcement link');
  await page.click('#news .x');
  assert.deepEqual(await strip(page), { shown: true, text: 'בלי קישור', button: null },
    'the next one, whose http link was taken away');
  await proc.waitFor(() => (app.readPrefs() || {}).seen, 'the dismissal to be stored');
  assert.deepEqual(app.readPrefs(), { accepted: true, seen: { kit: true } });

  // A new run with the same data folder asks the site afresh and still
  // leaves the dismissed announcement out.
  const prefs = fs.readFileSync(path.join(app.dataDir, 'prefs.json'), 'utf8');
  await page.context().close();
  await app.stop();
  const asked = site.requests().length;
  app = await startApp({ binary: BINARY, env: site.env, files: { 'prefs.json': prefs } });
  const again = await openEditor(browser, app);
  await again.page.locator('#news').waitFor({ state: 'visible' });
  assert.deepEqual(await strip(again.page), { shown: true, text: 'בלי קישור', button: null });
  assert.equal(site.requests().length, asked + 2, 'the new run asked the site once');
});

test('a build with the maker\'s site links to it from the signature and the about box, and reports a failed check there', async (t) => {
  const opened = (url) => (c) => c.name === 'xdg-open' && c.args.length === 1 && c.args[0] === url;
  const browser = await launchBrowser();
  const app = await startApp({ binary: BINARY, files: { 'prefs.json': '{"accepted": true}' } });
  t.after(async () => {
    await browser.close();
    await app.stop();
  });
  const { page } = await openEditor(browser, app);

  const site = await page.getAttribute('.sig a', 'href');
  assert.equal(site, fs.readFileSync(path.join(path.dirname(BINARY), 'site-url'), 'utf8').trim());
  await page.click('.sig a');
  await app.waitForCall(opened(site), 'xdg-open of the signature link');
  assert.equal(page.context().pages().length, 1, 'no new window was opened');

  await page.evaluate(() => Base.showAbout(false));
  assert.equal(await page.locator('#updText').isVisible(), false);
  const before = app.calls().filter(opened(site)).length;
  await page.click('#siteBtn');
  await app.waitForCall(() => app.calls().filter(opened(site)).length > before, 'xdg-open of the site button');

  // Once the program has gone, the update button reports its own failure.
  await app.kill();
  await page.click('#updBtn');
  await page.waitForFunction(() => Base.$('updText').textContent === 'לא הצלחנו לבדוק עכשיו.');
  assert.equal(await page.locator('#updText').isVisible(), true);
});
