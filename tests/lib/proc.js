'use strict';
// Runs the real program as a process in a world of its own, for the
// process-level tests: a temporary HOME with XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_CONFIG_HOME inside it, and a PATH whose first folder holds fake
// browsers and desktop tools. Each fake appends one JSON line
// {name, args} per call to the world's log and exits 0, so what the program
// asks of the desktop can be read back without a real window.
//
// The program's fixed port is shared by every test on the machine: call
// holdFixedPort() before a test that needs it (start() does so itself). The
// lock only orders runs that use this file; on a machine where other
// programs come and go on that port, run the tests in a network namespace
// of their own: unshare -n sh -c 'ip link set lo up && node --test ...'.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const BINARY = process.env.PELORIN_BINARY || path.join(ROOT, 'build', 'test', 'pelorin');
const FIXED_PORT = 47845;
const DATA_FOLDER = 'ZelvaneSurvey';
const POLL_MS = 20;
// The fixed port belongs to a network namespace, so its lock does too: runs
// in namespaces of their own (unshare -n) never wait on each other.
const LOCK_DIR = path.join(os.tmpdir(), `pelorin-fixed-port${netNamespace()}.lock`);

function netNamespace() {
  try {
    return '-' + fs.readlinkSync('/proc/self/ns/net').replace(/\D/g, '');
  } catch (e) {
    return '';
  }
}

// Every browser name the program looks for (so no real browser on the
// machine is found first), and the desktop tools.
const BROWSERS = [
  'microsoft-edge-stable', 'microsoft-edge', 'chromium', 'chromium-browser',
  'google-chrome-stable', 'google-chrome',
];
const TOOLS = ['xdg-open', 'dbus-send', 'zenity', 'kdialog'];

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` (sync or async) until it gives a value other than
// undefined, null or false, and returns that value; throws after `ms`.
async function waitFor(probe, what, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== null && value !== false) return value;
    if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await sleep(POLL_MS);
  }
}

// A fake program: appends {name, args, pid} to `log`; with `lingerMs` it
// then stays alive that long, as a browser window would.
function fakeScript(log, lingerMs = 0) {
  return `#!${process.execPath}
require('fs').appendFileSync(${JSON.stringify(log)}, JSON.stringify({
  name: require('path').basename(process.argv[1]), args: process.argv.slice(2), pid: process.pid,
}) + '\\n');
${lingerMs ? `setTimeout(() => {}, ${Number(lingerMs)});` : ''}
`;
}

function readLog(log) {
  let text = '';
  try {
    text = fs.readFileSync(log, 'utf8');
  } catch (e) {
    return [];
  }
  // A fake may be writing its line as we read: only whole lines count.
  const lines = text.split('\n');
  lines.pop();
  return lines.filter(Boolean).map((line) => JSON.parse(line));
}

// A fresh world. `fakes` names the fake programs to place (all by default);
// `env` adds or overrides variables of the program's environment.
function makeWorld({ fakes = [...BROWSERS, ...TOOLS], env = {} } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-proc-'));
  const dirs = {
    home: path.join(root, 'home'),
    data: path.join(root, 'home', 'data'),
    cache: path.join(root, 'home', 'cache'),
    config: path.join(root, 'home', 'config'),
    bin: path.join(root, 'bin'),
    tmp: path.join(root, 'tmp'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
  const log = path.join(root, 'desktop.log');
  const world = {
    root,
    ...dirs,
    log,
    dataDir: path.join(dirs.data, DATA_FOLDER),
    localDir: path.join(dirs.cache, DATA_FOLDER),
    env: {
      HOME: dirs.home,
      XDG_DATA_HOME: dirs.data,
      XDG_CACHE_HOME: dirs.cache,
      XDG_CONFIG_HOME: dirs.config,
      PATH: `${dirs.bin}:${process.env.PATH || '/usr/bin:/bin'}`,
      TMPDIR: dirs.tmp,
      LANG: 'C.UTF-8',
      ...env,
    },
    // `lingerMs`: the fake stays alive that long after logging its call.
    addFake(name, { lingerMs = 0 } = {}) {
      fs.writeFileSync(path.join(dirs.bin, name), fakeScript(log, lingerMs), { mode: 0o755 });
    },
    removeFake(name) {
      fs.rmSync(path.join(dirs.bin, name), { force: true });
    },
    // Every call of a fake so far, oldest first.
    calls: () => readLog(log),
    waitForCall(match, what = 'a desktop call', ms = 10000) {
      return waitFor(() => readLog(log).find(match), what, ms);
    },
    // The calls that opened an app window, as {name, args, url, port}.
    windows: () => readLog(log).flatMap((c) => {
      const app = c.args.find((a) => a.startsWith('--app='));
      if (!app) return [];
      const url = app.slice('--app='.length);
      const m = /^http:\/\/127\.0\.0\.1:(\d+)\//.exec(url);
      return [{ ...c, url, port: m ? Number(m[1]) : null }];
    }),
    waitForWindows(count, ms = 10000) {
      return waitFor(() => {
        const w = world.windows();
        return w.length >= count && w;
      }, `${count} app window(s)`, ms);
    },
    // Ends every fake that may still be running, then removes the world.
    cleanup() {
      for (const c of readLog(log)) {
        try {
          process.kill(c.pid, 'SIGKILL');
        } catch (e) {
          // Already gone.
        }
      }
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
  for (const name of fakes) world.addFake(name);
  return world;
}

// The exact arguments the program gives the browser for an app window.
function appWindowArgs(world, url, width, height, profile = 'window') {
  const args = [
    `--app=${url}`,
    `--user-data-dir=${path.join(world.localDir, profile)}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-features=Translate',
    '--autoplay-policy=no-user-gesture-required',
    `--window-size=${width},${height}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

// ---- the fixed port ----------------------------------------------------

// The inodes of TCP sockets listening on `port` on any IPv4 or IPv6 address.
function listeningInodes(port) {
  const hexPort = ':' + port.toString(16).toUpperCase().padStart(4, '0');
  const inodes = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try {
      text = fs.readFileSync(table, 'utf8');
    } catch (e) {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length > 9 && f[1].endsWith(hexPort) && f[3] === '0A') inodes.push(f[9]);
    }
  }
  return inodes;
}

function portFree(port) {
  return listeningInodes(port).length === 0;
}

// Whether process `pid` itself listens on `port`.
function ownsPort(pid, port) {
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

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === 'EPERM';
  }
}

let holdingLock = false;

// Takes the machine-wide lock of the fixed port for the rest of this test
// process (released when it exits), and the first time waits until nothing
// listens there (another run's program ends by itself within 50 s of its
// last page). From then on the tests of this process own the port and must
// end what they start on it before their next test.
async function holdFixedPort(ms = 240000) {
  if (holdingLock) return;
  await waitFor(() => {
    try {
      fs.mkdirSync(LOCK_DIR);
      fs.writeFileSync(path.join(LOCK_DIR, 'pid'), String(process.pid));
      return true;
    } catch (e) {
      if (e.code !== 'EEXIST') throw e;
    }
    let owner = 0;
    try {
      owner = Number(fs.readFileSync(path.join(LOCK_DIR, 'pid'), 'utf8'));
    } catch (e) {
      // Just made by its owner, who has not written the pid yet.
      return false;
    }
    if (owner && !processAlive(owner)) fs.rmSync(LOCK_DIR, { recursive: true, force: true });
    return false;
  }, 'the lock of the fixed port', ms);
  holdingLock = true;
  process.on('exit', () => {
    try {
      if (Number(fs.readFileSync(path.join(LOCK_DIR, 'pid'), 'utf8')) === process.pid) {
        fs.rmSync(LOCK_DIR, { recursive: true, force: true });
      }
    } catch (e) {
      // Already gone.
    }
  });
  await waitFor(() => portFree(FIXED_PORT), `port ${FIXED_PORT} to be free`, ms);
}

// ---- the program ---------------------------------------------------------

// Starts the program in `world`, with `args` on its command line. The result
// can wait for its exit and kill it; its standard error is collected.
async function start(world, { env = {}, binary = BINARY, holdPort = true, args = [] } = {}) {
  if (!fs.existsSync(binary)) throw new Error(`no program at ${binary}; set PELORIN_BINARY`);
  if (holdPort) await holdFixedPort();
  const startedAt = Date.now();
  const child = spawn(binary, args, {
    env: { ...world.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => {
    stdout += d;
  });
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  let exit = null;
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      exit = { code, signal, at: Date.now() };
      resolve(exit);
    });
  });
  return {
    child,
    pid: child.pid,
    startedAt,
    exited,
    exit: () => exit,
    alive: () => exit === null,
    stdout: () => stdout,
    stderr: () => stderr,
    // {code, signal, at}; throws when the program is still running after `ms`.
    async waitForExit(ms = 10000) {
      return waitFor(() => exit, `the program to end; stderr: ${stderr}`, ms);
    },
    ownsPort: (port) => ownsPort(child.pid, port),
    async kill() {
      if (exit === null) child.kill('SIGKILL');
      await exited;
    },
  };
}

// ---- HTTP ----------------------------------------------------------------

// One request on a connection of its own. `host` is the Host header
// (default "127.0.0.1:" + port; null sends none); `body` a string or Buffer.
// Resolves {status, headers, body} with the body as text; rejects on a
// connection failure or after `timeout` ms.
function request({
  port, path: target = '/', method = 'GET', host, headers = {}, body, timeout = 10000,
}) {
  return new Promise((resolve, reject) => {
    const req = http.request({
      host: '127.0.0.1',
      port,
      path: target,
      method,
      agent: false,
      setHost: false,
      headers: {
        ...(host === null ? {} : { Host: host === undefined ? `127.0.0.1:${port}` : host }),
        ...headers,
      },
      timeout,
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({
        status: res.statusCode,
        headers: res.headers,
        body: Buffer.concat(chunks).toString('utf8'),
      }));
      res.on('error', reject);
    });
    req.on('timeout', () => req.destroy(new Error(`no reply within ${timeout} ms`)));
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// Waits until something answers HTTP on `port`; returns that reply.
function waitForPort(port, ms = 10000, options = {}) {
  return waitFor(() => request({ port, timeout: 2000, ...options }).catch(() => null),
    `an answer on port ${port}`, ms);
}

// The page token in the editor page served at `port`, or '' when none.
async function pageToken(port) {
  const page = await request({ port });
  const m = /var TOKEN = "([0-9a-f]+)"/.exec(page.body);
  return m ? m[1] : '';
}

// Starts the program in `world` for test `t`, which ends it and removes the
// world when it ends, and waits until it serves on the fixed port.
async function startFor(t, world, options = {}) {
  const app = await start(world, options);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  await waitForPort(FIXED_PORT);
  return app;
}

module.exports = {
  BINARY,
  startFor,
  FIXED_PORT,
  DATA_FOLDER,
  BROWSERS,
  TOOLS,
  sleep,
  waitFor,
  makeWorld,
  appWindowArgs,
  readLog,
  listeningInodes,
  portFree,
  ownsPort,
  holdFixedPort,
  start,
  http: request,
  waitForPort,
  pageToken,
};
