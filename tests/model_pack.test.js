'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('./lib/core.js');

const { Core, Common } = load();

// The packed form is a file format: exported web pages carry their own copy
// of the reader, and a reader made from this key must keep reading them.
const WORD = 'qelvan';

// Reads a packed game without the code under test: Base64, XOR with
// "<word>-<kind>-<n>", UTF-8.
function readIndependently(p, kind) {
  const key = Buffer.from(`${WORD}-${kind}-${p.n}`, 'latin1');
  const bytes = Buffer.from(p.packed, 'base64');
  assert.equal(bytes.toString('base64'), p.packed, 'standard padded Base64');
  for (let i = 0; i < bytes.length; i++) bytes[i] ^= key[i % key.length];
  return bytes;
}

function scrambleIndependently(bytes, kind, n) {
  const key = Buffer.from(`${WORD}-${kind}-${n}`, 'latin1');
  const out = Buffer.from(bytes);
  for (let i = 0; i < out.length; i++) out[i] ^= key[i % key.length];
  return { packed: out.toString('base64'), n };
}

const HEBREW_GAME = {
  v: 1,
  kind: 'survey',
  title: 'חידון חנוכה',
  audience: 'כיתה ה׳',
  theme: 'kids',
  teams: ['הנמרים', 'האריות', 'team "C"'],
  strikes: 2,
  steal: false,
  doubleLast: true,
  rounds: [
    { q: 'מה אוכלים בחנוכה?', a: [{ t: 'סופגניות', n: '45' }, { t: 'לביבות', n: '30' }, { t: '', n: '' }] },
    { q: 'emoji 😀 and \\ "quotes" \n newline', a: [{ t: '</script><b>', n: '7' }, { t: '\u2028', n: '1' }] }
  ]
};

const GAMES = [
  ['a blank record', Core.blank()],
  ['an all-ASCII record', { title: 'Quiz', teams: ['A', 'B'], rounds: [{ q: 'Why?', a: [{ t: 'x', n: '1' }] }] }],
  ['a Hebrew record with emoji and markup', HEBREW_GAME],
  ['lone surrogates left by cuts', { title: 'x'.repeat(89) + '😀', teams: ['\udc00', 'b\ud800'], rounds: [{ q: '\udfff\ud83d', a: [] }] }],
  ['a record that needs cleaning', { title: 5, strikes: '9', _summary: 'x', rounds: [null, { a: [{ n: '12a3' }] }] }]
];

test('Core.unpack of Core.pack gives the normalised record', () => {
  for (const [name, d] of GAMES) {
    const p = Core.pack(d);
    assert.deepEqual(Object.keys(p), ['packed', 'n'], name);
    assert.deepEqual(plain(Core.unpack(p)), plain(Core.normalize(d)), name);
  }
});

test('Common.pack and unpack carry any JSON value of any kind', () => {
  const values = [[1, 'a', null, true], 'text', 0, { nested: { list: [{}, []] } }, '\ud800', '\udfff\ud800', 'x'.repeat(100000) + 'ש'];
  for (const v of values) {
    for (const kind of ['survey', 'other', '']) {
      assert.deepEqual(plain(Common.unpack(Common.pack(v, kind), kind)), v, `${kind}: ${String(v).slice(0, 20)}`);
    }
  }
});

test('the packed form: n counts UTF-16 units, packed is Base64 of the scrambled UTF-8', () => {
  for (const [name, d] of GAMES) {
    const p = Core.pack(d);
    const json = JSON.stringify(d);
    assert.equal(p.n, json.length, `${name}: n`);
    const bytes = readIndependently(p, 'survey');
    assert.equal(bytes.toString('utf8'), json, `${name}: readable without the code under test`);
    assert.equal(p.packed.length, 4 * Math.ceil(bytes.length / 3), `${name}: four characters per three bytes`);
    assert.deepEqual(plain(Core.pack(d)), plain(p), `${name}: packing again gives the same`);
  }
});

test('n and bytes: ASCII counts one of each, a Hebrew letter one unit and two bytes', () => {
  const ascii = Common.pack({ t: 'abc' }, 'survey');
  assert.equal(ascii.n, '{"t":"abc"}'.length);
  assert.equal(readIndependently(ascii, 'survey').length, ascii.n);

  const hebrew = Common.pack({ t: 'שלום' }, 'survey');
  assert.equal(hebrew.n, '{"t":"שלום"}'.length);
  assert.equal(readIndependently(hebrew, 'survey').length, hebrew.n + 4);
});

test('a lone surrogate travels as a \\u escape and comes back as itself', () => {
  const p = Common.pack({ t: 'a\ud800b' }, 'survey');
  const json = readIndependently(p, 'survey').toString('utf8');
  assert.equal(json, '{"t":"a\\ud800b"}');
  assert.equal(p.n, json.length);
  assert.equal(Common.unpack(p, 'survey').t, 'a\ud800b');
});

test('the key holds the word, the kind and n', () => {
  const made = scrambleIndependently(Buffer.from('{"title":"שלום"}', 'utf8'), 'survey', '{"title":"שלום"}'.length);
  assert.equal(Core.unpack(made).title, 'שלום');
  const p = Common.pack({ title: 'key check' }, 'survey');
  assert.throws(() => Common.unpack(p, 'other'), 'another kind gives another key');
  // Another n gives another key: the text comes out wrong or not at all.
  let other;
  try {
    other = plain(Common.unpack({ packed: p.packed, n: p.n + 1 }, 'survey'));
  } catch (e) {
    other = e;
  }
  assert.notDeepEqual(other, { title: 'key check' });
});

test('what is not a packed game passes through unchanged', () => {
  const record = { title: 'plain' };
  const empty = { packed: '', n: 3 };
  const cases = [null, undefined, 5, 'text', record, empty, { packed: null }, { n: 4 }];
  for (const p of cases) assert.equal(Common.unpack(p, 'survey'), p, JSON.stringify(p));

  assert.deepEqual(plain(Core.unpack(null)), plain(Core.blank()));
  assert.deepEqual(plain(Core.unpack(empty)), plain(Core.blank()));
  assert.deepEqual(plain(Core.unpack(HEBREW_GAME)), plain(Core.normalize(HEBREW_GAME)));
});

test('packing needs only the language built-ins, not the page encoders', () => {
  const bare = load({ bare: true });
  for (const [name, d] of GAMES) {
    const p = bare.Core.pack(d);
    assert.deepEqual(plain(p), plain(Core.pack(d)), name);
    assert.deepEqual(plain(bare.Core.unpack(p)), plain(Core.normalize(d)), name);
  }
  const bad = scrambleIndependently(Buffer.from([0x22, 0xc0, 0x80, 0x22]), 'survey', 3); // an overlong form
  assert.throws(() => bare.Common.unpack(bad, 'survey'));
});

test('a packed game that cannot be read throws', () => {
  const good = Core.pack(HEBREW_GAME);
  const cases = [
    ['a character outside Base64', { packed: good.packed.slice(0, -4) + 'ab!=', n: good.n }],
    ['white space inside', { packed: good.packed.slice(0, 8) + ' ' + good.packed.slice(8), n: good.n }],
    ['padding left out', { packed: 'YQ', n: 1 }],
    ['a length that is no multiple of four', { packed: 'YWJjZ', n: 3 }],
    ['packed that is not a text', { packed: 12345678, n: 1 }],
    ['a wrong n', { packed: good.packed, n: good.n - 1 }],
    ['a missing n', { packed: good.packed }],
    ['bytes that are not UTF-8', scrambleIndependently(Buffer.from([0x7b, 0xff, 0xfe, 0x7d]), 'survey', 4)],
    ['a cut UTF-8 sequence', scrambleIndependently(Buffer.from([0x22, 0xf0, 0x9f, 0x98]), 'survey', 4)],
    ['a code point above U+10FFFF', scrambleIndependently(Buffer.from([0x22, 0xf4, 0x90, 0x80, 0x80, 0x22]), 'survey', 3)],
    ['a UTF-8 surrogate', scrambleIndependently(Buffer.from([0x22, 0xed, 0xa0, 0x80, 0x22]), 'survey', 3)],
    ['text that is not JSON', scrambleIndependently(Buffer.from('{"a":', 'utf8'), 'survey', 5)]
  ];
  for (const [name, p] of cases) {
    assert.throws(() => Common.unpack(p, 'survey'), name);
    assert.throws(() => Core.unpack(p), name);
  }
});

test('packedInPage finds the packed game in a game page, after the scripts that read it', () => {
  const fs = require('node:fs');
  const { CORE_JS } = require('./lib/core.js');
  const coreText = fs.readFileSync(CORE_JS, 'utf8');
  const p = Core.pack(HEBREW_GAME);
  // The page's data as the program writes it: "<" escaped, brackets and
  // quotes inside the packed text are impossible, but not in the text around.
  const data = JSON.stringify(p).replace(/</g, '\\u003c');
  const page = (value) => `<html><script>${coreText}</script><body><script>
(function () {
  'use strict';
  var DATA = ${value};
  var KEY_PREFIX = 'x"{';
})();
</script></body></html>`;
  assert.deepEqual(plain(Common.packedInPage(page(data))), plain(p));
  assert.deepEqual(plain(Core.unpack(Common.packedInPage(page(data)))), plain(Core.normalize(HEBREW_GAME)));
  const spaced = JSON.stringify(p, null, 2);
  assert.deepEqual(plain(Common.packedInPage(page(spaced))), plain(p), 'white space inside the object');

  // [what, text]: none holds a packed game.
  const cases = [
    ['no page at all', '%PDF-1.7 binary'],
    ['the scripts alone', coreText],
    ['an empty page', page('null')],
    ['a record, not packed', page(JSON.stringify(HEBREW_GAME))],
    ['an empty packed text', page('{"packed":"","n":0}')],
    ['a cut page', page(data).slice(0, coreText.length + 60)],
    ['broken JSON', page('{"packed":"abc",n:3}')],
  ];
  for (const [what, text] of cases) assert.equal(Common.packedInPage(text), null, what);
});
