'use strict';
// "/api/news" and "/api/adseen" of the real program against a real HTTPS
// stand-in for the maker's site (tests/lib/site.js), at the address the
// test build asks.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const proc = require('./lib/proc.js');
const { startBuiltSite, VERSION_PATH, ADS_PATH } = require('./lib/site.js');

const PORT = proc.FIXED_PORT;
const SLOW_SITE_SECONDS = 9;  // past the program's 8-second deadline

async function startProgram(world) {
  const app = await proc.start(world);
  await world.waitForWindows(1 + world.windows().length);
  return { app, token: await proc.pageToken(PORT) };
}

function api(token, target, body) {
  return proc.http({
    port: PORT,
    path: target,
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'X-Token': token },
    body: body === undefined ? undefined : JSON.stringify(body),
    timeout: 30000,
  });
}

async function news(token) {
  const reply = await api(token, '/api/news');
  assert.equal(reply.status, 200, reply.body);
  return JSON.parse(reply.body);
}

const siteAsked = (site, target) => site.requests().filter((r) => r.path === target).length;

// Holds the fixed port first: the site's port is reserved by the same lock.
async function setUp(t, routes) {
  await proc.holdFixedPort();
  const site = await startBuiltSite(proc.BINARY, { routes });
  const world = proc.makeWorld({ env: site.env });
  t.after(async () => {
    await site.stop();
    world.cleanup();
  });
  return { site, world };
}

test('a dismissed announcement is stored and stays away, after a restart too; an id of 80 bytes is not stored', async (t) => {
  const long = 'x'.repeat(80);
  const longest = 'y'.repeat(79);
  const { site, world } = await setUp(t, {
    [VERSION_PATH]: { json: { version: '1.2.0', url: 'https://dl.example/p', notes: 'חדש' } },
    [ADS_PATH]: {
      json: {
        ads: [{ id: 'a1', text: 'one' }, { id: 1000000, text: 'million' }, { id: 7, text: 'seven' },
          { id: long, text: 'long' }, { id: longest, text: 'longest' }],
      },
    },
  });
  let { app, token } = await startProgram(world);
  t.after(() => app.kill());

  const first = await news(token);
  assert.deepEqual({ ...first, ads: first.ads.map((a) => a.id) }, {
    latest: '1.2.0', url: 'https://dl.example/p', notes: 'חדש', newer: true,
    ads: ['a1', '1e+06', '7', long, longest],
  });
  for (const id of ['1e+06', long, longest]) {
    const seen = await api(token, '/api/adseen', { id });
    assert.deepEqual([seen.status, seen.body], [200, '{"ok":true}\n'], id);
  }
  const prefs = JSON.parse(fs.readFileSync(path.join(world.dataDir, 'prefs.json'), 'utf8'));
  assert.deepEqual(prefs, { accepted: false, seen: { '1e+06': true, [longest]: true } });

  const later = await news(token);
  assert.deepEqual(later.ads.map((a) => a.id), ['a1', '7', long]);
  assert.equal(siteAsked(site, VERSION_PATH), 1, 'the second call was answered from the cache');

  await app.kill();
  ({ app, token } = await startProgram(world));
  const restarted = await news(token);
  assert.deepEqual(restarted.ads.map((a) => a.id), ['a1', '7', long]);
  assert.equal(siteAsked(site, VERSION_PATH), 2, 'a new run asks the site afresh');

  const wrong = await api(token, '/api/adseen', { id: 7 });
  assert.deepEqual([wrong.status, JSON.parse(wrong.body)], [400, { error: 'המידע שנשלח לא תקין' }]);
});

test('a slow site holds up only the callers of /api/news', async (t) => {
  const { site, world } = await setUp(t, {
    [VERSION_PATH]: { delay: SLOW_SITE_SECONDS, json: { version: '9.0.0' } },
    [ADS_PATH]: { json: { id: 'slow', text: 'still shown' } },
  });
  const { app, token } = await startProgram(world);
  t.after(() => app.kill());

  let settled = 0;
  const waiting = [api(token, '/api/news'), null];
  waiting[0].then(() => settled++, () => settled++);
  await proc.waitFor(() => siteAsked(site, VERSION_PATH) === 1, 'the fetch to begin');
  // A second caller comes during the fetch: it waits for that fetch.
  waiting[1] = api(token, '/api/news');
  waiting[1].then(() => settled++, () => settled++);

  for (const [target, body] of [['/api/state'], ['/api/ping'], ['/api/saved'],
    ['/api/draft', { id: '', data: { kind: 'survey' } }], ['/api/adseen', { id: 'other' }]]) {
    const reply = await api(token, target, body);
    assert.equal(reply.status, 200, `${target}: ${reply.body}`);
  }
  assert.equal((await proc.http({ port: PORT, path: '/alive' })).status, 204);
  assert.equal((await proc.http({ port: PORT })).status, 200, 'the editor page');
  assert.equal(settled, 0, 'every other endpoint answered while the fetch was waiting');

  const replies = await Promise.all(waiting);
  for (const reply of replies) {
    assert.equal(reply.status, 200);
    assert.deepEqual(JSON.parse(reply.body), {
      latest: '', url: '', newer: false, ads: [{ id: 'slow', text: 'still shown' }], error: true,
    });
  }
  assert.equal(siteAsked(site, VERSION_PATH), 1, 'one fetch served both callers');
  assert.equal(siteAsked(site, ADS_PATH), 1);
});
