'use strict';
// Starts the real program for a browser test, in a world of its own: a
// temporary home and XDG folders, and a PATH whose first folder holds fake
// browsers and desktop tools. Each fake appends {name, args} as one JSON
// line to a log, so the program's own window opening and the addresses it
// hands to the desktop can be read back instead of reaching a real browser.
// Then drives the real Chromium through playwright-core.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..');
const BINARY = process.env.PELORIN_BINARY || path.join(ROOT, 'build', 'release', 'pelorin');
const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run',
  '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost, EXCLUDE 127.0.0.1',
];
const DATA_FOLDER = 'ZelvaneSurvey';
const FIXED_PORT = 47845;
const START_DEADLINE_MS = 15000;
const HANDOVER_WAIT_MS = 180000;
const POLL_MS = 25;

// Every name the program may look for when it opens an app window, so no
// real browser on the machine is ever found first.
const FAKE_TOOLS = [
  'microsoft-edge-stable', 'microsoft-edge', 'chromium', 'chromium-browser',
  'google-chrome-stable', 'google-chrome', 'xdg-open', 'dbus-send', 'zenity', 'kdialog',
];

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until it returns a value other than undefined/false/null.
async function waitFor(probe, what, deadlineMs = 10000) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false && value !== null) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(POLL_MS);
  }
}

function writeFakeTools(dir, log) {
  fs.mkdirSync(dir, { recursive: true });
  const body = `#!${process.execPath}
require('fs').appendFileSync(${JSON.stringify(log)},
  JSON.stringify({ name: require('path').basename(process.argv[1]), args: process.argv.slice(2) }) + '\\n');
`;
  for (const name of FAKE_TOOLS) {
    fs.writeFileSync(path.join(dir, name), body, { mode: 0o755 });
  }
}

function readLog(log) {
  let text = '';
  try {
    text = fs.readFileSync(log, 'utf8');
  } catch (e) {
    return [];
  }
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// The inodes of the TCP sockets listening on `port` (IPv4, 127.0.0.1 or any).
function listeningInodes(port) {
  const hexPort = port.toString(16).toUpperCase().padStart(4, '0');
  let table = '';
  try {
    table = fs.readFileSync('/proc/net/tcp', 'utf8');
  } catch (e) {
    return [];
  }
  return table.split('\n').slice(1).map((l) => l.trim().split(/\s+/))
    .filter((f) => f.length > 9 && f[1].endsWith(':' + hexPort) && f[3] === '0A')
    .map((f) => f[9]);
}

// Whether process `pid` owns a listening socket on `port`: tells our own
// program apart from another instance that it handed the window over to.
function ownsListener(pid, port) {
  const inodes = new Set(listeningInodes(port).map((i) => `socket:[${i}]`));
  if (!inodes.size) return false;
  let fds = [];
  try {
    fds = fs.readdirSync(`/proc/${pid}/fd`);
  } catch (e) {
    return false;
  }
  return fds.some((fd) => {
    try {
      return inodes.has(fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
    } catch (e) {
      return false;
    }
  });
}

function appAddressIn(calls) {
  for (const c of calls) {
    for (const a of c.args) {
      const m = /^--app=(http:\/\/127\.0\.0\.1:(\d+)\/)$/.exec(a);
      if (m) return { url: m[1], port: Number(m[2]) };
    }
  }
  return null;
}

function launchOnce(env, log) {
  const child = spawn(BINARY, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let exit = null;
  exited.then((e) => {
    exit = e;
  });
  return { child, exited, stderr: () => stderr, exit: () => exit, log };
}

// Starts the program. `files` maps names inside the data folder to their
// contents, written before the start (e.g. {'prefs.json': '{"accepted":true}'}).
async function startApp({ files = {} } = {}) {
  if (!fs.existsSync(BINARY)) throw new Error(`no program at ${BINARY}; set PELORIN_BINARY`);
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-e2e-'));
  const dirs = {
    root,
    home: path.join(root, 'home'),
    data: path.join(root, 'data'),
    cache: path.join(root, 'cache'),
    config: path.join(root, 'config'),
    bin: path.join(root, 'bin'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
  const log = path.join(root, 'desktop.log');
  writeFakeTools(dirs.bin, log);
  const dataDir = path.join(dirs.data, DATA_FOLDER);
  for (const [name, text] of Object.entries(files)) {
    const file = path.join(dataDir, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
  }
  const env = {
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_CONFIG_HOME: dirs.config,
    PATH: `${dirs.bin}:${process.env.PATH || '/usr/bin:/bin'}`,
    TMPDIR: root,
    LANG: 'C.UTF-8',
  };

  // A same-version instance already on the fixed port (another test run on
  // this machine) takes our window and we end at once; wait for it to go
  // and try again.
  const end = Date.now() + HANDOVER_WAIT_MS;
  for (;;) {
    fs.rmSync(log, { force: true });
    const run = launchOnce(env, log);
    const found = await waitFor(() => {
      if (run.exit()) return { gone: true };
      const at = appAddressIn(readLog(log));
      if (at && ownsListener(run.child.pid, at.port)) return at;
      return null;
    }, 'the program to open its window', START_DEADLINE_MS).catch((e) => {
      run.child.kill('SIGKILL');
      throw new Error(`${e.message}; stderr: ${run.stderr()}`);
    });
    if (!found.gone) return makeApp(run, found, dirs, dataDir, log);
    await run.exited;
    // A hand-over starts the window and ends at once, so the fake browser
    // may log it only after the program is gone.
    const handedOver = run.exit().code === 0 &&
      (await waitFor(() => appAddressIn(readLog(log)), 'a handed-over window', 5000).catch(() => null));
    if (!handedOver || Date.now() > end) {
      throw new Error(`the program ended at start (${JSON.stringify(run.exit())}): ${run.stderr()}`);
    }
    await waitFor(() => listeningInodes(FIXED_PORT).length === 0,
      `another instance to leave port ${FIXED_PORT}`, Math.max(0, end - Date.now()));
  }
}

function makeApp(run, at, dirs, dataDir, log) {
  return {
    url: at.url,
    origin: at.url.replace(/\/$/, ''),
    port: at.port,
    pid: run.child.pid,
    dirs,
    dataDir,
    // Every call of a fake tool so far, oldest first.
    calls: () => readLog(log),
    waitForCall: (match, what = 'a desktop call', ms) =>
      waitFor(() => readLog(log).find(match), what, ms),
    readPrefs: () => {
      try {
        return JSON.parse(fs.readFileSync(path.join(dataDir, 'prefs.json'), 'utf8'));
      } catch (e) {
        return null;
      }
    },
    alive: () => run.exit() === null,
    stderr: run.stderr,
    // Ends the program at once (as the idle exit would) and waits for it.
    async kill() {
      if (run.exit() === null) run.child.kill('SIGKILL');
      await run.exited;
    },
    async stop() {
      await this.kill();
      fs.rmSync(dirs.root, { recursive: true, force: true });
    },
  };
}

async function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
}

// A new page at the program's address, 1400 x 900 like the editor window.
// `before(page)` runs before the page loads (e.g. to install the clock).
async function openPage(browser, app, { before } = {}) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  if (before) await before(page);
  await page.goto(app.url);
  return { context, page, requests };
}

// openPage, and makes sure the page has started its base script (the editor
// page does so while it loads; a page that did not is started here, so the
// base tests do not depend on the editor's own scripts).
async function openEditor(browser, app, options = {}) {
  const opened = await openPage(browser, app, options);
  if (!opened.requests.some((u) => u.endsWith('/api/state'))) {
    await opened.page.evaluate(() => {
      Base.start('');
    });
  }
  return opened;
}

module.exports = { startApp, launchBrowser, openPage, openEditor, waitFor, BINARY, CHROMIUM_ARGS };
