'use strict';
// pelorin.exe under Wine: the process-level checks that need no real
// desktop. A recording stand-in for msedge.exe sits where the program looks
// for Edge; the data folder is the Wine user's AppData. Run by
// scripts/wine-test.sh (make test-windows), which makes the Wine prefix and
// names the programs; skipped when run without it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const proc = require('../lib/proc.js');
const room = require('../lib/room.js');
const { sampleGame } = require('../lib/games.js');

const EXE = process.env.PELORIN_EXE;
const RECORDER = process.env.PELORIN_RECORD_CALL;
const WINE = process.env.PELORIN_WINE;
const PREFIX = process.env.WINEPREFIX;
const skip = !(EXE && RECORDER && WINE && PREFIX) && 'run by scripts/wine-test.sh';

const EDITOR_URL = `http://127.0.0.1:${proc.FIXED_PORT}/`;
const TITLE = 'משחק הקיץ: "מה אוכלים בבוקר?"';

// The Wine user's folders, as Windows and as this machine name them.
function wineUser() {
  const users = path.join(PREFIX, 'drive_c', 'users');
  const name = fs.readdirSync(users).find((n) => n !== 'Public');
  const home = path.join(users, name);
  return {
    name,
    roaming: path.join(home, 'AppData', 'Roaming'),
    local: path.join(home, 'AppData', 'Local'),
    documents: fs.realpathSync(path.join(home, 'Documents')),
    windowsLocal: `C:\\users\\${name}\\AppData\\Local`,
  };
}

// A Unix path as Wine's Z: drive shows it.
const zPath = (p) => `Z:${p.replace(/\//g, '\\')}`;

// A fresh world: the stand-in as Edge, an empty log, no data folder.
function makeWineWorld() {
  const user = wineUser();
  const edgeDir = path.join(PREFIX, 'drive_c', 'Program Files (x86)', 'Microsoft', 'Edge', 'Application');
  fs.mkdirSync(edgeDir, { recursive: true });
  fs.copyFileSync(RECORDER, path.join(edgeDir, 'msedge.exe'));
  const root = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'pelorin-wine-'));
  const log = path.join(root, 'calls.log');
  for (const folder of [user.roaming, user.local]) {
    fs.rmSync(path.join(folder, proc.DATA_FOLDER), { recursive: true, force: true });
  }
  fs.rmSync(path.join(user.documents, 'Pelorin'), { recursive: true, force: true });
  const world = {
    user,
    root,
    dataDir: path.join(user.roaming, proc.DATA_FOLDER),
    env: { ...process.env, PELORIN_RECORD_LOG: zPath(log) },
    calls: () => proc.readLog(log),
    windows: () => proc.readLog(log).filter((c) => c.args.some((a) => a.startsWith('--app='))),
    waitForWindows(count, ms = 30000) {
      return proc.waitFor(() => {
        const w = world.windows();
        return w.length >= count && w;
      }, `${count} window(s)`, ms);
    },
    cleanup: () => fs.rmSync(root, { recursive: true, force: true }),
  };
  return world;
}

function startExe(world, args = []) {
  const child = spawn(WINE, [EXE, ...args], { env: world.env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  let exit = null;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    exit = { code, signal };
    resolve(exit);
  }));
  return {
    alive: () => exit === null,
    waitForExit: (ms = 30000) => proc.waitFor(() => exit, `the program to end; stderr: ${stderr}`, ms),
    async kill() {
      if (exit === null) child.kill('SIGKILL');
      await exited;
    },
  };
}

function editorArgs(world, url) {
  return [
    `--app=${url}`,
    `--user-data-dir=${world.user.windowsLocal}\\${proc.DATA_FOLDER}\\window`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-features=Translate',
    '--autoplay-policy=no-user-gesture-required',
    '--window-size=1400,900',
  ];
}

async function api(port, name, body, token) {
  return proc.http({
    port, method: 'POST', path: `/api/${name}`, headers: { 'X-Token': token }, body: JSON.stringify(body),
  });
}

// Starts the program in a fresh world and waits for its first window.
async function started(t) {
  await proc.holdFixedPort();
  const world = makeWineWorld();
  const app = startExe(world);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  const [win] = await world.waitForWindows(1, 60000);
  return { world, app, win };
}

test('first start: Edge found under Program Files, the editor served, the data folder in AppData',
  { skip }, async (t) => {
    const { world, app, win } = await started(t);
    assert.equal(win.name, 'msedge.exe');
    assert.deepEqual(win.args, editorArgs(world, EDITOR_URL));
    const page = await proc.http({ port: proc.FIXED_PORT });
    assert.equal(page.status, 200);
    assert.match(page.body, /data-app="ZelvaneSurvey"/);
    const token = await proc.pageToken(proc.FIXED_PORT);
    assert.match(token, /^[0-9a-f]{48}$/);

    const accepted = await api(proc.FIXED_PORT, 'accept', {}, token);
    assert.equal(accepted.status, 200);
    assert.ok(fs.readdirSync(world.dataDir).length > 0, 'the preferences are in AppData');
    assert.ok(app.alive());
  });

test('a second start hands its window to the first and ends', { skip }, async (t) => {
  const { world, app } = await started(t);
  const token = await proc.pageToken(proc.FIXED_PORT);
  const second = startExe(world);
  t.after(() => second.kill());
  const exit = await second.waitForExit(60000);
  assert.deepEqual(exit, { code: 0, signal: null });
  const windows = await world.waitForWindows(2);
  assert.deepEqual(windows[1].args, editorArgs(world, EDITOR_URL));
  assert.ok(app.alive());
  assert.equal(await proc.pageToken(proc.FIXED_PORT), token, 'the first instance serves both');
});

test('a second start with a game file hands the file\'s content to the first', { skip }, async (t) => {
  const { world, app } = await started(t);
  const token = await proc.pageToken(proc.FIXED_PORT);
  // A Hebrew name with a space, as Explorer passes it through "%1".
  const file = path.join(world.root, 'משחק הקיץ.survey');
  const game = JSON.stringify({ kind: 'survey', title: TITLE }) + '\r\n';
  fs.writeFileSync(file, game);
  const second = startExe(world, [zPath(file)]);
  t.after(() => second.kill());
  assert.deepEqual(await second.waitForExit(60000), { code: 0, signal: null });
  await world.waitForWindows(2);
  const reply = await api(proc.FIXED_PORT, 'opened', {}, token);
  assert.deepEqual(JSON.parse(reply.body), { name: 'משחק הקיץ.survey', text: game });
  assert.ok(app.alive());
});

test('a stranger on the fixed port: the program serves on a free port', { skip }, async (t) => {
  await proc.holdFixedPort();
  const requests = [];
  const stranger = http.createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    res.end('<html><body data-app="Other">hello</body></html>');
  });
  await new Promise((resolve, reject) => {
    stranger.once('error', reject);
    stranger.listen(proc.FIXED_PORT, '127.0.0.1', resolve);
  });
  t.after(() => new Promise((resolve) => {
    stranger.closeAllConnections();
    stranger.close(() => resolve());
  }));
  const { world, win } = await started(t);
  const port = Number(/^--app=http:\/\/127\.0\.0\.1:(\d+)\/$/.exec(win.args[0])[1]);
  assert.notEqual(port, proc.FIXED_PORT);
  assert.deepEqual(win.args, editorArgs(world, `http://127.0.0.1:${port}/`));
  const page = await proc.http({ port });
  assert.match(page.body, /data-app="ZelvaneSurvey"/);
  assert.deepEqual(requests, ['GET /'], 'only the probe reached the stranger');
});

test('a game with a Hebrew title is saved and loaded byte for byte; a wrong token is refused',
  { skip }, async (t) => {
    const { world } = await started(t);
    const token = await proc.pageToken(proc.FIXED_PORT);
    // Spacing and key order of the sender are kept as they are.
    const data = `{"title": ${JSON.stringify(TITLE)},"rounds":[{"q":"ביצה","n": 1}]}`;
    const body = `{"id":"","data":${data}}`;

    const refused = await proc.http({
      port: proc.FIXED_PORT, method: 'POST', path: '/api/save',
      headers: { 'X-Token': token.slice(0, -1) + (token.endsWith('0') ? '1' : '0') },
      body,
    });
    assert.equal(refused.status, 403);
    assert.equal(fs.existsSync(path.join(world.dataDir, 'saved')), false, 'nothing was written');

    const saved = await proc.http({
      port: proc.FIXED_PORT, method: 'POST', path: '/api/save', headers: { 'X-Token': token }, body,
    });
    assert.equal(saved.status, 200);
    const { id } = JSON.parse(saved.body);
    const file = path.join(world.dataDir, 'saved', `${id}.json`);
    assert.equal(fs.readFileSync(file, 'utf8'), data);

    const loaded = await api(proc.FIXED_PORT, 'load', { id }, token);
    assert.equal(loaded.status, 200);
    assert.equal(loaded.body, `${data}\n`, "the saved text, then the line end of every reply");
    const list = JSON.parse((await api(proc.FIXED_PORT, 'saved', {}, token)).body);
    assert.deepEqual(list.map((g) => g.title), [TITLE]);

    // Another program changes the saved folder: the next list sees it,
    // though the program remembers its last list while nothing changes.
    const titles = async () => JSON.parse((await api(proc.FIXED_PORT, 'saved', {}, token)).body)
      .map((g) => g.title).sort();
    // Written in place, the folder's own entry unchanged.
    fs.writeFileSync(file, '{"title":"שונה"}');
    assert.deepEqual(await titles(), ['שונה']);
    fs.writeFileSync(path.join(world.dataDir, 'saved', '0123456789abcdef0123.json'), '{"title":"ביד"}');
    assert.deepEqual(await titles(), ['ביד', 'שונה']);
    fs.unlinkSync(file);
    assert.deepEqual(await titles(), ['ביד']);
  });

test('a Word file is written into Documents under its Hebrew name', { skip }, async (t) => {
  const { world } = await started(t);
  const token = await proc.pageToken(proc.FIXED_PORT);
  const doc = { title: TITLE, credit: 'תודה', blocks: [{ t: 'h1', runs: [{ text: 'שאלה ראשונה' }] }] };
  const reply = await api(proc.FIXED_PORT, 'docx', { name: 'משחק הקיץ', doc }, token);
  assert.equal(reply.status, 200, reply.body);
  const expected = `C:\\users\\${world.user.name}\\Documents\\Pelorin\\משחק הקיץ.docx`;
  assert.equal(JSON.parse(reply.body).path, expected);
  const file = path.join(world.user.documents, 'Pelorin', 'משחק הקיץ.docx');
  assert.equal(fs.readFileSync(file).subarray(0, 2).toString(), 'PK');

  const again = await api(proc.FIXED_PORT, 'docx', { name: 'משחק הקיץ', doc }, token);
  assert.equal(JSON.parse(again.body).path, expected.replace('.docx', ' (2).docx'),
    'a taken Hebrew name is told from a free one');
});

test('a title that Windows takes for a device is written under a name of its own',
  { skip }, async (t) => {
    const { world } = await started(t);
    const token = await proc.pageToken(proc.FIXED_PORT);
    const doc = { title: TITLE, credit: 'תודה', blocks: [{ t: 'p', runs: [{ text: 'שאלה' }] }] };
    const folder = path.join(world.user.documents, 'Pelorin');
    // Each would open the device, not a file, were it kept as it is.
    const cases = [
      { name: 'CON', file: 'CON_.docx' },
      { name: 'aux.txt', file: 'aux_.txt.docx' },
      { name: 'com1 ', file: 'com1_.docx' },
      { name: 'Nul', file: 'Nul_.docx' },
    ];
    for (const c of cases) {
      const reply = await api(proc.FIXED_PORT, 'docx', { name: c.name, doc }, token);
      assert.equal(reply.status, 200, `${c.name}: ${reply.body}`);
      assert.equal(JSON.parse(reply.body).path,
        `C:\\users\\${world.user.name}\\Documents\\Pelorin\\${c.file}`, c.name);
      assert.equal(fs.readFileSync(path.join(folder, c.file)).subarray(0, 2).toString(), 'PK', c.name);
    }
    assert.deepEqual(fs.readdirSync(folder).sort(), cases.map((c) => c.file).sort(),
      'nothing else was written');
  });

// A room for phones under Wine: the listener bound by the test setting to an
// address of the loopback range, a simulated phone that loads the join page,
// joins with the room's code and buzzes, the board seeing both, and the
// listener gone once the board closes the room.
test('a room opens on the room address; a phone joins it and buzzes', { skip }, async (t) => {
  await proc.holdFixedPort();
  const world = makeWineWorld();
  world.env.PELORIN_ROOM_ADDRESS = room.ROOM_ADDRESS;
  const app = startExe(world);
  t.after(async () => {
    await app.kill();
    world.cleanup();
  });
  await world.waitForWindows(1, 60000);
  const token = await proc.pageToken(proc.FIXED_PORT);
  await room.call(token, '/api/play', { data: sampleGame() });
  const play = (await world.waitForWindows(2, 60000))[1];
  const job = new URL(play.args[0].slice('--app='.length)).searchParams.get('job');
  const opened = await room.call(token, '/api/room/open', { job });
  const port = Number(new URL(opened.short).port);
  assert.equal(opened.join, `http://${room.ROOM_ADDRESS}:${port}/?c=${opened.code}`);

  const page = await room.roomGet(port, `/?c=${opened.code}`);
  assert.equal(page.status, 200);
  assert.ok(!page.body.includes(token), 'the join page holds no page token');
  assert.equal((await room.roomGet(port, '/api/saved')).status, 404, 'no API on the room listener');

  const board = room.eventReader(token, job);
  t.after(() => board.stop());
  const phone = new room.Phone(port);
  t.after(() => phone.close());
  assert.equal((await phone.join(opened.code)).t, 'teams');
  assert.deepEqual(await phone.join(opened.code, 1, 'דנה'),
    { t: 'joined', player: { name: 'דנה', team: 1 } });
  await board.until((e) => e.type === 'players' && e.players.some((p) => p.name === 'דנה' && p.online),
    'the player on the board');

  await room.call(token, '/api/room/buzzers', { state: 'armed' });
  await phone.next((m) => m.t === 'buzzers' && m.state === 'armed', 'the buzzers armed');
  assert.equal((await phone.ask({ t: 'buzz' }, 'buzzed')).order, 0);
  const buzz = await board.until((e) => e.type === 'buzz', 'the buzz on the board');
  assert.deepEqual(buzz.player, { name: 'דנה', team: 1 });

  await room.call(token, '/api/room/close', {});
  await phone.next((m) => m.t === 'closed', 'the room closed');
  await proc.waitFor(() => room.roomGet(port, '/').then(() => false, (e) => e.code === 'ECONNREFUSED'),
    'the room listener to close', 30000);
  assert.ok(app.alive());
});

// Runs a Windows program to its end under Wine; resolves its exit code.
function runWine(args, env = process.env, ms = 120000) {
  return new Promise((resolve, reject) => {
    const child = spawn(WINE, args, { env, stdio: 'ignore' });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${args.join(' ')} did not end within ${ms} ms`));
    }, ms);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

// What a Wine program writes to its standard output.
function wineOutput(args, env = process.env, ms = 120000) {
  return new Promise((resolve, reject) => {
    const child = spawn(WINE, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
    });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${args.join(' ')} did not end within ${ms} ms`));
    }, ms);
    child.on('exit', () => {
      clearTimeout(timer);
      resolve(out);
    });
  });
}

const INSTALLER = process.env.PELORIN_INSTALLER;
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pelorin';
// Game files open with the program, for the current user only.
const FILE_KEYS = ['HKCU\\Software\\Classes\\.survey', 'HKCU\\Software\\Classes\\Pelorin.Survey\\shell\\open\\command'];

test('the installer in silent mode: installed per user, started, answered "/", uninstalled',
  { skip: skip || (!INSTALLER && 'needs PELORIN_INSTALLER') }, async (t) => {
    await proc.holdFixedPort();
    const world = makeWineWorld();
    t.after(() => world.cleanup());
    const folder = path.join(world.user.local, 'Programs', 'Pelorin');
    const shortcut = path.join(world.user.roaming, 'Microsoft', 'Windows', 'Start Menu', 'Programs',
      'Pelorin.lnk');

    assert.equal(await runWine([INSTALLER, '/S'], world.env), 0);
    assert.ok(fs.existsSync(path.join(folder, 'pelorin.exe')), 'the program is in LocalAppData');
    assert.ok(fs.existsSync(shortcut), 'the Start-menu entry is there');
    assert.equal(await runWine(['reg', 'query', UNINSTALL_KEY], world.env), 0);
    assert.ok(fs.existsSync(path.join(folder, 'licences.txt')), 'the licences are beside the program');
    for (const key of FILE_KEYS) {
      assert.equal(await runWine(['reg', 'query', key, '/ve'], world.env), 0, key);
    }
    const command = await wineOutput(['reg', 'query', FILE_KEYS[1], '/ve'], world.env);
    assert.match(command, /"[^"]*\\Programs\\Pelorin\\pelorin\.exe" "%1"/i);
    assert.match(await wineOutput(['reg', 'query', FILE_KEYS[0], '/ve'], world.env), /Pelorin\.Survey/);

    const child = spawn(WINE, [path.join(folder, 'pelorin.exe')], { env: world.env, stdio: 'ignore' });
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    t.after(() => {
      child.kill('SIGKILL');
      return exited;
    });
    await world.waitForWindows(1, 60000);
    const page = await proc.http({ port: proc.FIXED_PORT });
    assert.equal(page.status, 200);
    const token = await proc.pageToken(proc.FIXED_PORT);
    assert.equal((await api(proc.FIXED_PORT, 'accept', {}, token)).status, 200);
    assert.equal((await api(proc.FIXED_PORT, 'quit', {}, token)).status, 200);
    assert.equal(await exited, 0);

    // The uninstaller runs a copy of itself from the temporary folder and
    // returns at once; the folder going away is the sign that it is done.
    assert.equal(await runWine([path.join(folder, 'uninstall.exe'), '/S'], world.env), 0);
    await proc.waitFor(() => !fs.existsSync(folder), 'the program folder to be removed', 60000);
    assert.equal(fs.existsSync(shortcut), false, 'the Start-menu entry is gone');
    assert.notEqual(await runWine(['reg', 'query', UNINSTALL_KEY], world.env), 0, 'the key is gone');
    for (const key of FILE_KEYS) {
      assert.notEqual(await runWine(['reg', 'query', key], world.env), 0, `${key} is gone`);
    }
    assert.ok(fs.readdirSync(world.dataDir).length > 0, "the user's data folder is kept");
  });
