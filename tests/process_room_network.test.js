'use strict';
// The room on the machine's own network, as the program finds it without the
// test setting: in a network namespace that this test makes, holding a home
// network (192.168), a VPN-like 10/8 address and a public address, the room
// listens on the two local-network addresses only and shows the home one.
// The file runs itself a second time inside that namespace, where it starts
// the program, opens a room and knocks on every address; the test reads what
// that run saw.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const http = require('node:http');
const proc = require('./lib/proc.js');
const { call } = require('./lib/room.js');

const INSIDE = process.env.PELORIN_ROOM_NAMESPACE === 'inside';
const HOME = '192.168.77.5';
const VPN = '10.44.0.7';
const PUBLIC = '203.0.113.9';
const LOOPBACK = '127.0.0.1';
// Long enough to start the program and a room on a loaded machine.
const RUN_MS = 120000;

// The namespace's links, made by `ip` inside it; the last step waits until
// both ends of the local pair report their carrier, as the system's
// interface list counts only links that carry.
const SETUP = [
  'ip link set lo up',
  'ip link add lan0 type veth peer name vpn0',
  `ip addr add ${HOME}/24 dev lan0`,
  `ip addr add ${VPN}/16 dev vpn0`,
  'ip link add pub0 type veth peer name pub1',
  `ip addr add ${PUBLIC}/24 dev pub0`,
  ...['lan0', 'vpn0', 'pub0', 'pub1'].map((link) => `ip link set ${link} up`),
  'for i in $(seq 300); do ' +
    'ip -br link show dev lan0 | grep -q " UP " && ip -br link show dev vpn0 | grep -q " UP " && break; ' +
    'sleep 0.1; done',
].join(' && ');

// The status of GET / at `address`:`port` with its own Host, or the error
// code of the connection.
function knock(address, port) {
  return new Promise((resolve) => {
    const req = http.request({
      host: address, port, path: '/', agent: false, setHost: false,
      headers: { Host: `${address}:${port}` }, timeout: 10000,
    }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('timeout', () => req.destroy(Object.assign(new Error('no reply'), { code: 'TIMEOUT' })));
    req.on('error', (e) => resolve(e.code));
    req.end();
  });
}

// Inside the namespace: the program without the room's test setting, a room
// opened as the board opens it, and every address knocked on.
async function lookAround() {
  const world = proc.makeWorld();
  const app = await proc.start(world);
  try {
    await proc.waitForPort(proc.FIXED_PORT);
    const token = await proc.pageToken(proc.FIXED_PORT);
    await call(token, '/api/play', { data: { title: 'x', teams: ['א', 'ב'], rounds: [] } });
    const play = await proc.waitFor(() => world.windows().find((w) => w.url.includes('/play?job=')),
      'the play window');
    const job = new URL(play.url).searchParams.get('job');
    const room = await call(token, '/api/room/open', { job });
    const port = Number(new URL(room.short).port);
    const answers = {};
    for (const address of [HOME, VPN, LOOPBACK, PUBLIC]) answers[address] = await knock(address, port);
    await call(token, '/api/room/close', {});
    return { short: room.short, join: room.join, code: room.code, port, answers };
  } finally {
    await app.kill();
    world.cleanup();
  }
}

function runInside() {
  return new Promise((resolve, reject) => {
    const child = spawn('unshare', ['-n', 'sh', '-c', `${SETUP} && exec "$0" "$1"`,
      process.execPath, __filename], {
      env: { ...process.env, PELORIN_ROOM_NAMESPACE: 'inside' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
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
      reject(new Error(`the run inside the namespace did not end within ${RUN_MS} ms; ${err}`));
    }, RUN_MS);
    child.on('exit', (code) => {
      clearTimeout(timer);
      if (code !== 0) reject(new Error(`the run inside the namespace failed (${code}): ${err}`));
      else resolve(JSON.parse(out.trim().split('\n').pop()));
    });
  });
}

if (INSIDE) {
  lookAround().then((seen) => {
    process.stdout.write(`${JSON.stringify(seen)}\n`);
  }, (e) => {
    process.stderr.write(`${e.stack}\n`);
    process.exitCode = 1;
  });
} else {
  const noNamespace = spawnSync('unshare', ['-n', 'true']).status !== 0 &&
    'the system makes no network namespace for this user';
  test('without the test setting the room listens on the local-network addresses only',
    { skip: noNamespace }, async () => {
      const seen = await runInside();
      assert.equal(seen.short, `http://${HOME}:${seen.port}/`, 'the home network is the one shown');
      assert.equal(seen.join, `http://${HOME}:${seen.port}/?c=${seen.code}`);
      assert.deepEqual(seen.answers, {
        [HOME]: 200, [VPN]: 200, [LOOPBACK]: 'ECONNREFUSED', [PUBLIC]: 'ECONNREFUSED',
      });
    });
}
