'use strict';
// Jobs: the editor's play button, "/api/play" and "/api/print" with the
// windows they open, and the job pages with their Hebrew 404.
const test = require('node:test');
const assert = require('node:assert/strict');
const E = require('./lib/editor');
const { api, playJob, openGame, readScreen, holdClock } = require('./lib/game');
const { game, round, TWO_TEAMS } = require('./lib/games');

const NO_JOB = 'החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.';
const BAD_BODY = 'המידע שנשלח לא תקין';

const world = E.useEditorApp(test);

test('the editor\'s play button opens a 1280 x 800 window on the game', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  const before = world.app.dirs.windows().length;
  await page.click('#playBtn');
  const w = await E.waitFor(() => world.app.dirs.windows()[before], 'the play window');
  assert.match(w.url, new RegExp(`^${world.app.origin}/play\\?job=[0-9a-f]{20}$`));
  assert.ok(w.args.includes('--window-size=1280,800'), w.args.join(' '));

  const opened = await openGame(world, null, { url: w.url });
  t.after(() => opened.context.close());
  assert.equal((await readScreen(opened.page)).heading, 'Pelorin: חנוכה');
  await opened.page.keyboard.press('Enter');
  assert.equal((await readScreen(opened.page)).question, 'מה אוכלים בחנוכה?');
  assert.deepEqual(opened.errors, []);
});

test('print jobs open the kit window; bodies that cannot be read open nothing', async () => {
  const windows = () => world.app.dirs.windows().length;
  const kit = async (body) => {
    const before = windows();
    const reply = await api(world.app, '/api/print', body);
    assert.equal(reply.status, 200);
    const w = await E.waitFor(() => world.app.dirs.windows()[before], 'the print window');
    assert.match(w.url, new RegExp(`^${world.app.origin}/kit\\?auto=1&job=[0-9a-f]{20}$`));
    assert.ok(w.args.includes('--window-size=1000,800'));
    return (await fetch(w.url)).text();
  };
  // The kit page hands the game and the part list to Core.kitParts.
  const withParts = await kit({ data: { title: 'x</script>' }, parts: ['host', 'score'] });
  assert.match(withParts, /Core\.kitParts\(Core\.unpack\(\{"title":"x\\u003c\/script>"\}\), \["host","score"\]\)/);
  assert.match(await kit({ data: TWO_TEAMS }), /Core\.kitParts\(Core\.unpack\(\{.*\}\), null\)/, 'no parts: null');

  const before = windows();
  const bad = [
    ['/api/play', 'not json'],
    ['/api/print', 'not json'],
    ['/api/print', { data: {}, parts: 'host' }],
    ['/api/print', { data: {}, parts: ['host', 3] }],
  ];
  for (const [path, body] of bad) {
    const reply = await api(world.app, path, body);
    assert.deepEqual([reply.status, reply.body], [400, { error: BAD_BODY }], `${path} ${JSON.stringify(body)}`);
  }
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(windows(), before, 'no window opened');
});

test('job pages: unknown jobs get the Hebrew 404; a known one loads again', async () => {
  for (const query of ['', '?job=', '?job=00000000000000000000', '?job=../../etc', '?other=1']) {
    for (const page of ['/play', '/kit']) {
      const r = await fetch(world.app.origin + page + query);
      assert.equal(r.status, 404, page + query);
      assert.equal((await r.text()).trim(), NO_JOB);
    }
  }
  const g = game({ title: 'סימנים __TOKEN__ </script><!--', rounds: [round('שאלה </script>?', [['א', 2], ['ב', 1]])] });
  const { url } = await playJob(world.app, g);
  const first = await (await fetch(url)).text();
  const again = await fetch(url);
  assert.equal(again.status, 200);
  assert.equal(await again.text(), first, 'the same page on reload');
  assert.equal(again.headers.get('cache-control'), 'no-store');
  // The page token only where the room's calls take it from, once.
  const token = world.app.token;
  assert.ok(token && first.split(token).length === 2, 'the page token once');
  assert.ok(first.includes(`var ROOM = {"token":"${token}","job":"`), 'and there in ROOM');
});

test('a game with placeholder words and script ends is shown as typed', async (t) => {
  const g = game({ title: 'סימנים __TOKEN__ </script><!--', rounds: [round('שאלה </script>?', [['א', 2], ['ב', 1]])] });
  const { page, context, errors } = await openGame(world, g);
  t.after(() => context.close());
  assert.equal((await readScreen(page)).heading, 'סימנים __TOKEN__ </script><!--');
  await page.keyboard.press('Enter');
  assert.equal((await readScreen(page)).question, 'שאלה </script>?');
  assert.deepEqual(errors, []);
});

test('inside the program: the heartbeat every 5 seconds, and a signature without a link in a build without the maker\'s site', async (t) => {
  const { page, context } = await openGame(world, TWO_TEAMS, { before: (p) => p.clock.install() });
  t.after(() => context.close());
  const asked = [];
  page.on('request', (r) => asked.push(new URL(r.url()).pathname));
  await holdClock(page.clock, page);
  await page.clock.runFor(5000);
  await E.waitFor(() => asked.includes('/alive'), 'a heartbeat');
  await page.clock.runFor(10000);
  await E.waitFor(() => asked.filter((p) => p === '/alive').length >= 3, 'three heartbeats');

  assert.equal(await page.locator('.sig a').count(), 0);
  await page.click('.sig');
  assert.ok(page.url().includes('/play?job='), 'the game page stays');
  assert.equal(asked.includes('/gosite'), false);
});
