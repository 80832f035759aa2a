'use strict';
// The fixed port held by something else at start: an instance of another
// version is asked to quit and its port taken over; anything else (or an
// instance that shows no token) leaves the program on a free port.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const proc = require('./lib/proc.js');

const EDITOR_URL = `http://127.0.0.1:${proc.FIXED_PORT}/`;

// A stand-in on the fixed port that answers "/" with `page` and records
// every request; POST /api/quit with the right token makes it go away
// (like the real program, 300 ms after answering).
async function standIn(page, token) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => {
      body += c;
    });
    req.on('end', () => {
      requests.push({ method: req.method, url: req.url, headers: req.headers, body });
      if (req.method === 'POST' && req.url === '/api/quit' && token &&
          req.headers['x-token'] === token) {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end('{"ok":true}');
        setTimeout(() => {
          server.close();
          server.closeAllConnections();
        }, 300);
        return;
      }
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(page);
    });
  });
  await proc.holdFixedPort();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(proc.FIXED_PORT, '127.0.0.1', resolve);
  });
  return {
    requests,
    quits: () => requests.filter((r) => r.url === '/api/quit'),
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
      if (!server.listening) resolve();
    }),
  };
}

test('another version is asked to quit and its port is taken over', async (t) => {
  const other = await standIn(
    '<!doctype html><html data-app="ZelvaneSurvey" data-version="0.9.0"><script>\n' +
      'var TOKEN = "abc123";\n</script></html>',
    'abc123');
  const world = proc.makeWorld();
  const app = await proc.start(world);
  t.after(async () => {
    await app.kill();
    await other.close();
    world.cleanup();
  });

  const [win] = await world.waitForWindows(1, 20000);
  assert.deepEqual(win.args, proc.appWindowArgs(world, EDITOR_URL, 1400, 900));
  assert.ok(app.ownsPort(proc.FIXED_PORT), 'the program took the fixed port');

  const quits = other.quits();
  assert.equal(quits.length, 1);
  assert.equal(quits[0].method, 'POST');
  assert.equal(quits[0].headers['x-token'], 'abc123');
  assert.equal(quits[0].headers.host, `127.0.0.1:${proc.FIXED_PORT}`);
  assert.equal(quits[0].body, '{}');
  assert.equal(other.requests[0].url, '/', 'the probe came first');
  assert.equal(other.requests[0].headers.host, `127.0.0.1:${proc.FIXED_PORT}`);
});

const notOurs = [
  {
    name: 'a stranger on the fixed port',
    page: '<html><body data-app="Other">hello</body></html>',
  },
  {
    name: 'our program in letters of another case',
    page: '<html data-app="zelvanesurvey" data-version="1.0.0">var TOKEN = "abc123";</html>',
  },
  {
    // Version "1.0" is not "1.0.0"; with no token there is nobody to ask.
    name: 'another version that shows no token',
    page: '<html data-app="ZelvaneSurvey" data-version="1.0"></html>',
  },
];

for (const c of notOurs) {
  test(`${c.name}: the program serves on a free port`, async (t) => {
    const other = await standIn(c.page, 'abc123');
    const world = proc.makeWorld();
    const app = await proc.start(world);
    t.after(async () => {
      await app.kill();
      await other.close();
      world.cleanup();
    });

    const [win] = await world.waitForWindows(1);
    assert.notEqual(win.port, proc.FIXED_PORT);
    assert.deepEqual(win.args,
      proc.appWindowArgs(world, `http://127.0.0.1:${win.port}/`, 1400, 900));
    assert.ok(app.ownsPort(win.port));
    const page = await proc.http({ port: win.port });
    assert.equal(page.status, 200);
    assert.match(page.body, /data-app="ZelvaneSurvey"/);

    assert.deepEqual(other.requests.map((r) => `${r.method} ${r.url}`), ['GET /'],
      'only the probe reached the other program');
  });
}
