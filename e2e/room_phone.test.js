'use strict';
// A player's phone in the room: the join page at phone size, served by the
// program's room listener (bound to 127.0.0.2 by its test setting), with the
// board's side driven through the program's loopback endpoints as the game
// window drives them. What the phone sends and receives is read from its
// real WebSocket frames. Every screen is checked at 390 x 844 and 360 x 640
// (nothing runs off the side, thumb-sized controls, axe clean); with
// PELORIN_SHOTS set to a folder each is also saved there as a picture.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const axe = require('axe-core');
const { chromium } = require('playwright-core');
const { startApp, waitFor, CHROMIUM_ARGS } = require('./lib/app');
const { api, playJob } = require('./lib/game');
const { ROOM, LONG_Q } = require('./lib/games');

const ROOM_ADDRESS = '127.0.0.2';
// The browser looks no name up; the room's address is let through as the
// program's own is.
const BROWSER_ARGS = CHROMIUM_ARGS.map((a) => (a.startsWith('--host-resolver-rules=') ? `${a}, EXCLUDE ${ROOM_ADDRESS}` : a));

const world = {};
test.before(async () => {
  world.app = await startApp({ files: { 'prefs.json': '{"accepted": true}' }, env: { PELORIN_ROOM_ADDRESS: ROOM_ADDRESS } });
  world.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: BROWSER_ARGS });
});
test.after(async () => {
  if (world.browser) await world.browser.close();
  if (world.app) await world.app.stop();
});
const SHOTS = process.env.PELORIN_SHOTS || '';
const PHONE = { width: 390, height: 844 };
const SIZES = [PHONE, { width: 360, height: 640 }];
const TAP_PX = 48;
const EVENT_WAIT_MS = 30000;
const HOSTILE = '<img src=x onerror="window.hacked=1">';

const COLOURS = ['#e63946', '#2f8ff0', '#2bb673'];

// The board's public view of round 1 with answers 1 and 3 of 8 open, as the
// game window builds it; `over` replaces members.
function viewOf(over = {}) {
  return {
    title: ROOM.title,
    screen: 'round',
    round: 0,
    rounds: 2,
    q: LONG_Q.slice(0, 140),
    answers: [{ t: 'לשתות מים', n: 20 }, null, { t: 'לשכב על הספה', n: 10 }, null, null, null, null, null],
    bank: 30,
    strikes: 1,
    maxStrikes: 3,
    phase: 'play',
    turn: 1,
    teams: ROOM.teams.map((name, i) => ({ name, color: COLOURS[i], score: [120, 85, 40][i] })),
    timer: null,
    winners: [],
    ...over,
  };
}

// A room opened for a new game window of ROOM, and a cursor over its events.
// `withView`: the game window sends its view at once, as it does.
async function openRoom({ withView = true } = {}) {
  const { url } = await playJob(world.app, ROOM);
  const job = new URL(url).searchParams.get('job');
  const r = await api(world.app, '/api/room/open', { job });
  boardJob = job;
  assert.equal(r.status, 200, JSON.stringify(r.body));
  assert.match(r.body.join, /^http:\/\/127\.0\.0\.2:\d+\/\?c=\d+$/);
  // The game window sends its view as soon as the room opens: the teams
  // the phones are offered are the view's.
  if (withView) await board('/api/room/state', { view: viewOf({ screen: 'intro', q: '', answers: [] }) });
  return { ...r.body, after: 0 };
}

// The game window's call of a room endpoint: it names its job in each.
let boardJob = '';
async function board(pathName, body) {
  const r = await api(world.app, pathName, { ...body, job: boardJob });
  assert.equal(r.status, 200, `${pathName}: ${JSON.stringify(r.body)}`);
  return r.body;
}

// Long polls the room's events until one that `match` accepts; the cursor
// moves past every event read.
async function nextEvent(room, match, what) {
  const end = Date.now() + EVENT_WAIT_MS;
  while (Date.now() < end) {
    const r = await board('/api/room/events', { after: room.after });
    for (const ev of r.events) {
      room.after = Math.max(room.after, ev.seq);
      if (match(ev)) return ev;
    }
  }
  throw new Error(`no event: ${what}`);
}

function parse(payload) {
  try {
    return JSON.parse(String(payload));
  } catch (e) {
    return { unreadable: String(payload) };
  }
}

// A phone: a browser context of its own (its own storage, so its own
// device), with every frame its page sends and receives recorded, and its
// sockets within reach so a test can cut them as a network would.
async function openPhone(t, url) {
  const context = await world.browser.newContext({
    viewport: PHONE, isMobile: true, hasTouch: true, reducedMotion: 'reduce',
  });
  t.after(() => context.close());
  await context.addInitScript(() => {
    const Native = window.WebSocket;
    window.testSockets = [];
    window.WebSocket = function (address, protocols) {
      const socket = new Native(address, protocols);
      window.testSockets.push(socket);
      return socket;
    };
    window.WebSocket.prototype = Native.prototype;
    // No phone here to shake: each vibration asked for is kept.
    window.testVibrations = [];
    Object.defineProperty(Navigator.prototype, 'vibrate', {
      configurable: true,
      value: (pattern) => window.testVibrations.push(pattern) > 0,
    });
  });
  const page = await context.newPage();
  const phone = { context, page, sent: [], got: [], errors: [] };
  page.on('pageerror', (e) => phone.errors.push(e.message));
  // The listener's content policy is strict: the page must ask nothing of it.
  page.on('console', (m) => {
    if (/Content Security Policy/.test(m.text())) phone.errors.push(m.text());
  });
  page.on('websocket', (ws) => {
    // Pings come every 20 s whatever the test does; they are left out.
    ws.on('framesent', (f) => {
      const m = parse(f.payload);
      if (m.t !== 'ping') phone.sent.push(m);
    });
    ws.on('framereceived', (f) => phone.got.push(parse(f.payload)));
  });
  await page.goto(url);
  return phone;
}

const shown = (page) => page.evaluate(() => ['joinCode', 'joinTeam', 'play', 'closed']
  .find((id) => !document.getElementById(id).hidden));

async function onScreen(page, id) {
  await waitFor(async () => (await shown(page)) === id, `the ${id} screen`);
}

const textOf = (page, sel) => page.locator(sel).innerText();

async function untilText(page, sel, want) {
  await waitFor(async () => {
    const text = await textOf(page, sel);
    return (typeof want === 'string' ? text.includes(want) : want.test(text)) && text;
  }, `${sel} to show ${want}`);
}

// A finger on the middle of the element, whether it is enabled or not.
async function tapOn(page, sel) {
  const box = await page.locator(sel).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}

async function joinTeam(page, team, name) {
  await onScreen(page, 'joinTeam');
  await page.locator('.team').nth(team).tap();
  await page.fill('#name', name);
  await page.locator('#joinBtn').tap();
  await onScreen(page, 'play');
}

// What does not suit a phone on the screen as it stands: anything wider
// than the screen, a visible control smaller than a thumb, a field whose
// text is small enough that phones zoom in on it.
function misfits(page) {
  return page.evaluate((tap) => {
    const out = [];
    const doc = document.scrollingElement;
    if (doc.scrollWidth > window.innerWidth + 1) out.push(`page ${doc.scrollWidth} wide`);
    for (const el of document.querySelectorAll('button, input, a')) {
      const r = el.getBoundingClientRect();
      if (!r.width) continue;
      if (r.height < tap - 0.5) out.push(`${el.id || el.className} ${Math.round(r.height)} px high`);
      if (r.right > window.innerWidth + 1 || r.left < -1) out.push(`${el.id || el.className} off the side`);
      if (el.tagName === 'INPUT' && parseFloat(getComputedStyle(el).fontSize) < 16) out.push(`${el.id} text too small`);
    }
    return out;
  }, TAP_PX);
}

async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axe.source });
  return page.evaluate(() => window.axe.run(document).then((r) => r.violations.map((v) => ({
    id: v.id, nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 3),
  }))));
}

// The screen as it stands, at each phone size: fitting, axe clean, and
// saved when pictures are asked for. `more` checks anything else per size.
async function look(page, name, more) {
  for (const size of SIZES) {
    await page.setViewportSize(size);
    const at = `${name} at ${size.width}x${size.height}`;
    assert.deepEqual(await misfits(page), [], at);
    assert.deepEqual(await axeViolations(page), [], at);
    if (more) await more(size, at);
    if (SHOTS) {
      const file = path.join(SHOTS, `room-phone-${name}-${size.width}x${size.height}.png`);
      await page.screenshot({ path: file, fullPage: true });
    }
  }
  await page.setViewportSize(PHONE);
}

// The board as the phone draws it.
function readBoard(page) {
  return page.evaluate(() => {
    const all = (sel) => [...document.querySelectorAll(sel)];
    return {
      team: document.getElementById('myTeam').textContent,
      name: document.getElementById('myName').textContent,
      score: document.getElementById('myScore').textContent,
      round: document.getElementById('roundNo').textContent,
      question: document.getElementById('q').textContent,
      answers: all('#answers li').map((li) => (li.classList.contains('shut') ? `${li.querySelector('.an').textContent} -`
        : ['.an', '.at', '.ap'].map((sel) => li.querySelector(sel).textContent).join(' '))),
      bank: document.getElementById('bank').textContent,
      strikes: all('.strike.lit').length,
      scores: all('#scores li').map((li) => `${li.querySelector('.tn').textContent} ${li.querySelector('.ts').textContent}` +
        (li.querySelector('.tt') ? ' בתור' : '')),
      accent: getComputedStyle(document.documentElement).getPropertyValue('--ta').trim(),
    };
  });
}

const buzzState = (page) => page.evaluate(() => {
  const b = document.getElementById('buzz');
  return {
    on: !b.disabled,
    text: document.getElementById('buzzText').textContent,
    note: document.getElementById('note').textContent,
  };
});

test('a phone joins from the QR link, sees the board as the room does, and buzzes first once armed', async (t) => {
  const room = await openRoom();
  const phone = await openPhone(t, room.join);
  const { page } = phone;

  // The link carries the code: the phone asks the program at once and is
  // offered the game's teams.
  await onScreen(page, 'joinTeam');
  assert.deepEqual(phone.sent[0], { t: 'join', code: room.code, device: phone.sent[0].device });
  assert.match(phone.sent[0].device, /^[A-Za-z0-9_-]{22}$/);
  assert.deepEqual(await page.locator('.team .tn').allInnerTexts(), ROOM.teams);
  await page.locator('#joinBtn').tap();
  assert.equal(await textOf(page, '#teamMsg'), 'בחרו קבוצה.');
  // One radio group: the arrows move the choice, round the ends.
  const checked = () => page.locator('.team[aria-checked="true"] .tn').allInnerTexts();
  await page.locator('.team').first().focus();
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await checked(), [ROOM.teams[0]]);
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await checked(), [ROOM.teams[2]]);
  await page.locator('.team').nth(1).tap();
  assert.deepEqual(await checked(), [ROOM.teams[1]]);
  await page.locator('#joinBtn').tap();
  assert.equal(await textOf(page, '#teamMsg'), 'כתבו את השם שלכם.');
  await look(page, 'team');
  await page.fill('#name', '  דנה  ');
  await page.locator('#joinBtn').tap();
  await onScreen(page, 'play');
  assert.deepEqual(phone.sent.at(-1), { t: 'join', code: room.code, device: phone.sent[0].device, team: 1, name: 'דנה' });
  const joined = await nextEvent(room, (ev) => ev.type === 'players' && ev.players.length === 1, 'the player joined');
  assert.deepEqual(joined.players, [{ name: 'דנה', team: 1, online: true }]);
  assert.equal(await textOf(page, '#q'), 'המשחק עוד רגע מתחיל');
  await look(page, 'intro');

  // The board's view, drawn as the room sees it: open answers with their
  // points, the rest numbered blanks.
  await board('/api/room/state', { view: viewOf() });
  await untilText(page, '#q', LONG_Q.slice(0, 20));
  assert.deepEqual(await readBoard(page), {
    team: ROOM.teams[1],
    name: 'דנה',
    score: '85',
    round: 'סבב 1 מתוך 2',
    question: LONG_Q.slice(0, 140),
    answers: ['1 לשתות מים 20', '2 -', '3 לשכב על הספה 10', '4 -', '5 -', '6 -', '7 -', '8 -'],
    bank: '30',
    strikes: 1,
    scores: [`${ROOM.teams[0]} 120`, `${ROOM.teams[1]} 85 בתור`, `${ROOM.teams[2]} 40`],
    accent: COLOURS[1],
  });

  // A steal: with two teams the one that did not play steals and has the
  // turn; with more the board does not say which.
  const steals = [
    { teams: viewOf().teams, turn: 1, phase: '🕵️ ניסיון גניבה! קבוצה אחרת מתייעצת ונותנת תשובה אחת.', marked: [] },
    { teams: viewOf().teams.slice(0, 2), turn: 1, phase: `🕵️ ניסיון גניבה! הגניבה בידי הקבוצה: ${ROOM.teams[0]}`,
      marked: [`${ROOM.teams[0]} 120 בתור`] },
  ];
  for (const steal of steals) {
    await board('/api/room/state', { view: viewOf({ phase: 'steal', turn: steal.turn, teams: steal.teams }) });
    await untilText(page, '#phase', steal.phase);
    assert.deepEqual((await readBoard(page)).scores.filter((x) => x.endsWith('בתור')), steal.marked);
  }
  await board('/api/room/state', { view: viewOf() });
  await waitFor(async () => (await textOf(page, '#phase')) === '', 'the steal over');

  // Disarmed: the button is grey and says why, and a tap sends nothing.
  assert.deepEqual(await buzzState(page), { on: false, text: 'מחכים למנחה…', note: '' });
  await look(page, 'waiting', async (size, at) => {
    const box = await page.locator('#buzz').boundingBox();
    assert.ok(box.height >= size.height * 0.4 && box.width >= size.width * 0.9, `${at}: buzz button ${box.width}x${box.height}`);
    assert.ok(box.y + box.height <= size.height, `${at}: the buzz button ends below the screen`);
  });
  await tapOn(page, '#buzz');
  await board('/api/room/buzzers', { state: 'armed' });
  await waitFor(async () => (await buzzState(page)).on, 'the armed button');
  assert.equal(phone.sent.filter((m) => m.t === 'buzz').length, 0, 'a disarmed tap sent a buzz');
  assert.equal((await buzzState(page)).text, 'לחצו!');
  await look(page, 'armed');

  // Armed: the tap reaches the program as the round's first buzz.
  await tapOn(page, '#buzz');
  const buzz = await nextEvent(room, (ev) => ev.type === 'buzz', 'the buzz');
  assert.deepEqual({ order: buzz.order, ms: buzz.ms, player: buzz.player },
    { order: 0, ms: 0, player: { name: 'דנה', team: 1 } });
  await untilText(page, '#buzzText', 'הראשונים!');
  assert.equal(await page.evaluate(() => window.testVibrations.length), 1, 'the first buzz shakes the phone once');
  assert.equal(phone.sent.filter((m) => m.t === 'buzz').length, 1);
  assert.equal((await buzzState(page)).on, false);
  await look(page, 'first');

  // The board's countdown runs on the phone by itself.
  await board('/api/room/state', { view: viewOf({ timer: { left: 30, total: 30 } }) });
  // (waitFor takes an empty text for an answer: the empty dial is no answer.)
  const shownFirst = await waitFor(async () => (await textOf(page, '#timer')) || false, 'the countdown');
  const from = Number(shownFirst);
  const drawn = await page.locator('#timer').innerHTML();
  assert.ok(from <= 30 && from > 20, `the countdown starts at ${JSON.stringify(shownFirst)}: ${drawn}`);
  await waitFor(async () => Number(await textOf(page, '#timer')) < from, 'the countdown to go down');

  // The end of the game: the buzz button's place tells how it ended, for
  // this phone's team and for the rest.
  const endings = [
    { winners: [0, 1], text: 'תיקו!', sub: 'ביחד במקום הראשון' },
    { winners: [1], text: 'ניצחתם!', sub: 'כל הכבוד!' },
    { winners: [2], text: 'המשחק נגמר', sub: `הקבוצה המנצחת: ${ROOM.teams[2]}`, scores: [40, 85, 120] },
  ];
  for (const end of endings) {
    const teams = viewOf().teams.map((team, i) => ({ ...team, score: end.scores ? end.scores[i] : team.score }));
    await board('/api/room/state', { view: viewOf({ screen: 'end', winners: end.winners, teams }) });
    await untilText(page, '#buzzSub', end.sub);
    assert.equal((await buzzState(page)).text, end.text, JSON.stringify(end.winners));
  }
  // The scores stand from the highest down.
  assert.deepEqual((await readBoard(page)).scores, [`${ROOM.teams[2]} 120`, `${ROOM.teams[1]} 85`, `${ROOM.teams[0]} 40`]);
  assert.equal(await page.locator('#timer').innerText(), '');
  await look(page, 'end');
  assert.deepEqual(phone.errors, []);
});

test('typing the code: a wrong one is refused with its wait, then the right one lets the phone in', async (t) => {
  const room = await openRoom({ withView: false });
  const phone = await openPhone(t, room.short);
  const { page } = phone;
  await onScreen(page, 'joinCode');
  assert.equal(await page.inputValue('#code'), '');
  assert.equal(await page.getAttribute('#code', 'inputmode'), 'numeric');
  await look(page, 'code');

  await page.locator('#codeBtn').tap();
  assert.equal(await textOf(page, '#codeMsg'), 'כתבו את קוד החדר.');
  const wrong = room.code === '000000' ? '111111' : '000000';
  await page.fill('#code', `${wrong}x`);
  await page.locator('#codeBtn').tap();
  await untilText(page, '#codeMsg', /^הקוד לא נכון\. .*אפשר לנסות שוב בעוד (שנייה|\d+ שניות)\.$/);
  assert.deepEqual(phone.sent.at(-1), { t: 'join', code: wrong, device: phone.sent.at(-1).device });
  const refusal = phone.got.find((m) => m.t === 'refused');
  assert.equal(refusal.why, 'code');
  assert.ok(await page.locator('#codeBtn').isDisabled(), 'the button waits out the slow-down');
  await look(page, 'refused');

  // Once the wait is over the button comes back, and the right code opens
  // the team screen.
  await waitFor(() => page.locator('#codeBtn').isEnabled(), 'the button after the wait', refusal.wait + 10000);
  assert.equal(await textOf(page, '#codeMsg'), 'הקוד לא נכון. בדקו את הקוד שעל הלוח.');
  await page.fill('#code', room.code);
  await page.locator('#codeBtn').tap();
  // The game window has not sent its view yet, so the room has no teams to
  // offer: the phone says so and asks again until it has.
  await onScreen(page, 'joinTeam');
  assert.equal(await textOf(page, '#teamMsg'), 'המשחק עוד לא מוכן על הלוח. עוד רגע…');
  assert.equal(await page.locator('.team').count(), 0);
  await board('/api/room/state', { view: viewOf({ screen: 'intro', q: '', answers: [] }) });
  await waitFor(async () => (await page.locator('.team').count()) === ROOM.teams.length, 'the teams');
  assert.equal(await textOf(page, '#teamMsg'), '');
  await joinTeam(page, 2, 'יואב');
  assert.equal(await textOf(page, '#myTeam'), ROOM.teams[2]);
  // The address has no code, but the phone kept the one it typed: a reload
  // goes straight back to the game.
  await page.reload();
  await onScreen(page, 'play');
  assert.equal(await textOf(page, '#myName'), 'יואב');
  assert.deepEqual(phone.errors, []);
});

test('a phone comes back as the same player after a reload and after its connection drops; then the room closes', async (t) => {
  const room = await openRoom();
  const phone = await openPhone(t, room.join);
  const { page } = phone;
  await joinTeam(page, 0, 'נועה');
  await board('/api/room/state', { view: viewOf() });
  await untilText(page, '#q', LONG_Q.slice(0, 20));
  const device = phone.sent[0].device;

  // A reload (a phone's browser woken from sleep often reloads): straight
  // back to the game, asking nothing.
  const joins = phone.sent.length;
  await page.reload();
  await onScreen(page, 'play');
  await untilText(page, '#q', LONG_Q.slice(0, 20));
  assert.deepEqual(phone.sent.slice(joins), [{ t: 'join', code: room.code, device }]);
  assert.equal(await textOf(page, '#myName'), 'נועה');

  // The connection drops: the phone says so, comes back by itself and
  // draws what the board changed meanwhile.
  await page.evaluate(() => window.testSockets.forEach((s) => s.close()));
  await board('/api/room/state', { view: viewOf({ bank: 55, strikes: 2 }) });
  await untilText(page, '#bank', '55');
  assert.equal(await page.locator('.strike.lit').count(), 2);
  assert.equal(phone.sent.filter((m) => m.t === 'join').at(-1).device, device);
  assert.equal(await page.locator('#net').isHidden(), true);
  const players = await nextEvent(room, (ev) => ev.type === 'players' && ev.players[0] && ev.players[0].online,
    'the player back online');
  assert.deepEqual(players.players, [{ name: 'נועה', team: 0, online: true }]);

  // Buzzers armed while the phone was away reach it as it comes back.
  await page.evaluate(() => window.testSockets.forEach((s) => s.close()));
  await board('/api/room/buzzers', { state: 'armed' });
  await waitFor(async () => (await buzzState(page)).on, 'the armed button after the drop');

  await board('/api/room/close', {});
  await onScreen(page, 'closed');
  assert.equal(await textOf(page, '#closed h1'), 'החדר נסגר. תודה שהשתתפתם!');
  await look(page, 'closed');
  assert.deepEqual(phone.errors, []);
});

test('names and texts from the network are shown as text; the other phones see who was first', async (t) => {
  const room = await openRoom();
  const bad = await openPhone(t, room.join);
  await joinTeam(bad.page, 0, HOSTILE.slice(0, 24));
  const other = await openPhone(t, room.join);
  await joinTeam(other.page, 1, 'מיכל');

  const hostileView = viewOf({
    title: HOSTILE,
    q: `${HOSTILE} מה?`,
    answers: [{ t: HOSTILE, n: 20 }, null],
    teams: viewOf().teams.map((team, i) => (i === 2 ? { ...team, name: HOSTILE, color: 'red;}</style><b>' } : team)),
  });
  await board('/api/room/state', { view: hostileView });
  await board('/api/room/buzzers', { state: 'armed' });
  for (const p of [bad.page, other.page]) await waitFor(async () => (await buzzState(p)).on, 'armed buttons');
  await tapOn(bad.page, '#buzz');
  await nextEvent(room, (ev) => ev.type === 'buzz' && ev.order === 0, 'the first buzz');
  await untilText(other.page, '#note', `הלחיצה הראשונה: ${HOSTILE.slice(0, 24)} (${ROOM.teams[0]})`);
  await tapOn(other.page, '#buzz');
  await untilText(other.page, '#buzzText', 'הגעתם שניים');
  const second = await nextEvent(room, (ev) => ev.type === 'buzz' && ev.order === 1, 'the second buzz');
  assert.deepEqual(second.player, { name: 'מיכל', team: 1 });
  assert.equal(await other.page.evaluate(() => window.testVibrations.length), 0, 'only the first buzz shakes');
  await look(other.page, 'second');

  for (const p of [bad, other]) {
    assert.equal(await p.page.evaluate(() => window.hacked), undefined);
    assert.equal(await p.page.locator('img, [onerror], b:not(#bank):not(#roundNo b)').count(), 0);
    assert.equal(await textOf(p.page, '#answers li:first-child .at'), HOSTILE);
    assert.equal(await textOf(p.page, '#q'), `${HOSTILE} מה?`);
    assert.equal(await textOf(p.page, '#scores li:last-child .tn'), HOSTILE);
    assert.deepEqual(p.errors, []);
  }
  assert.equal(await textOf(bad.page, '#myName'), HOSTILE.slice(0, 24));
});
