'use strict';
// Starts the real program for a browser test, in a world of its own (the
// process tests' harness: a temporary home and XDG folders, and a PATH
// whose first folder holds fake browsers and desktop tools that log their
// arguments), so the program's own window opening and the addresses it
// hands to the desktop are read back instead of reaching a real browser.
// Then drives the real Chromium through playwright-core.

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const proc = require('../../tests/lib/proc');

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run',
  '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost, EXCLUDE 127.0.0.1',
];
const START_DEADLINE_MS = 15000;
const BINARY = process.env.PELORIN_BINARY ||
  path.join(__dirname, '..', '..', 'build', 'release', 'pelorin');

// Starts the program. `files` maps names inside the data folder to their
// contents, written before the start (e.g. {'prefs.json': '{"accepted":true}'}).
// `binary` is another build of the program; `env` adds to its environment;
// `args` is its command line.
// The fixed port's lock is taken for the rest of this test file, so browser
// and process tests on one machine never hand windows to each other.
async function startApp({ files = {}, binary = BINARY, env = {}, args = [] } = {}) {
  const world = proc.makeWorld({ env });
  for (const [name, text] of Object.entries(files)) {
    const file = path.join(world.dataDir, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
  }
  const run = await proc.start(world, { binary, args });
  // The window opener runs after the listener is up; the port must be this
  // process's own, not that of an instance it handed the window to.
  const at = await proc.waitFor(() => {
    if (!run.alive()) return { gone: true };
    const w = world.windows().find((x) => x.port && /^http:\/\/127\.0\.0\.1:\d+\/$/.test(x.url));
    return w && run.ownsPort(w.port) && w;
  }, 'the program to open its window', START_DEADLINE_MS).catch(async (e) => {
    await run.kill();
    throw new Error(`${e.message}; stderr: ${run.stderr()}`);
  });
  if (at.gone) {
    throw new Error(`the program ended at start (${JSON.stringify(run.exit())}): ${run.stderr()}`);
  }
  return {
    url: at.url,
    origin: at.url.replace(/\/$/, ''),
    port: at.port,
    pid: run.pid,
    dirs: world,
    dataDir: world.dataDir,
    // Every call of a fake tool so far, oldest first.
    calls: world.calls,
    waitForCall: (match, what, ms) => world.waitForCall(match, what, ms),
    readPrefs: () => {
      try {
        return JSON.parse(fs.readFileSync(path.join(world.dataDir, 'prefs.json'), 'utf8'));
      } catch (e) {
        return null;
      }
    },
    alive: run.alive,
    stderr: run.stderr,
    // Ends the program at once (as the idle exit would) and waits for it.
    kill: () => run.kill(),
    async stop() {
      await run.kill();
      world.cleanup();
    },
  };
}

async function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
}

// Every request the page sends from now on, oldest first, as { path, body }
// with the body parsed as JSON where it is JSON. Pages loaded afterwards also
// count their own fetch calls by path the moment they make them (fetchCount):
// a test that holds the page's clock reads that before the network has seen
// the request.
async function recordRequests(page) {
  const sent = [];
  await page.addInitScript(() => {
    const fetch = window.fetch;
    const counts = {};
    window.fetchCounts = counts;
    window.fetch = function (url) {
      const at = new URL(String(url), location.href).pathname;
      counts[at] = (counts[at] || 0) + 1;
      return fetch.apply(this, arguments);
    };
  });
  page.on('request', (r) => {
    let body = null;
    try {
      body = r.postData() ? JSON.parse(r.postData()) : null;
    } catch (e) {
      body = r.postData();
    }
    sent.push({ path: new URL(r.url()).pathname, body });
  });
  return sent;
}

// How many fetch calls to `urlPath` the page has made so far.
const fetchCount = (page, urlPath) => page.evaluate((at) => window.fetchCounts[at] || 0, urlPath);

// The recorded requests to `urlPath` so far.
const sentTo = (sent, urlPath) => sent.filter((s) => s.path === urlPath);

// Waits for the n-th request (1-based) to `urlPath` and gives it.
function nthSent(sent, urlPath, n = 1) {
  return proc.waitFor(() => sentTo(sent, urlPath)[n - 1], `request ${n} to ${urlPath}`);
}

// A new page at the program's address, 1400 x 900 like the editor window.
// `before(page)` runs before the page loads (e.g. to install the clock).
// `sent` records the page's requests (recordRequests).
async function openPage(browser, app, { before } = {}) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const sent = await recordRequests(page);
  if (before) await before(page);
  await page.goto(app.url);
  return { context, page, sent };
}

// openPage, and makes sure the page has started its base script (the editor
// page does so while it loads; a page that did not is started here, so the
// base tests do not depend on the editor's own scripts).
async function openEditor(browser, app, options = {}) {
  const opened = await openPage(browser, app, options);
  if (!sentTo(opened.sent, '/api/state').length) {
    await opened.page.evaluate(() => {
      Base.start('');
    });
  }
  return opened;
}

// One program and one Chromium for the tests of a file: started before the
// file's first test and stopped after its last. `world.app` and
// `world.browser` are set once the tests run.
function useApp(test, options) {
  const world = {};
  test.before(async () => {
    world.app = await startApp(options);
    world.browser = await launchBrowser();
  });
  test.after(async () => {
    if (world.browser) await world.browser.close();
    if (world.app) await world.app.stop();
  });
  return world;
}

module.exports = {
  startApp, launchBrowser, useApp, openPage, openEditor, recordRequests, sentTo, nthSent, fetchCount,
  waitFor: proc.waitFor, BINARY, CHROMIUM_ARGS,
};
