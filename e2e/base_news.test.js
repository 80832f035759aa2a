'use strict';
// The update checks and the announcement strip. The maker's site is out of
// reach here, so the replies of "/api/news" are given by the test; every
// other call (links, dismissals) goes to the real program.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { useApp, openEditor, waitFor } = require('./lib/app');

// The test build: a build without the maker's site never asks for news.
const BINARY = process.env.PELORIN_BINARY_TEST ||
  path.join(__dirname, '..', 'build', 'test', 'pelorin');
const world = useApp(test, { binary: BINARY, files: { 'prefs.json': '{"accepted": true}' } });

// Opens the editor with "/api/news" answering `reply()` (status, body).
async function withNews(reply) {
  return openEditor(world.browser, world.app, {
    before: (page) => page.route('**/api/news', (route) => {
      const [status, body] = reply();
      return route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
    }),
  });
}

const strip = (page) => page.evaluate(() => {
  const n = Base.$('news');
  const btn = n.querySelector('.btn');
  return {
    shown: !n.hidden,
    text: n.querySelector('p') ? n.querySelector('p').textContent : null,
    bold: n.querySelector('p b') ? n.querySelector('p b').textContent : null,
    markup: n.querySelectorAll('p *').length,
    button: btn ? btn.textContent : null,
  };
});

test('the quiet check offers the download and the strip shows announcements one at a time', async (t) => {
  const ads = [
    { id: 'a1', title: 'חדש', text: 'ערכת הדפסה', link: 'https://example.org/kit', label: '' },
    { id: 'a2', text: '<i>בלי</i> קישור' },
  ];
  const { page } = await withNews(() => [200, {
    latest: '1.2.0', url: 'https://example.org/get', newer: true, ads: ads.map((a) => ({ ...a })),
  }]);
  t.after(() => page.context().close());

  await page.locator('#toast').waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#toastText'), 'יש גרסה חדשה של התוכנה (1.2.0). העבודות השמורות יישארו.');
  await page.click('#toastBtns .btn:text("⬇ להורדה")');
  await world.app.waitForCall((c) => c.name === 'xdg-open' && c.args[0] === 'https://example.org/get', 'the download address');
  assert.equal(await page.locator('#toast').isVisible(), false);

  assert.deepEqual(await strip(page),
    { shown: true, text: 'חדש ערכת הדפסה', bold: 'חדש', markup: 1, button: 'לפרטים' });
  await page.click('#news .btn');
  await world.app.waitForCall((c) => c.name === 'xdg-open' && c.args[0] === 'https://example.org/kit', 'the announcement link');

  const seen = page.waitForRequest((r) => r.url().endsWith('/api/adseen'));
  await page.click('#news .x');
  assert.deepEqual((await seen).postDataJSON(), { id: 'a1' });
  assert.deepEqual(await strip(page),
    { shown: true, text: '<i>בלי</i> קישור', bold: null, markup: 0, button: null });

  const seenLast = page.waitForRequest((r) => r.url().endsWith('/api/adseen'));
  await page.click('#news .x');
  assert.deepEqual((await seenLast).postDataJSON(), { id: 'a2' });
  assert.equal((await strip(page)).shown, false, 'dismissing the last one hides the strip');
});

test('the loud check reports each kind of reply in the about box', async (t) => {
  let reply = [200, { latest: '1.0.0', url: '', newer: false, ads: [] }];
  const { page } = await withNews(() => reply);
  t.after(() => page.context().close());
  // The quiet check has run (and said nothing) before the button is pressed.
  await page.waitForRequest((r) => r.url().endsWith('/api/news'));
  await page.evaluate(() => Base.showAbout(false));

  const line = () => page.evaluate(() => {
    const u = Base.$('updText');
    const b = u.querySelector('button');
    return { shown: !u.hidden, text: u.firstChild ? u.firstChild.textContent : '', button: b ? b.textContent : null };
  });
  const cases = [
    ['up to date', [200, { latest: '1.0.0', url: '', newer: false, ads: [] }],
      { shown: true, text: 'יש לכם את הגרסה החדשה ביותר.', button: null }],
    ['newer without notes', [200, { latest: '1.1.0', url: 'https://example.org/d', newer: true, ads: [] }],
      { shown: true, text: 'יש גרסה חדשה: 1.1.0', button: '⬇ להורדת הגרסה החדשה' }],
    ['newer with notes', [200, { latest: '1.1.0', url: 'https://example.org/d', notes: 'תיקונים', newer: true, ads: [] }],
      { shown: true, text: 'יש גרסה חדשה: 1.1.0. תיקונים', button: '⬇ להורדת הגרסה החדשה' }],
    ['site unreachable', [200, { latest: '', url: '', newer: false, ads: [], error: true }],
      { shown: true, text: 'לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט.', button: null }],
    ['call failed', [400, { error: 'שגיאה' }],
      { shown: true, text: 'לא הצלחנו לבדוק עכשיו.', button: null }],
  ];
  for (const [name, r, want] of cases) {
    reply = r;
    const answered = page.waitForResponse((res) => res.url().endsWith('/api/news'));
    await page.click('#updBtn');
    await answered;
    await page.waitForFunction(() => Base.$('updText').textContent !== 'בודקים...');
    assert.deepEqual(await line(), want, name);
  }
  assert.equal(await page.locator('#toast').isVisible(), false, 'the loud check shows no message strip');

  reply = [200, { latest: '1.1.0', url: 'https://example.org/loud', newer: true, ads: [] }];
  await page.click('#updBtn');
  await page.click('#updText .btn');
  await world.app.waitForCall((c) => c.name === 'xdg-open' && c.args[0] === 'https://example.org/loud', 'the loud download');
});

test('the quiet check goes 1500 ms after the state reply, not before', async (t) => {
  let release;
  const gate = new Promise((resolve) => {
    release = resolve;
  });
  const { page } = await openEditor(world.browser, world.app, {
    before: async (p) => {
      await p.clock.install();
      // The state reply waits until the page's clock stands still.
      await p.route('**/api/state', async (route) => {
        await gate;
        await route.continue();
      });
      await p.route('**/api/news', (route) => route.fulfill({ json: { latest: '1.0.0', newer: false, ads: [] } }));
      await p.addInitScript(() => {
        const fetch = window.fetch;
        window.asked = 0;
        window.fetch = function (url) {
          if (url === '/api/news') window.asked++;
          return fetch.apply(this, arguments);
        };
      });
    },
  });
  t.after(() => page.context().close());
  await page.clock.pauseAt(Date.now() + 60000);
  release();
  // The start button is wired by the same step that sets the check's timer.
  await waitFor(() => page.evaluate(() => Base.$('startBtn').onclick !== null), 'the state reply handled');
  const asked = () => page.evaluate(() => window.asked);
  assert.equal(await asked(), 0);
  await page.clock.runFor(1499);
  assert.equal(await asked(), 0);
  await page.clock.runFor(1);
  assert.equal(await asked(), 1);
  await page.clock.runFor(60000);
  assert.equal(await asked(), 1, 'once per start');
});
