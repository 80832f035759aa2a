'use strict';
// What the game page's browser tests share: a game handed to the program
// through "/api/play" exactly as the editor hands it, the play window's
// address read back from the fake browser, and a Playwright page on it.

const { load } = require('../../tests/lib/core');
const { waitFor } = require('./app');

const { Core } = load();

// The page token, read from the editor page as the editor carries it.
async function tokenOf(app) {
  const html = await (await fetch(app.url)).text();
  const m = /TOKEN = "([0-9a-f]{48})"/.exec(html);
  if (!m) throw new Error('no page token in the editor page');
  return m[1];
}

async function api(app, path, body) {
  const token = app.token || (app.token = await tokenOf(app));
  const r = await fetch(app.origin + path, {
    method: 'POST',
    headers: { 'X-Token': token, 'Content-Type': 'application/json' },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: r.status, body: await r.json().catch(() => null) };
}

// The packed game, as the editor's play and export buttons send it.
function packed(game) {
  return JSON.parse(JSON.stringify(Core.pack(Core.normalize(game))));
}

// Posts the game to "/api/play" and gives the address of the window the
// program opened for it, with the window's size.
async function playJob(app, game) {
  const before = app.dirs.windows().length;
  const reply = await api(app, '/api/play', { data: packed(game) });
  if (reply.status !== 200) throw new Error(`/api/play: ${reply.status} ${JSON.stringify(reply.body)}`);
  const w = await waitFor(() => app.dirs.windows()[before], 'the play window');
  const size = /--window-size=(\d+),(\d+)/.exec(w.args.join(' '));
  return { url: w.url, width: Number(size[1]), height: Number(size[2]) };
}

// A page of its own context on the game of `game` (or on `url`). `before`
// runs before the page loads (the clock, storage).
async function openGame(world, game, { viewport = { width: 1280, height: 800 }, before, url } = {}) {
  const at = url || (await playJob(world.app, game)).url;
  const context = await world.browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (before) await before(page);
  await page.goto(at);
  await page.waitForSelector('#screen > *');
  return { context, page, url: at, errors };
}

// Stops the page clock where it stands, so that delayed steps wait for
// runFor. Pausing cannot go back in time, and a loaded machine may have
// passed the moment asked for by the time it is reached: then again.
async function holdClock(clock, page) {
  for (let tries = 0; tries < 5; tries++) {
    const now = await page.evaluate(() => Date.now());
    try {
      await clock.pauseAt(now + 200);
      return;
    } catch (e) {
      if (!/past/.test(e.message)) throw e;
    }
  }
  throw new Error('the page clock could not be stopped');
}

// What the screen shows, read the way a player in the room reads it.
function readScreen(page) {
  return page.evaluate(() => {
    const text = (sel) => {
      const el = document.querySelector(sel);
      return el ? el.textContent.trim() : null;
    };
    const all = (sel) => [...document.querySelectorAll(sel)];
    return {
      scores: all('#teams .sc').map((e) => Number(e.textContent)),
      active: all('#teams .chip').findIndex((c) => c.classList.contains('on')),
      round: text('.rhead .rn'),
      bank: text('#bankN') === null ? null : Number(text('#bankN')),
      double: !!document.querySelector('.dbl'),
      question: text('.q'),
      slots: all('.brd .slot').map((s) => {
        if (s.classList.contains('empty')) return 'empty';
        if (!s.classList.contains('open')) return 'hidden';
        const shown = `${s.querySelector('.at').textContent} ${s.querySelector('.pts').textContent}`;
        return s.classList.contains('missed') ? `missed ${shown}` : shown;
      }),
      strikes: all('.strike.lit').length,
      turn: text('.turns button[aria-pressed="true"]'),
      steal: text('.steal'),
      stealButtons: all('[data-steal]').map((b) => b.textContent.trim()),
      award: text('.award'),
      buttons: all('#screen button:not(.slot)').map((b) => b.textContent.trim()),
      heading: text('#screen h2'),
    };
  });
}

// Clicks the button of the screen whose text starts with `label`.
async function press(page, label) {
  await page.locator('#screen button:not(.slot)', { hasText: label }).first().click();
}

// A game page of `world` with its clock stopped, so delayed steps wait for
// runFor; the page's context closes when test `t` ends.
async function heldGame(world, t, g, options = {}) {
  const opened = await openGame(world, g, { ...options, before: (p) => p.clock.install() });
  t.after(() => opened.context.close());
  await holdClock(opened.page.clock, opened.page);
  return opened;
}

module.exports = { api, packed, playJob, openGame, heldGame, readScreen, press, tokenOf, holdClock };
