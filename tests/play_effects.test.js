'use strict';
// Play's effects that need no page: ranking, the winners' screen, the
// countdown, the stored progress and the seven sounds, with stand-ins for
// the browser's audio, storage and timers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('./lib/core.js');

// An audio context that records every tone it is asked for.
function fakeAudio() {
  const tones = [];
  class Param {
    constructor(tone, name) {
      this.tone = tone;
      this.name = name;
    }
    setValueAtTime(v, t) {
      this.tone[this.name].push(['set', v, t]);
    }
    exponentialRampToValueAtTime(v, t) {
      this.tone[this.name].push(['ramp', v, t]);
    }
  }
  class AudioContext {
    constructor() {
      this.currentTime = 10;
      this.state = 'running';
      this.destination = {};
      AudioContext.made += 1;
    }
    createOscillator() {
      const tone = { type: '', frequency: [], gain: [], start: null, stop: null };
      tones.push(tone);
      return {
        set type(v) { tone.type = v; },
        frequency: new Param(tone, 'frequency'),
        connect() {},
        start(t) { tone.start = t; },
        stop(t) { tone.stop = t; },
      };
    }
    createGain() {
      const tone = tones[tones.length - 1];
      return { gain: new Param(tone, 'gain'), connect() {} };
    }
  }
  AudioContext.made = 0;
  return { AudioContext, tones };
}

function fakeStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => items.set(k, String(v)),
    removeItem: (k) => items.delete(k),
  };
}

function page(extra = {}) {
  const audio = fakeAudio();
  const storage = fakeStorage();
  const { context } = load({
    globals: Object.assign({
      AudioContext: audio.AudioContext,
      localStorage: storage,
      document: { getElementById: () => null },
      performance: { now: () => 0 },
    }, extra),
  });
  return { Play: context.Play, audio, storage };
}

const teams = (...scores) => scores.map((score, i) => ({ name: `קבוצה ${i + 1}`, score }));

test('ranking: highest first, equal scores keep team order', () => {
  const { Play } = page();
  assert.deepEqual(plain(Play.ranking(teams(3, 7, 7, 0))), [
    { name: 'קבוצה 2', score: 7, i: 1 }, { name: 'קבוצה 3', score: 7, i: 2 },
    { name: 'קבוצה 1', score: 3, i: 0 }, { name: 'קבוצה 4', score: 0, i: 3 },
  ]);
});

test('winScreen: the heading, the places and the win sound', async (t) => {
  const cases = [
    ['a tie of two', teams(5, 5), undefined, 'תיקו!', ['1. קבוצה 1', '2. קבוצה 2']],
    ['one team is never a tie', teams(4), undefined, 'הקבוצה המנצחת: קבוצה 1', ['1. קבוצה 1']],
    ['a tie for the first place', teams(3, 7, 7), undefined, 'תיקו!', ['1. קבוצה 2', '2. קבוצה 3', '3. קבוצה 1']],
    ['a winner', teams(9, 2, 4), undefined, 'הקבוצה המנצחת: קבוצה 1', ['1. קבוצה 1', '2. קבוצה 3', '3. קבוצה 2']],
    ['a heading of its own, escaped', teams(1, 1), '<b>סוף</b>', '&lt;b&gt;סוף&lt;/b&gt;', ['1. קבוצה 1', '2. קבוצה 2']],
  ];
  for (const [name, list, title, heading, places] of cases) {
    await t.test(name, () => {
      const { Play, audio } = page();
      const html = Play.winScreen(list, title);
      assert.match(html, new RegExp(`<h2>${heading.replace(/[!()]/g, '\\$&')}</h2>`));
      const rows = [...html.matchAll(/<li><span>([^<]*)<\/span>/g)].map((m) => m[1]);
      assert.deepEqual(rows, places);
      assert.deepEqual(audio.tones.map((x) => x.frequency[0][1]), [523, 659, 784, 1047, 1319]);
    });
  }
  await t.test('team names are escaped', () => {
    const { Play } = page();
    const html = Play.winScreen([{ name: '<img src=x>', score: 2 }, { name: 'א', score: 1 }]);
    assert.ok(!html.includes('<img'));
    assert.ok(html.includes('הקבוצה המנצחת: &lt;img src=x&gt;'));
  });
});

test('timerHTML: the fill share and the low state', async (t) => {
  const cases = [
    [10, 60, '0.167', true],
    [11, 60, '0.183', false],
    [5, 0, '0.000', true],
    [60, 60, '1.000', false],
  ];
  const { Play } = page();
  for (const [left, total, share, low] of cases) {
    await t.test(`${left} of ${total}`, () => {
      const html = Play.timerHTML(left, total);
      assert.ok(html.includes(`--p:${share}`), html);
      assert.equal(/class="dial low"/.test(html), low);
      assert.ok(html.includes(`<span>${left}</span>`));
    });
  }
});

test('Timer: ticks every second, pauses and goes on, ends at 0', () => {
  const timers = [];
  const { Play } = page({
    setInterval: (fn, ms) => {
      timers.push({ fn, ms, on: true });
      return timers.length - 1;
    },
    clearInterval: (h) => {
      timers[h].on = false;
    },
  });
  const ticks = [];
  let ended = 0;
  const timer = new Play.Timer(3, (left, total) => ticks.push([left, total]), () => ended++);
  const run = () => timers.filter((x) => x.on).forEach((x) => x.fn());
  assert.equal(timer.running(), false);
  timer.start();
  timer.start(); // a running countdown is not started twice
  assert.equal(timers.filter((x) => x.on).length, 1);
  assert.equal(timers[0].ms, 1000);
  run();
  timer.stop();
  assert.equal(timer.running(), false);
  assert.equal(timer.left(), 2);
  timer.start();
  run();
  run();
  run(); // stopped at 0: nothing more
  assert.deepEqual(ticks, [[3, 3], [2, 3], [2, 3], [1, 3], [0, 3]]);
  assert.equal(ended, 1);
  assert.equal(timer.running(), false);
});

test('store: JSON in storage, and nothing thrown when storage fails', () => {
  const { Play, storage } = page();
  const s = Play.store('k');
  assert.equal(s.get(), null);
  s.set({ a: [1, 2] });
  assert.equal(storage.items.get('k'), '{"a":[1,2]}');
  assert.deepEqual(plain(s.get()), { a: [1, 2] });
  storage.items.set('k', 'not json');
  assert.equal(s.get(), null);
  s.clear();
  assert.equal(storage.items.has('k'), false);

  const broken = () => {
    throw new Error('storage is off');
  };
  const off = page({ localStorage: { getItem: broken, setItem: broken, removeItem: broken } }).Play.store('k');
  assert.equal(off.get(), null);
  off.set(1);
  off.clear();
});

// [sound, [frequency, duration, wave, peak, delay] per tone]
const SOUNDS = [
  ['sDing', [[880, 0.18, 'triangle', 0.22, 0], [1320, 0.35, 'triangle', 0.2, 0.1]]],
  ['sPop', [[660, 0.12, 'triangle', 0.2, 0], [990, 0.2, 'triangle', 0.18, 0.09]]],
  ['sWrong', [[170, 0.5, 'square', 0.14, 0], [140, 0.6, 'square', 0.12, 0.12]]],
  ['sWin', [523, 659, 784, 1047, 1319].map((f, k) => [f, 0.25, 'triangle', 0.22, 0.1 * k])],
  ['sTick', [[1200, 0.05, 'square', 0.05, 0]]],
  ['sBuzz', [[110, 0.9, 'sawtooth', 0.16, 0]]],
  ['sSpin', Array.from({ length: 14 }, (_, k) => [500 + 40 * k, 0.05, 'triangle', 0.08, 0.09 * k])],
];

const near = (a, b) => Math.abs(a - b) < 1e-9;

test('the seven sounds, tone by tone', async (t) => {
  for (const [sound, tones] of SOUNDS) {
    await t.test(sound, () => {
      const { Play, audio } = page();
      Play[sound]();
      assert.equal(audio.tones.length, tones.length);
      tones.forEach(([f, d, wave, peak, delay], i) => {
        const got = audio.tones[i];
        const t0 = 10 + delay;
        assert.equal(got.type, wave);
        assert.deepEqual(got.frequency.map((x) => x[1]), [f]);
        assert.ok(near(got.start, t0), `${sound} tone ${i} starts at ${got.start}`);
        assert.ok(near(got.stop, t0 + d + 0.05));
        const [set, rise, fall] = got.gain;
        assert.deepEqual([set[0], set[1]], ['set', 0.0001]);
        assert.deepEqual([rise[0], rise[1]], ['ramp', peak]);
        assert.ok(near(rise[2], t0 + 0.02));
        assert.deepEqual([fall[0], fall[1]], ['ramp', 0.0001]);
        assert.ok(near(fall[2], t0 + d));
      });
    });
  }
});

test('tone: defaults, one audio output, and silence without audio', () => {
  const { Play, audio } = page();
  Play.tone(440, 0.5);
  Play.tone(220, 0.5, 'square', 0.1, 1);
  assert.equal(audio.AudioContext.made, 1, 'the output is made once and reused');
  assert.equal(audio.tones[0].type, 'sine');
  assert.equal(audio.tones[0].gain[1][1], 0.2);
  assert.equal(audio.tones[1].start, 11);

  class Refused {
    constructor() {
      throw new Error('no audio device');
    }
  }
  const silent = page({ AudioContext: Refused }).Play;
  silent.sDing(); // ignored
  silent.winScreen(teams(1, 2));
});
