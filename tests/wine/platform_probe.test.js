'use strict';
// The platform's Windows functions under Wine, driven alone through
// platform_probe.exe: WinHTTP against the local HTTPS test site, trusted only
// once the test's own authority is in Wine's root store, and the deadline
// run, whose job object must end the stand-in browser and the child it
// started, and the list of network interfaces that a room's addresses are
// picked from. Run by scripts/wine-test.sh (make test-windows); skipped
// without it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const proc = require('../lib/proc.js');
const site = require('../lib/site.js');

const PROBE = process.env.PELORIN_PLATFORM_PROBE;
const WINE = process.env.PELORIN_WINE;
const PREFIX = process.env.WINEPREFIX;
const skip = !(PROBE && WINE && PREFIX) && 'run by scripts/wine-test.sh';
const noNamespace = spawnSync('unshare', ['-n', 'true']).status !== 0 &&
  'the system makes no network namespace for this user';

// Long enough for Wine to start the stand-in and its child on a loaded
// machine; the run is ended by the deadline every time, so it is also what
// the hanging case costs.
const HANG_DEADLINE_MS = 8000;
const PROBE_DEADLINE_MS = 120000;
const GONE_MS = 30000;
// Where a certificate of the current user's root store lives. Wine's chain
// engine reads it together with the machine's, and unlike the machine's it is
// never brought in step with the host's authorities by Wine.
const USER_ROOTS = 'HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates';
// The property of a stored certificate's "Blob" that holds the certificate.
const CERT_PROP_ID = 32;

const zPath = (p) => `Z:${p.replace(/\//g, '\\')}`;

// Runs a program to its end; its exit code and output.
function runToEnd(program, args, ms = PROBE_DEADLINE_MS) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => {
      out += d;
    });
    child.stderr.on('data', (d) => {
      err += d;
    });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${args.join(' ')} did not end within ${ms} ms; stderr: ${err}`));
    }, ms);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, out, err });
    });
  });
}

// Runs a Windows program under Wine to its end; its exit code and output.
const wine = (args, ms) => runToEnd(WINE, args, ms);

// What the probe printed, as its one JSON line.
function probeLine(args, { code, out, err }) {
  assert.equal(code, 0, `platform_probe ${args.join(' ')}: ${err}`);
  return JSON.parse(out.trim().split('\n').pop());
}

async function probe(args) {
  return probeLine(args, await wine([PROBE, ...args]));
}

// The probe run in a network namespace of its own, made by unshare after
// the shell commands in `setup` ran there. Wine asks the system for the
// interfaces from a service process that its server starts and keeps, so the
// server of the earlier tests is ended first, and the one started inside
// the namespace is ended with it.
async function probeInNamespace(setup, args) {
  await runToEnd('wineserver', ['-k']);
  await runToEnd('wineserver', ['-w']);
  const script = `${setup} && "$0" "$@"; status=$?; wineserver -k; wineserver -w; exit $status`;
  return probeLine(args, await runToEnd('unshare', ['-n', 'sh', '-c', script, WINE, PROBE, ...args]));
}

// Adds the authority in `pemFile` to the Wine user's root store, as Windows
// stores it: a key named by the certificate's SHA-1 whose "Blob" holds the
// certificate as a serialized property. Resolves the key, for removal.
async function trustAuthority(pemFile) {
  const cert = new crypto.X509Certificate(fs.readFileSync(pemFile));
  const header = Buffer.alloc(12);
  header.writeUInt32LE(CERT_PROP_ID, 0);
  header.writeUInt32LE(1, 4);
  header.writeUInt32LE(cert.raw.length, 8);
  const blob = Buffer.concat([header, cert.raw]).toString('hex');
  const key = `${USER_ROOTS}\\${cert.fingerprint.replace(/:/g, '')}`;
  const added = await wine(['reg', 'add', key, '/v', 'Blob', '/t', 'REG_BINARY', '/d', blob, '/f']);
  assert.equal(added.code, 0, added.err);
  return key;
}

test('WinHTTP fetches from the HTTPS site only once its authority is in the root store',
  { skip }, async (t) => {
    const server = await site.startSite({ routes: { [site.VERSION_PATH]: { json: { version: '2.5.0' } } } });
    t.after(() => server.stop());
    // By name: Wine 8 matches a server certificate's DNS names but not its IP
    // addresses, so 127.0.0.1 would fail for a reason of Wine's own.
    const url = `https://localhost:${server.port}${site.VERSION_PATH}`;

    const unknown = await probe(['fetch', url]);
    assert.equal(unknown.ok, false, 'an authority Wine was never told about is refused');
    assert.equal(server.requests().length, 0, 'no request went through the refused connection');

    const key = await trustAuthority(server.caFile);
    t.after(() => wine(['reg', 'delete', key, '/f']));
    const trusted = await probe(['fetch', url]);
    assert.equal(trusted.error, '');
    assert.equal(trusted.ok, true);
    assert.equal(trusted.status, 200);
    assert.deepEqual(JSON.parse(trusted.body), { version: '2.5.0' });
    assert.deepEqual(server.requests().map((r) => r.path), [site.VERSION_PATH]);
  });

// The Linux processes Wine runs for a run's stand-ins: any whose command line
// names the run's own folder.
function processesNaming(folder) {
  const name = path.basename(folder);
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(name)) found.push(Number(pid));
    } catch (e) {
      // Gone while listed.
    }
  }
  return found;
}

const RUNS = [
  { mode: 'hang', what: 'a stand-in that hangs is ended at the deadline with its child',
    timedOut: true },
  { mode: 'leave', what: 'a stand-in that ends by itself leaves no child behind',
    timedOut: false, exitCode: 0 },
];
for (const run of RUNS) {
  test(`deadline run: ${run.what}`, { skip }, async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-deadline-'));
    t.after(() => {
      // A run that failed leaves its processes holding the test's output open.
      for (const pid of processesNaming(dir)) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch (e) {
          // Gone by itself meanwhile.
        }
      }
      fs.rmSync(dir, { recursive: true, force: true });
    });
    const pidLog = zPath(path.join(dir, 'pids'));
    const deadline = run.timedOut ? HANG_DEADLINE_MS : PROBE_DEADLINE_MS;
    const result = await probe(['run', String(deadline), pidLog, PROBE, 'stand-in', run.mode, pidLog]);
    assert.equal(result.started, true);
    assert.equal(result.timedOut, run.timedOut);
    if ('exitCode' in run) assert.equal(result.exitCode, run.exitCode);
    assert.equal(result.pids.length, 2, 'the stand-in and its child both ran');
    assert.deepEqual(result.alive, [], 'no process of the run outlived it');
    // Wine marks a killed process ended before the system has taken it away.
    await proc.waitFor(() => processesNaming(dir).length === 0, 'the run\'s Linux processes to go',
      GONE_MS);
  });
}

// GetAdaptersAddresses under Wine, in a network namespace of the test's own
// holding a home network (192.168), a VPN-like 10/8 address on its peer and
// a public address: everything is listed with its state, and the room takes
// the local-network addresses, 192.168 first, never the loopback or the
// public one.
test('the interface list and the room\'s addresses', { skip: skip || noNamespace }, async () => {
  const setup = [
    'ip link set lo up',
    'ip link add lan0 type veth peer name lan1',
    'ip addr add 10.1.2.3/8 dev lan1',
    'ip addr add 192.168.77.5/24 dev lan0',
    'ip link add pub0 type veth peer name pub1',
    'ip addr add 203.0.113.9/24 dev pub0',
    ...['lan0', 'lan1', 'pub0', 'pub1'].map((link) => `ip link set ${link} up`),
  ].join(' && ');
  const result = await probeInNamespace(setup, ['interfaces']);
  const at = (address) => result.interfaces.find((i) => i.address === address);
  assert.deepEqual(
    { ...at('127.0.0.1'), name: undefined },
    { name: undefined, address: '127.0.0.1', up: true, loopback: true }, 'the loopback');
  assert.deepEqual(at('192.168.77.5'), { name: 'lan0', address: '192.168.77.5', up: true, loopback: false });
  assert.ok(result.interfaces.some((i) => i.address.includes(':')), 'IPv6 addresses are listed too');
  assert.deepEqual(result.room, ['192.168.77.5', '10.1.2.3']);
});
