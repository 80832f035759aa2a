'use strict';
// What the page hands to the program: https links go to the user's own
// browser through the program; everything fails clearly once it is gone.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useApp, openEditor, sentTo, fetchCount } = require('./lib/app');

const world = useApp(test, { files: { 'prefs.json': '{"accepted": true}' } });

const opened = (url) => (c) => c.name === 'xdg-open' && c.args.length === 1 && c.args[0] === url;

test('an https link reaches the default browser through the program; http is left alone', async (t) => {
  const { page, sent } = await openEditor(world.browser, world.app);
  t.after(() => page.context().close());
  await page.evaluate(() => {
    const links = [['secure', 'https://example.org/a?b=1', 200], ['plain', 'http://example.invalid/page', 260]];
    for (const [id, href, top] of links) {
      const a = document.createElement('a');
      a.id = id;
      a.href = href;
      a.textContent = id;
      a.style.cssText = `position:fixed;top:${top}px;right:20px;z-index:99`;
      document.body.append(a);
    }
  });

  await page.click('#secure');
  await world.app.waitForCall(opened('https://example.org/a?b=1'), 'xdg-open of the https link');
  assert.equal(page.url(), world.app.url, 'the page itself did not follow the link');

  const linkCalls = sentTo(sent, '/api/link').length;
  const navigation = page.waitForRequest('http://example.invalid/page');
  await page.click('#plain');
  await navigation;
  assert.equal(sentTo(sent, '/api/link').length, linkCalls,
    'a plain http link is not sent to the program');
  assert.equal(world.app.calls().some((c) => c.args.includes('http://example.invalid/page')), false);
});

// This build has no address of the maker's site (the site's own behaviour is
// tested with the test build, in channel_site.test.js).
test('a build without the maker\'s site shows no link to it, asks nothing and says so in the about box', async (t) => {
  const { page, sent } = await openEditor(world.browser, world.app, { before: (p) => p.clock.install() });
  t.after(() => page.context().close());
  // Well past the moment a build with a site makes its quiet check.
  await page.clock.runFor(60000);
  assert.equal(await page.locator('.sig a').count(), 0, 'the signature links nowhere');
  assert.equal(await page.locator('.sig').isVisible(), true, 'the signature itself stays');
  assert.equal(await page.locator('.sig').textContent(), 'נבנה ע״י Zelvane');

  await page.evaluate(() => Base.showAbout(false));
  assert.equal(await page.locator('#siteBtn').isVisible(), false);
  assert.equal(await page.locator('#updBtn').isVisible(), false);
  assert.equal(await page.locator('#updText').textContent(), 'בגרסה הזאת אין בדיקת עדכונים.');
  assert.equal(await page.locator('#updText').isVisible(), true);
  const about = await page.locator('#about .dlg').textContent();
  assert.ok(!about.includes('בודקת באתר'), 'the privacy note claims no site check');
  assert.ok(about.includes('התוכנה לא פונה לשום אתר'), about);

  // "/gosite" is still answered, and opens nothing; the news endpoint says
  // nothing is new, and the page never asked it on its own.
  const before = world.app.calls().length;
  const go = await page.evaluate(() => fetch('/gosite').then((r) => r.status));
  assert.equal(go, 204);
  const news = await page.evaluate(() => Base.api('/api/news'));
  assert.deepEqual(news, { latest: '', url: '', newer: false, ads: [] });
  assert.equal(sentTo(sent, '/api/news').length, 1, 'the call of this test is the only one');
  assert.deepEqual(world.app.calls().slice(before), [], 'nothing handed to the desktop');
});

test('calls to the program: their form, and the messages their failures carry', async (t) => {
  const { page } = await openEditor(world.browser, world.app);
  t.after(() => page.context().close());
  const call = (path, body, token) => page.evaluate(([p, b, tok]) => {
    const kept = TOKEN;
    if (tok !== null) TOKEN = tok;
    const done = Base.api(p, b === null ? undefined : b)
      .then((value) => ({ value }), (e) => ({ error: e.message }));
    TOKEN = kept;
    return done;
  }, [path, body, token]);

  // [path, body (null for none), token (null for the page's), outcome, method]
  const cases = [
    ['/api/ping', null, null, { value: { ok: true } }, 'GET'],
    ['/api/link', { url: 'http://example.org/' }, null, { error: 'קישור לא תקין' }, 'POST'],
    ['/api/ping', null, 'wrong', { error: 'משהו לא הצליח. נסו שוב.' }, 'GET'],
    ['/api/no-such-call', {}, null, { error: 'משהו לא הצליח. נסו שוב.' }, 'POST'],
  ];
  for (const [path, body, token, outcome, method] of cases) {
    const sent = page.waitForRequest((r) => r.url() === world.app.origin + path);
    assert.deepEqual(await call(path, body, token), outcome, `${path} ${token || ''}`);
    const r = await sent;
    assert.equal(r.method(), method);
    assert.equal(r.headers()['content-type'], 'application/json');
    assert.match(r.headers()['x-token'], token === null ? /^[0-9a-f]{48}$/ : /^wrong$/);
    assert.equal(r.postData(), body === null ? null : JSON.stringify(body));
  }
});

test('a failure reaches the user in one way: the program\'s words, the page\'s own, or the general sentence', async (t) => {
  const { page } = await openEditor(world.browser, world.app);
  t.after(() => page.context().close());
  // [what fails, the words shown]
  const cases = [
    ['Base.api(\'/api/link\', { url: \'http://example.org/\' })', 'קישור לא תקין'],
    ['Base.api(\'/api/no-such-call\', {})', 'משהו לא הצליח. נסו שוב.'],
    ['Promise.reject(\'סמנו לפחות חלק אחד להדפסה.\')', 'סמנו לפחות חלק אחד להדפסה.'],
    ['Promise.reject(new Error(\'x is undefined\'))', 'משהו לא הצליח. נסו שוב.'],
    ['Promise.resolve().then(() => null.x)', 'משהו לא הצליח. נסו שוב.'],
    ['Promise.reject(undefined)', 'משהו לא הצליח. נסו שוב.'],
  ];
  for (const [failing, words] of cases) {
    const shown = await page.evaluate(async (code) => {
      await (0, eval)(code).catch(Base.fail);
      const strip = Base.$('toast');
      return { text: Base.$('toastText').textContent, bad: strip.classList.contains('bad'), hidden: strip.hidden };
    }, failing);
    assert.deepEqual(shown, { text: words, bad: true, hidden: false }, failing);
  }
});

test('the heartbeat calls /alive every 5 seconds, without the page token', async (t) => {
  const { page } = await openEditor(world.browser, world.app, {
    before: (p) => p.clock.install(),
  });
  t.after(() => page.context().close());
  await page.clock.pauseAt(Date.now() + 60000);
  const beats = () => fetchCount(page, '/alive');
  const first = await beats();

  // Any 5-second stretch holds exactly one beat; a minute holds twelve.
  const beat = page.waitForRequest((r) => r.url() === `${world.app.origin}/alive`);
  await page.clock.runFor(5000);
  assert.equal(await beats(), first + 1);
  await page.clock.runFor(60000);
  assert.equal(await beats(), first + 13);

  const r = await beat;
  assert.equal(r.method(), 'GET');
  assert.equal(r.headers()['x-token'], undefined);
  assert.equal((await r.response()).status(), 204);
});

test('once the program has ended, calls fail with the "not answering" message', async (t) => {
  const { page } = await openEditor(world.browser, world.app);
  t.after(() => page.context().close());
  await page.evaluate(() => Base.showAbout(false));
  await world.app.kill();

  const message = await page.evaluate(() => Base.api('/api/ping').then(() => 'answered', (e) => e.message));
  assert.equal(message, 'התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.');
  const posted = await page.evaluate(() => Base.api('/api/save', { id: '' }).then(() => 'answered', (e) => e.message));
  assert.equal(posted, 'התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.');

});
