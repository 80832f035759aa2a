'use strict';
// The room for phones on the game page: the board opens it and shows the
// code to scan, simulated phones (WebSocket clients on the room's listener,
// bound to 127.0.0.2) join and buzz, the host's remote runs the game from a
// phone-sized page, and no player's phone ever receives a hidden answer.
// With PELORIN_SHOTS set to a folder, the panels and the remote are saved
// there as pictures to look at.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const path = require('node:path');
const WebSocket = require('ws');
const qrcode = require('qrcode-generator');
const { chromium } = require('playwright-core');
const { startApp, waitFor, CHROMIUM_ARGS } = require('./lib/app');
const { playJob, readScreen, press, holdClock } = require('./lib/game');
const { game, round, ROOM } = require('./lib/games');

// The room's listener on 127.0.0.2, which the browser may reach as well as
// the program's own address.
const ROOM_ADDRESS = '127.0.0.2';
const world = {};
test.before(async () => {
  world.app = await startApp({ files: { 'prefs.json': '{"accepted": true}' }, env: { PELORIN_ROOM_ADDRESS: ROOM_ADDRESS } });
  world.browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: CHROMIUM_ARGS.map((a) => a.startsWith('--host-resolver-rules=') ? `${a}, EXCLUDE ${ROOM_ADDRESS}` : a),
  });
});
test.after(async () => {
  if (world.browser) await world.browser.close();
  if (world.app) await world.app.stop();
});
const SHOTS = process.env.PELORIN_SHOTS || '';
const shot = (page, name) => SHOTS && page.screenshot({ path: path.join(SHOTS, `${name}.png`) });

// Answers that appear nowhere else in the game, so a text found in a message
// can only have come from the answer.
const FOOD = game({
  teams: ['הנשרים', 'האריות'],
  rounds: [
    round('מה אוכלים בחנוכה?', [['סופגניות', 40], ['לביבות', 30], ['שוקולד', 10]]),
    round('מה מדליקים?', [['נרות', 50], ['חנוכייה', 30], ['מדורה', 5]]),
  ],
});

// Every tone the page starts, as "type frequency" (sBuzz is a sawtooth at 110).
function recordTones() {
  window.tones = [];
  const make = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () {
    const osc = make.call(this);
    const set = osc.frequency.setValueAtTime.bind(osc.frequency);
    osc.frequency.setValueAtTime = (v, at) => {
      window.tones.push(`${osc.type} ${v}`);
      return set(v, at);
    };
    return osc;
  };
}

// The board of `g` with its room open from the bar's button, and every
// request the page made to the room's endpoints.
async function boardWithRoom(t, g, viewport = { width: 1280, height: 800 }) {
  const context = await world.browser.newContext({ viewport });
  t.after(() => context.close());
  await context.addInitScript(recordTones);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const sent = [];
  page.on('request', (r) => {
    const at = new URL(r.url()).pathname;
    if (at.startsWith('/api/room/')) sent.push({ path: at, body: JSON.parse(r.postData() || 'null') });
  });
  await page.goto((await playJob(world.app, g)).url);
  await page.waitForSelector('#screen > *');
  assert.equal(await page.locator('#armBtn').isHidden(), true, 'no buzzers before the room');
  const [reply] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/api/room/open')),
    page.click('#roomBtn'),
  ]);
  const room = await reply.json();
  assert.equal(room.ok, true, JSON.stringify(room));
  await page.waitForSelector('#roomDlg .qr');
  return { context, page, room, sent, errors };
}

// A phone on the room's live channel: every message it got, oldest first.
async function phone(t, room, name, team) {
  const ws = new WebSocket(new URL('/live', room.short).href.replace(/^http/, 'ws'));
  t.after(() => ws.close());
  const got = [];
  ws.on('message', (data) => got.push(JSON.parse(String(data))));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  const send = (m) => ws.send(JSON.stringify(m));
  const next = (check, what) => waitFor(() => got.find(check), `${name}: ${what}`);
  const device = crypto.randomBytes(18).toString('base64url');
  send({ t: 'join', code: room.code, device });
  await next((m) => m.t === 'teams', 'the teams');
  send({ t: 'join', code: room.code, device, team, name });
  await next((m) => m.t === 'joined', 'joined');
  return { got, send, next, buzz: () => send({ t: 'buzz' }) };
}

// The dark modules of the QR code on the page, as "row,column" from its
// first module.
function drawnModules(page) {
  return page.evaluate(() => {
    const d = document.querySelector('#roomDlg .qr path').getAttribute('d');
    return [...d.matchAll(/M(\d+) (\d+)/g)].map((m) => `${Number(m[2]) - 4},${Number(m[1]) - 4}`).sort();
  });
}

function modulesOf(text) {
  const qr = qrcode(0, 'M');
  qr.addData(text, 'Byte');
  qr.make();
  const out = [];
  for (let r = 0; r < qr.getModuleCount(); r++) {
    for (let c = 0; c < qr.getModuleCount(); c++) if (qr.isDark(r, c)) out.push(`${r},${c}`);
  }
  return out.sort();
}

async function axe(page) {
  await page.addScriptTag({ content: require('axe-core').source });
  return page.evaluate(() => window.axe.run(document).then((r) => r.violations.map((v) => v.id)));
}

test('the board opens a room: the code to scan holds the join address, a phone joins with what it shows', async (t) => {
  const { page, room, errors } = await boardWithRoom(t, FOOD, { width: 1920, height: 1080 });
  assert.match(room.join, /^http:\/\/127\.0\.0\.2:\d+\//);
  assert.deepEqual(await drawnModules(page), modulesOf(room.join), 'the QR code is the join address');
  assert.equal(await page.locator('#roomDlg .rurl').innerText(), room.short);
  assert.equal((await page.locator('#roomDlg .rcode').innerText()).replace(/\s/g, ''), room.code);
  const qr = await page.locator('#roomDlg .qr').boundingBox();
  assert.ok(qr.height >= 0.4 * 1080, `the code is ${qr.height} px high`);
  const html = await page.content();
  assert.ok(!html.includes(room.host) && !html.includes(room.remote), 'the board never holds the remote');
  assert.equal(await page.locator('#roomDlg').innerText().then((s) => s.includes('עוד אין טלפונים')), true);
  await shot(page, 'room-panel-1920');

  await phone(t, room, 'דנה', 1);
  await page.waitForFunction(() => /טלפון אחד בחדר/.test(document.getElementById('roomDlg').textContent));
  assert.deepEqual(await page.locator('#roomDlg .rteams li b').allInnerTexts(), ['0', '1'], 'the count by team');
  assert.deepEqual(await axe(page), [], 'axe on the room panel');

  // Q hides the panel and shows it again; the bar's buttons stay.
  await page.keyboard.press('q');
  assert.equal(await page.locator('#roomDlg').isHidden(), true);
  assert.equal(await page.locator('#armBtn').isVisible(), true, 'the arm button once a room is open');
  await page.keyboard.press('q');
  assert.equal(await page.locator('#roomDlg').isVisible(), true);

  // Closing asks first; then the room is gone for the phones too.
  await page.click('#roomCloseBtn');
  await page.click('#sureYes');
  await waitFor(async () => (await page.locator('#armBtn').isHidden()), 'the arm button gone');
  assert.deepEqual(errors, []);
});

test('a buzz: the board names the player, the team gets the turn, and undo takes back the buzz and the arming', async (t) => {
  const { context, page, room, errors } = await boardWithRoom(t, FOOD, { width: 1366, height: 768 });
  const dana = await phone(t, room, 'דנה', 1);
  const yossi = await phone(t, room, 'יוסי', 0);
  await page.keyboard.press('q');
  await page.click('#startBtn');
  assert.equal((await readScreen(page)).turn, 'הנשרים');

  await page.keyboard.press('b');
  assert.equal(await page.getAttribute('#armBtn', 'aria-pressed'), 'true');
  await dana.next((m) => m.t === 'buzzers' && m.state === 'armed', 'armed');
  dana.buzz();
  await page.waitForSelector('.rhead .buzzed');
  await shot(page, 'room-buzz-1366');
  assert.equal((await page.locator('.rhead .buzzed').textContent()).replace(/\s+/g, ' ').trim(), '🔔 דנה · האריות');
  assert.equal((await readScreen(page)).turn, 'האריות', 'the turn goes to the first to buzz');
  assert.ok((await page.evaluate(() => window.tones)).includes('sawtooth 110'), 'sBuzz played');
  yossi.buzz();
  await dana.next((m) => m.t === 'buzzers' && m.state === 'won', 'the winner');

  // The host's view lists both presses, the later with its delay.
  const [host] = await Promise.all([context.waitForEvent('page'), page.click('#hostBtn')]);
  await host.waitForSelector('.buzzes li');
  await waitFor(async () => (await host.locator('.buzzes li').count()) === 2, 'the second press listed');
  const rows = await host.locator('.buzzes li').allInnerTexts();
  assert.equal(rows[0], '🥇 דנה (האריות)');
  assert.match(rows[1], /^2\. יוסי \(הנשרים\) אחרי \d+ אלפיות שנייה$/);
  assert.deepEqual(await axe(host), [], 'axe on the host\'s view with the presses');
  // The host's view shows the code of the host's own remote.
  await host.click('#roomBtn');
  await host.waitForSelector('#roomDlg .qr');
  assert.deepEqual(await drawnModules(host), modulesOf(room.remote), 'the host\'s QR code is the remote');
  assert.match(await host.locator('#roomDlg').innerText(), /לטלפון של המנחה בלבד/);
  assert.deepEqual(await axe(host), [], 'axe on the host\'s room panel');

  // A reload keeps the press and the room: a later press still reaches the list.
  await page.bringToFront();
  await page.reload();
  await page.waitForSelector('.rhead .buzzed');
  await page.waitForFunction(() => !document.getElementById('armBtn').hidden);
  const gila = await phone(t, room, 'גילה', 0);
  gila.buzz();
  await host.waitForFunction(() => document.querySelectorAll('.buzzes li').length === 3);
  await page.keyboard.press('Control+z');
  await page.waitForSelector('.rhead .buzzed', { state: 'detached' });
  assert.equal((await readScreen(page)).turn, 'הנשרים', 'the turn back');
  assert.equal(await page.getAttribute('#armBtn', 'aria-pressed'), 'true', 'still armed');
  // The press redone: the phones are told who was first again, and a press
  // now is no new first one.
  const seen = yossi.got.length;
  await page.keyboard.press('Control+y');
  await page.waitForSelector('.rhead .buzzed');
  await waitFor(() => yossi.got.slice(seen).find((m) => m.t === 'buzzers' && m.state === 'won'), 'the win redone');
  assert.deepEqual(yossi.got.slice(seen).find((m) => m.t === 'buzzers' && m.state === 'won').winner,
    { name: 'דנה', team: 1 });
  const heard = gila.got.length;
  gila.buzz();
  gila.send({ t: 'ping' });
  await waitFor(() => gila.got.slice(heard).find((m) => m.t === 'pong'), 'the pong after the press');
  assert.equal(gila.got.slice(heard).find((m) => m.t === 'buzzed'), undefined, 'no first press after a redo');
  await page.keyboard.press('Control+z');
  await page.waitForSelector('.rhead .buzzed', { state: 'detached' });
  await page.keyboard.press('Control+z');
  assert.equal(await page.getAttribute('#armBtn', 'aria-pressed'), 'false', 'the arming taken back');
  await yossi.next((m) => m.t === 'buzzers' && m.state === 'idle', 'the phones disarmed');
  await host.waitForFunction(() => /הזמזמים כבויים/.test(document.querySelector('.buzzes').textContent));
  assert.deepEqual(errors, []);
});

test('the phone page at phone size joins from the join address, sees the open answer, and its buzz shows on the board', async (t) => {
  const { page, room, errors } = await boardWithRoom(t, FOOD);
  await page.keyboard.press('q');
  await page.click('#startBtn');
  await page.keyboard.press('1');
  const context = await world.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  t.after(() => context.close());
  const phonePage = await context.newPage();
  phonePage.on('pageerror', (e) => errors.push(e.message));
  await phonePage.goto(room.join);
  await phonePage.locator('#teamList [data-team="1"]').tap();
  await phonePage.fill('#name', 'רותי');
  await phonePage.locator('#joinBtn').tap();
  await phonePage.waitForFunction(() => /סופגניות/.test(document.getElementById('answers').textContent));

  await page.keyboard.press('b');
  await phonePage.waitForSelector('#buzz:not([disabled])');
  await phonePage.locator('#buzz').tap();
  await page.waitForSelector('.rhead .buzzed');
  assert.equal((await page.locator('.rhead .buzzed').textContent()).replace(/\s+/g, ' ').trim(), '🔔 רותי · האריות');
  assert.equal((await readScreen(page)).turn, 'האריות');
  await shot(phonePage, 'room-phone-390');
  assert.deepEqual(errors, []);
});

test('no message to a player\'s phone, and no view the board sends, holds an answer still hidden', async (t) => {
  const { page, room, sent, errors } = await boardWithRoom(t, FOOD, { width: 1920, height: 1080 });
  const dana = await phone(t, room, 'דנה', 0);
  await page.keyboard.press('q');
  await page.click('#startBtn');
  await page.keyboard.press('2');
  await page.keyboard.press('b');
  await dana.next((m) => m.t === 'buzzers' && m.state === 'armed', 'armed');
  dana.buzz();
  await page.waitForSelector('.rhead .buzzed');
  await shot(page, 'room-buzz-1920');
  for (let i = 0; i < 3; i++) await page.keyboard.press('x');
  await page.waitForSelector('.steal');
  await press(page, '✘ הגניבה נכשלה');
  await page.keyboard.press('n');
  await dana.next((m) => m.t === 'view' && m.view.round === 1 && m.view.screen === 'round', 'the second round');

  const last = dana.got.filter((m) => m.t === 'view').at(-1).view;
  assert.deepEqual([last.q, last.answers], ['מה מדליקים?', [null, null, null]], 'the new round shows nothing yet');
  assert.ok(dana.got.some((m) => JSON.stringify(m).includes('לביבות')), 'the open answer reaches the phone');
  const views = sent.filter((s) => s.path === '/api/room/state').map((s) => JSON.stringify(s.body.view));
  assert.ok(views.length > 0);
  for (const hidden of ['סופגניות', 'שוקולד', 'נרות', 'חנוכייה', 'מדורה']) {
    assert.deepEqual(dana.got.filter((m) => JSON.stringify(m).includes(hidden)), [], `${hidden} reached a phone`);
    assert.deepEqual(views.filter((v) => v.includes(hidden)), [], `${hidden} in a view`);
  }
  assert.deepEqual(errors, []);
});

test('the host\'s remote on a phone-sized page runs the round, and the board follows', async (t) => {
  const { page, room, errors } = await boardWithRoom(t, ROOM, { width: 1366, height: 768 });
  await shot(page, 'room-panel-1366');
  await page.keyboard.press('q');
  await page.click('#startBtn');

  const context = await world.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  t.after(() => context.close());
  const remote = await context.newPage();
  remote.on('pageerror', (e) => errors.push(e.message));
  await remote.goto(room.remote);
  await remote.waitForSelector('.round.host');
  assert.equal(await remote.locator('#roomBtn').count(), 0, 'no room button on the remote');

  await remote.locator('.ha[data-k="1"]').tap();
  await page.waitForSelector('.slot[data-k="1"].open');
  assert.equal((await readScreen(page)).slots[1], 'לשתות מים 20');
  await remote.waitForSelector('.ha[data-k="1"].open');

  await remote.locator('#armBtn').tap();
  await page.waitForFunction(() => document.getElementById('armBtn').getAttribute('aria-pressed') === 'true');
  await remote.waitForFunction(() => document.getElementById('armBtn').getAttribute('aria-pressed') === 'true');
  await remote.locator('#cdBtn').tap();
  await page.waitForSelector('.rhead .cdslot .dial');
  await remote.waitForSelector('.cd .cdslot .dial');
  await remote.evaluate(() => window.scrollTo(0, 0));
  await shot(remote, 'room-remote-390');
  await shot(page, 'room-countdown-1366');

  // The room closed from the program: the board says so.
  const { api } = require('./lib/game');
  assert.equal((await api(world.app, '/api/room/close', {})).status, 200);
  await page.waitForFunction(() => /החדר נסגר/.test(document.getElementById('roomDlg').textContent));
  assert.equal(await page.locator('#armBtn').isHidden(), true);
  await remote.waitForFunction(() => /החדר נסגר/.test(document.getElementById('remoteState').textContent));

  const wide = await remote.evaluate(() => document.scrollingElement.scrollWidth - window.innerWidth);
  assert.ok(wide <= 1, `the remote runs ${wide} px off the side`);
  const small = await remote.evaluate(() => [...document.querySelectorAll('.ha, #screen .btn, .cdl select, .pbar .ib')]
    .filter((b) => b.getClientRects().length && b.getBoundingClientRect().height < 34).map((b) => b.textContent.trim()));
  assert.deepEqual(small, [], 'buttons a thumb can press');
  assert.deepEqual(await axe(remote), [], 'axe on the remote');
  assert.deepEqual(errors, []);
});

test('the countdown without a room: started on the host\'s view, shown on the board, ticks at the end, then a sound and nothing else', async (t) => {
  const context = await world.browser.newContext({ viewport: { width: 1280, height: 800 } });
  t.after(() => context.close());
  await context.addInitScript(recordTones);
  await context.clock.install();
  const board = await context.newPage();
  await board.goto((await playJob(world.app, FOOD)).url);
  await board.waitForSelector('#screen > *');
  await holdClock(context.clock, board);
  await board.click('#startBtn');
  const [host] = await Promise.all([context.waitForEvent('page'), board.click('#hostBtn')]);
  await host.waitForSelector('.cd');
  await host.selectOption('#cdLen', '10');
  await host.click('#cdBtn');
  await board.waitForSelector('.rhead .cdslot .dial');
  assert.equal(await board.locator('.rhead .cdslot .dial').innerText(), '10');
  assert.equal(await host.locator('#cdBtn').innerText(), '⏹ לעצור');

  await context.clock.runFor(4000);
  assert.equal(await board.locator('.rhead .cdslot .dial').innerText(), '6');
  assert.deepEqual(await board.evaluate(() => window.tones), [], 'no tick before the last seconds');
  await context.clock.runFor(6000);
  const tones = await board.evaluate(() => window.tones);
  assert.deepEqual(tones, [...Array(5).fill('square 1200'), 'triangle 523'], 'five ticks and the end');
  assert.deepEqual(await host.evaluate(() => window.tones), [], 'the host\'s view is silent');
  const before = await readScreen(board);
  await context.clock.runFor(4000);
  assert.equal(await board.locator('.rhead .cdslot .dial').count(), 0, 'the dial goes');
  assert.deepEqual(await readScreen(board), before, 'nothing else happens');

  // T on the board starts it with the length the host chose last; T stops it.
  await board.keyboard.press('t');
  assert.equal(await board.locator('.rhead .cdslot .dial').innerText(), '10');
  await board.keyboard.press('t');
  assert.equal(await board.locator('.rhead .cdslot .dial').count(), 0);
});

test('without a local network the room button says so in Hebrew, and nothing of the room shows', async (t) => {
  // A documentation address that is on no interface here: the program finds
  // nowhere to listen, as on a computer with no local network.
  await world.app.stop();
  world.app = await startApp({ files: { 'prefs.json': '{"accepted": true}' }, env: { PELORIN_ROOM_ADDRESS: '192.0.2.1' } });
  const context = await world.browser.newContext({ viewport: { width: 1280, height: 800 } });
  t.after(() => context.close());
  const page = await context.newPage();
  await page.goto((await playJob(world.app, FOOD)).url);
  await page.waitForSelector('#screen > *');
  const [reply] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/api/room/open')),
    page.click('#roomBtn'),
  ]);
  const { error } = await reply.json();
  assert.match(error, /רשת מקומית/);
  await page.waitForFunction(() => /אי אפשר לפתוח חדר/.test(document.getElementById('roomDlg').textContent));
  assert.equal(await page.locator('#roomDlg .rsay').innerText(), error);
  assert.equal(await page.locator('#roomDlg .qr').count(), 0);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#armBtn').isHidden(), true);
  await page.keyboard.press('q');
  assert.equal(await page.locator('#roomDlg').isHidden(), true, 'Q shows nothing without a room');
});
