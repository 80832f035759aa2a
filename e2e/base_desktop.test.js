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

  // The signature footer and the about box's site button name the maker's site.
  const site = await page.getAttribute('.sig a', 'href');
  assert.match(site, /^https:\/\//, 'the build filled in the site address');
  await page.click('.sig a');
  const siteUrl = new URL(site).href;
  await world.app.waitForCall(opened(siteUrl), 'xdg-open of the signature link');
  assert.equal(page.context().pages().length, 1, 'no new window was opened');

  await page.evaluate(() => Base.showAbout(false));
  const before = world.app.calls().filter(opened(site)).length;
  await page.click('#siteBtn');
  await world.app.waitForCall(() => world.app.calls().filter(opened(site)).length > before, 'xdg-open of the site button');

  await page.evaluate(() => Base.close('about'));
  const linkCalls = sentTo(sent, '/api/link').length;
  const navigation = page.waitForRequest('http://example.invalid/page');
  await page.click('#plain');
  await navigation;
  assert.equal(sentTo(sent, '/api/link').length, linkCalls,
    'a plain http link is not sent to the program');
  assert.equal(world.app.calls().some((c) => c.args.includes('http://example.invalid/page')), false);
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

  // The update button reports its own failure in the about box.
  await page.click('#updBtn');
  await page.waitForFunction(() => Base.$('updText').textContent === 'לא הצלחנו לבדוק עכשיו.');
  assert.equal(await page.locator('#updText').isVisible(), true);
});
