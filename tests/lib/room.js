'use strict';
// Simulated phones and a simulated board for the room's process tests and
// its benchmark: the real program started with its room listener on
// 127.0.0.2 (the test setting), a game handed to a play window, the room
// opened as the board opens it, and phones speaking the live channel
// through npm `ws`.
const crypto = require('node:crypto');
const http = require('node:http');
const WebSocket = require('ws');
const proc = require('./proc.js');
const { sampleGame } = require('./games.js');

const ROOM_ADDRESS = '127.0.0.2';
const PORT = proc.FIXED_PORT;

function api(token, target, body, timeout = 30000) {
  return proc.http({
    port: PORT,
    path: target,
    method: 'POST',
    headers: { 'X-Token': token, 'Content-Type': 'application/json' },
    body: typeof body === 'string' ? body : JSON.stringify(body),
    timeout,
  });
}

// POST to an endpoint that must succeed; its parsed reply.
async function call(token, target, body, timeout) {
  const reply = await api(token, target, body, timeout);
  if (reply.status !== 200) throw new Error(`${target}: ${reply.status} ${reply.body}`);
  return JSON.parse(reply.body);
}

// Starts the program (the test build unless `binary`), hands it the sample
// game as the editor's "play" does, and opens a room for that game (unless
// `open` is false). `t` ends it all when the test ends.
async function openRoom(t, { env = {}, binary, game = sampleGame(), open = true } = {}) {
  const world = proc.makeWorld();
  const app = await proc.startFor(t, world, {
    env: { PELORIN_ROOM_ADDRESS: ROOM_ADDRESS, ...env },
    ...(binary ? { binary } : {}),
  });
  const token = await proc.pageToken(PORT);
  await call(token, '/api/play', { data: game });
  const play = await proc.waitFor(() => world.windows().find((w) => w.url.includes('/play?job=')),
    'the play window');
  const job = new URL(play.url).searchParams.get('job');
  if (!open) return { world, app, token, job };
  const room = await call(token, '/api/room/open', { job });
  const port = Number(new URL(room.short).port);
  return { world, app, token, job, room, port, host: `${ROOM_ADDRESS}:${port}` };
}

// One request to the room listener; `host` is the Host header (default its
// own), `from` the local address it comes from.
function roomGet(port, target, { host, headers = {}, method = 'GET', from = '127.0.0.1' } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({
      host: ROOM_ADDRESS,
      port,
      path: target,
      method,
      localAddress: from,
      agent: false,
      setHost: false,
      headers: { Host: host === undefined ? `${ROOM_ADDRESS}:${port}` : host, ...headers },
      timeout: 10000,
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({
        status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('utf8'),
      }));
    });
    req.on('timeout', () => req.destroy(new Error('no reply')));
    req.on('error', reject);
    req.end();
  });
}

function newDevice() {
  return crypto.randomBytes(18).toString('base64url');
}

// A phone on the live channel: every message it gets is kept, in order.
// `from` is the local address it connects from (the room slows wrong codes
// down per address).
class Phone {
  constructor(port, { from = '127.0.0.1', device = newDevice() } = {}) {
    this.device = device;
    this.messages = [];
    this.times = [];  // performance.now() at each message's arrival
    this.waiters = [];
    this.ws = new WebSocket(`ws://${ROOM_ADDRESS}:${port}/live`, { localAddress: from });
    this.ws.on('message', (data, binary) => {
      const text = data.toString('utf8');
      this.times.push(performance.now());
      this.messages.push(binary ? { binary: text } : JSON.parse(text));
      this.wake();
    });
    this.ws.on('error', () => {});
    this.closed = new Promise((resolve) => {
      this.ws.on('close', () => {
        this.isClosed = true;
        this.wake();
        resolve();
      });
    });
    this.opened = new Promise((resolve, reject) => {
      this.ws.once('open', resolve);
      this.ws.once('close', () => reject(new Error('closed before it opened')));
    });
  }

  wake() {
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w();
  }

  send(message) {
    this.ws.send(typeof message === 'string' ? message : JSON.stringify(message));
  }

  // The first message at index `from` or later that `match` accepts.
  async next(match, what = 'a message', ms = 15000, from = 0) {
    const end = Date.now() + ms;
    for (;;) {
      const found = this.messages.slice(from).find(match);
      if (found) return found;
      if (this.isClosed) throw new Error(`closed while waiting for ${what}`);
      if (Date.now() > end) {
        throw new Error(`no ${what} within ${ms} ms; got ${JSON.stringify(this.messages)}`);
      }
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, 200);
      });
    }
  }

  // Sends `message` and waits for the first reply of type `t` after it.
  async ask(message, t) {
    const from = this.messages.length;
    this.send(message);
    return this.next((m) => m.t === t || (Array.isArray(t) && t.includes(m.t)), `"${t}"`, 15000,
      from);
  }

  async join(code, team, name) {
    await this.opened;
    const message = { t: 'join', code, device: this.device };
    if (team !== undefined) Object.assign(message, { team, name });
    return this.ask(message, ['joined', 'teams', 'refused']);
  }

  close() {
    this.ws.terminate();
    return this.closed;
  }
}

// Long-polls the board's events into `events` until stop() is called.
function eventReader(token, job) {
  const reader = {
    events: [],
    times: [],  // performance.now() at each event's arrival
    last: 0,
    open: true,
    running: true,
    async until(match, what = 'an event', ms = 15000) {
      return proc.waitFor(() => {
        if (reader.error) throw reader.error;
        return reader.events.find(match);
      }, what, ms);
    },
    stop() {
      reader.running = false;
    },
  };
  reader.done = (async () => {
    while (reader.running) {
      let reply;
      try {
        reply = await call(token, '/api/room/events', { after: reader.last, job });
      } catch (e) {
        // The program ended under a poll at the end of a test.
        if (!reader.running) break;
        throw e;
      }
      const at = performance.now();
      reader.events.push(...reply.events);
      reader.times.push(...reply.events.map(() => at));
      reader.last = reply.last;
      reader.open = reply.open;
      if (!reply.open) break;
    }
  })().catch((e) => {
    reader.error = e;
  });
  return reader;
}

module.exports = { ROOM_ADDRESS, api, call, openRoom, roomGet, newDevice, Phone, eventReader };
