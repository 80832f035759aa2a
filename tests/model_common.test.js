'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { load, plain } = require('./lib/core.js');

const { Common, context } = load();
const { UIKit } = context;

test('the design picker offers each theme once, in order, on the background its pages get', () => {
  const keys = Object.keys(Common.THEMES);
  assert.ok(keys.length > 1);
  const box = { innerHTML: '' };
  UIKit.themes(box, keys[1]);
  const offered = [...box.innerHTML.matchAll(/<label class="theme" style="--tb:([^"]+)"><input type="radio" name="theme" value="([^"]+)"( checked)?>/g)];
  assert.deepEqual(offered.map((m) => m[2]), keys);
  assert.deepEqual(offered.map((m) => !!m[3]), keys.map((_, i) => i === 1), 'only the current one is checked');
  for (const [, background, key] of offered) {
    const el = { style: {} };
    Common.themeVars(el, key);
    assert.equal(background, el.style['--tb'], key);
  }
  // No two themes look alike in the picker or on the board.
  const looks = keys.map((key) => {
    const el = { style: {} };
    Common.themeVars(el, key);
    return el.style['--ta'] + el.style['--tb'];
  });
  assert.equal(new Set(looks).size, keys.length);
});

test('esc makes text safe for HTML text and quoted attributes', () => {
  const cases = [
    ["a<b & it's", 'a&lt;b &amp; it&#39;s'],
    [null, ''],
    [undefined, ''],
    [5, '5'],
    [false, 'false'],
    ['"x">', '&quot;x&quot;&gt;'],
    ['&amp;', '&amp;amp;'], // one pass: an existing entity is escaped again, not kept
    ['&lt;', '&amp;lt;'],
    ['שלום <b>', 'שלום &lt;b&gt;']
  ];
  for (const [input, want] of cases) assert.equal(Common.esc(input), want, `esc(${JSON.stringify(input)})`);
});

test('str gives the text form cut to a length in UTF-16 code units', () => {
  const cases = [
    [null, 5, ''],
    [undefined, 0, ''],
    ['abcdef', 3, 'abc'],
    ['abc', 3, 'abc'],
    [12345, 2, '12'],
    [true, 10, 'true'],
    ['אבגד', 2, 'אב'],
    ['a😀b', 2, 'a\ud83d'], // a cut may split a surrogate pair
    ['abc', undefined, 'abc']
  ];
  for (const [v, max, want] of cases) assert.equal(Common.str(v, max), want, `str(${JSON.stringify(v)}, ${max})`);
});

test('int reads a leading decimal integer, clamps it, or gives the fallback as is', () => {
  const cases = [
    ['7x', 1, 5, 3, 5],
    ['x', 1, 5, 3, 3],
    [' -2', 1, 5, 3, 1],
    ['\t\n 4', 1, 5, 3, 4],
    ['+2', 1, 5, 3, 2],
    ['4.5', 1, 5, 3, 4],
    [2.9, 1, 5, 3, 2],
    [-2.9, -5, 5, 0, -2],
    ['', 1, 5, 3, 3],
    [null, 1, 5, 3, 3],
    ['-', 1, 5, 3, 3],
    ['+-3', 1, 5, 3, 3],
    ['0x10', 0, 100, 9, 0],
    ['1e3', 0, 5000, 9, 1],
    ['99999999999999999999', 0, 999, 0, 999],
    ['abc', 1, 5, 'fallback', 'fallback'], // the fallback is not clamped
    ['abc', 1, 5, 99, 99],
    ['-0', -5, 5, 1, 0]
  ];
  for (const [v, lo, hi, def, want] of cases) {
    assert.equal(Common.int(v, lo, hi, def), want, `int(${JSON.stringify(v)}, ${lo}, ${hi}, ${def})`);
  }
  assert.ok(Object.is(Common.int('-0', -5, 5, 1), 0), 'no negative zero');
});

// Reference outputs of mulberry32 as unsigned 32-bit integers (the generator
// gives them divided by 2^32). Computed outside the code under test with
// Python's unbounded integers, masking to 32 bits after every step:
//   s = (s + 0x6D2B79F5) & M; t = s
//   t = ((t ^ (t >> 15)) * (t | 1)) & M
//   t = (t ^ ((t + ((t ^ (t >> 7)) * (t | 61))) & M)) & M
//   out = (t ^ (t >> 14)) & M          with M = 0xFFFFFFFF
// The first value for seed 1, 2693262067 / 2^32 = 0.6270739405881613, is the
// one commonly published for mulberry32(1).
const RNG_REFERENCE = {
  1: [2693262067, 11749833, 2265367787, 4213581821, 4159151403],
  2: [3153583793, 1395857638, 1225337227, 2310499808, 3759333107],
  123456789: [1107202814, 4169434471, 3372958138, 885470128, 1301683845],
  4294967295: [3850105811, 813802916, 3073704848, 4054706436, 3630262831],
  2147483647: [1842962257, 546041740, 1654754255, 1702490205, 513796057]
};

function draw(seed, count) {
  const r = Common.rng(seed);
  const out = [];
  for (let i = 0; i < count; i++) out.push(r() * 4294967296);
  return out;
}

test('rng reproduces mulberry32 bit for bit', () => {
  for (const [seed, want] of Object.entries(RNG_REFERENCE)) {
    assert.deepEqual(draw(Number(seed), 5), want, `seed ${seed}`);
  }
});

test('rng reduces its seed to an unsigned 32-bit state, and state 0 starts as 1', () => {
  const one = RNG_REFERENCE[1];
  const cases = [
    [0, one],
    [2 ** 32, one],
    [2 ** 32 + 1, one],
    ['1', one],
    [1.9, one],
    ['abc', one],
    [undefined, one],
    [NaN, one],
    [-1, RNG_REFERENCE[4294967295]],
    [-(2 ** 32) + 2, RNG_REFERENCE[2]]
  ];
  for (const [seed, want] of cases) assert.deepEqual(draw(seed, 5), want, `seed ${String(seed)}`);
  assert.notDeepEqual(draw(1, 5), draw(2, 5));
});

test('rng values stay in [0, 1) over a long run', () => {
  const r = Common.rng(42);
  for (let i = 0; i < 10000; i++) {
    const x = r();
    assert.ok(x >= 0 && x < 1, `value ${x}`);
  }
});

test('shuffle is Fisher-Yates over a copy, driven by the generator', () => {
  const input = [1, 2, 3, 4];
  // r() = 0 always picks j = 0: swap(3,0), swap(2,0), swap(1,0).
  assert.deepEqual(plain(Common.shuffle(input, () => 0)), [2, 3, 4, 1]);
  // r() just below 1 always picks j = i: nothing moves.
  assert.deepEqual(plain(Common.shuffle(input, () => 0.9999)), [1, 2, 3, 4]);
  assert.deepEqual(input, [1, 2, 3, 4], 'the list passed in is unchanged');

  for (const list of [[], ['x']]) {
    const out = Common.shuffle(list, Common.rng(7));
    assert.notEqual(out, list);
    assert.deepEqual(plain(out), list);
  }

  const many = Array.from({ length: 30 }, (_, i) => i);
  const a = Common.shuffle(many, Common.rng(99));
  assert.deepEqual(plain(a), plain(Common.shuffle(many, Common.rng(99))), 'same seed, same order');
  assert.deepEqual([...a].sort((x, y) => x - y), many, 'a permutation');
  assert.notDeepEqual(plain(a), many);
});

test('newSeed gives an integer from 1 to 2147483647', () => {
  const math = vm.runInContext('Math', context); // the context's own Math
  const random = math.random;
  try {
    math.random = () => 0;
    assert.equal(Common.newSeed(), 1);
    math.random = () => 1 - 2 ** -53;
    assert.equal(Common.newSeed(), 2147483647);
  } finally {
    math.random = random;
  }
  const s = Common.newSeed();
  assert.ok(Number.isInteger(s) && s >= 1 && s <= 2147483647);
});

function svgAttrs(svg) {
  const open = /^<svg ([^>]*)>/.exec(svg);
  assert.ok(open, 'starts with an svg element');
  const attrs = {};
  for (const m of open[1].matchAll(/([\w:-]+)="([^"]*)"/g)) attrs[m[1]] = m[2];
  return attrs;
}

// Checks that the markup nests properly and has no text between tags.
function assertWellFormed(svg) {
  const stack = [];
  const rest = svg.replace(/<(\/?)([a-z]+)\b[^>]*?(\/?)>/g, (tag, close, name, selfClose) => {
    if (close) assert.equal(stack.pop(), name, `closing ${name}`);
    else if (!selfClose) stack.push(name);
    return '';
  });
  assert.deepEqual(stack, [], 'every element is closed');
  assert.equal(rest, '', 'no text and no stray characters');
}

test('art keeps the picture\'s proportions at the width asked (80 when missing or 0)', () => {
  const cases = [[10, 10], [26, 26], [58, 58], [48, 48], [0, 80], [undefined, 80]];
  for (const theme of ['general', 'no-such-theme']) {
    for (const [size, width] of cases) {
      const a = svgAttrs(Common.art(theme, size));
      assert.equal(Number(a.width), width, `${theme} ${size}`);
      assert.ok(Math.abs(Number(a.height) / width - 76 / 80) < 1e-12, `${theme} ${size}: height ${a.height}`);
      assert.equal(a.viewBox, '0 0 80 76');
      assert.equal(a['aria-hidden'], 'true');
    }
  }
});

test('art of a key outside the table is an empty svg element', () => {
  for (const key of ['no-such-theme', '', null, undefined, 'constructor', '__proto__']) {
    const svg = Common.art(key, 10);
    assert.match(svg, /^<svg [^>]*><\/svg>$/, String(key));
  }
});

// What each picture must hold: its solid shapes, and a few of its lines.
const PICTURES = {
  chanukah: { solid: 9, check: (s) => assert.equal((s.lines.match(/<path /g) || []).length >= 5, true) },
  purim: { solid: 2, check: (s) => assert.equal((s.lines.match(/<circle /g) || []).length, 2, 'two eye holes') },
  pesach: { solid: 4, check: (s) => assert.equal((s.lines.match(/<rect /g) || []).length, 2, 'two rectangles') },
  torah: { solid: 4, check: (s) => assert.match(s.lines, /<rect /) },
  kids: { solid: 0, check: (s) => assert.match(s.lines, /<circle /) },
  general: { solid: 2, check: (s) => assert.match(s.lines, /A18 18/) }
};

test('art draws each theme in its accent colour with 3-wide unfilled lines', () => {
  for (const key of Object.keys(Common.THEMES)) {
    const colour = Common.THEMES[key].a;
    const svg = Common.art(key, 40);
    assertWellFormed(svg);
    const lines = /<g fill="none" stroke="([^"]+)" stroke-width="3" stroke-linecap="round" stroke-linejoin="round">(.*?)<\/g>/.exec(svg);
    assert.ok(lines, `${key}: a group of lines`);
    assert.equal(lines[1], colour);
    assert.ok(lines[2].length > 0, `${key}: lines are drawn`);
    const solid = /<g fill="([^"]+)" stroke="none">(.*?)<\/g>/.exec(svg);
    const solidCount = solid ? (solid[2].match(/<(circle|path|rect)\b/g) || []).length : 0;
    if (solid) assert.equal(solid[1], colour);
    assert.equal(solidCount, PICTURES[key].solid, `${key}: solid shapes`);
    PICTURES[key].check({ lines: lines[2] });
    // Every coordinate, radius and size stays inside the 80 x 76 box.
    const body = svg.replace(/^<svg [^>]*>/, '');
    for (const m of body.matchAll(/(?:d|cx|cy|r|x|y|width|height|rx)="([^"]*)"/g)) {
      for (const num of m[1].match(/-?\d+(\.\d+)?/g) || []) {
        assert.ok(Number(num) >= 0 && Number(num) <= 80, `${key}: ${num} in ${m[0]}`);
      }
    }
  }
});

test('themeVars sets the three theme variables, general for unknown keys', () => {
  const cases = [
    ['purim', ['#ff8a3d', '#3b0f5c', '#8e2bd1']],
    ['nope', ['#38d39f', '#06283d', '#1363a8']],
    ['toString', ['#38d39f', '#06283d', '#1363a8']]
  ];
  for (const [theme, [a, b, c]] of cases) {
    const set = {};
    const el = { style: { setProperty: (name, value) => (set[name] = value) } };
    assert.equal(Common.themeVars(el, theme), undefined);
    assert.deepEqual(set, { '--ta': a, '--tb': b, '--tc': c }, theme);
    const bare = { style: {} }; // an element made outside a page
    Common.themeVars(bare, theme);
    assert.deepEqual(bare.style, { '--ta': a, '--tb': b, '--tc': c }, `${theme}: plain style`);
  }
});

test('R makes a Word run, changing and returning the look object it is given', () => {
  assert.deepEqual(plain(Common.R(3)), { text: '3' });
  assert.deepEqual(plain(Common.R(null)), { text: '' });
  const look = { color: 'ff0000', b: true };
  const run = Common.R('שלום', look);
  assert.equal(run, look);
  assert.deepEqual(look, { color: 'ff0000', b: true, text: 'שלום' });
});
