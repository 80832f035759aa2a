'use strict';
// The maker's site for process and browser tests: tests/site/site_server.py,
// a real HTTPS server on 127.0.0.1 with certificate authorities made by
// openssl when it starts. The program trusts it through SSL_CERT_FILE
// (`site.env`).
//
// The program asks the site named at build time; the test build names
// https://127.0.0.1:PORT/ and writes that address to "site-url" beside the
// binary, so `startBuiltSite` serves on the port the binary will call. That
// port is fixed like the program's own, so it is used only while the
// fixed-port lock is held (see proc.holdFixedPort).

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const proc = require('./proc');

const SERVER = path.join(__dirname, '..', 'site', 'site_server.py');
const START_DEADLINE_MS = 30000;
const VERSION_PATH = '/apps/pelorin/version.json';
const ADS_PATH = '/apps/pelorin/ads.json';

// The site address the binary was built with.
function builtSiteUrl(binary) {
  const file = path.join(path.dirname(binary), 'site-url');
  let url = '';
  try {
    url = fs.readFileSync(file, 'utf8').trim();
  } catch (e) {
    throw new Error(`no ${file}: build the program with CMake first`);
  }
  if (!/^https:\/\/127\.0\.0\.1:\d+\/$/.test(url)) {
    throw new Error(`${binary} asks ${url}; these tests need a build whose site is local ` +
      '(make build-test builds one)');
  }
  return url;
}

// Starts the site on `port` (0: any free port). `routes` as site_server.py
// reads them; `authority` "trusted" or "unknown".
async function startSite({ port = 0, routes = {}, authority = 'trusted' } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-site-'));
  const setRoutes = (r) => {
    fs.writeFileSync(path.join(dir, 'site.json.tmp'), JSON.stringify({ routes: r }));
    fs.renameSync(path.join(dir, 'site.json.tmp'), path.join(dir, 'site.json'));
  };
  setRoutes(routes);
  const child = spawn('python3', [SERVER, dir, '--port', String(port), '--authority', authority], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  let exited = false;
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  child.on('exit', () => {
    exited = true;
  });
  const bound = await proc.waitFor(() => {
    if (exited) return { failed: true };
    try {
      return { port: Number(fs.readFileSync(path.join(dir, 'port'), 'utf8')) };
    } catch (e) {
      return null;
    }
  }, 'the test site to listen', START_DEADLINE_MS);
  if (bound.failed) throw new Error(`the test site did not start: ${stderr}`);
  const caFile = path.join(dir, 'pki', 'trusted', 'ca.pem');
  const log = path.join(dir, 'requests.log');
  return {
    port: bound.port,
    url: `https://127.0.0.1:${bound.port}/`,
    dir,
    caFile,
    // What the program needs in its environment to trust the site.
    env: { SSL_CERT_FILE: caFile },
    setRoutes,
    // Every request so far, oldest first: {path, cacheControl, userAgent}.
    requests() {
      try {
        return fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
      } catch (e) {
        return [];
      }
    },
    async stop() {
      if (!exited) {
        const gone = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGKILL');
        await gone;
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The site on the port `binary` was built to call. REQUIRES: the fixed-port
// lock is held.
async function startBuiltSite(binary, options = {}) {
  const port = Number(new URL(builtSiteUrl(binary)).port);
  return startSite({ ...options, port });
}

module.exports = { startSite, startBuiltSite, builtSiteUrl, VERSION_PATH, ADS_PATH };
