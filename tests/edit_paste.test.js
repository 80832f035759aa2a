'use strict';
// Reading pasted survey results: a spreadsheet's rows, a list from a message.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('./lib/core.js');

const { context } = load();
const { Edit } = context;

const read = (line) => plain(Edit.answer(Edit.rows(line)[0]));

test('an answer line gives its text and points in either order, after a tab, a comma or a space', () => {
  // [line, answer]
  const cases = [
    ['סופגניות\t42', { t: 'סופגניות', n: '42' }],
    ['42\tסופגניות', { t: 'סופגניות', n: '42' }],
    ['סופגניות, 42', { t: 'סופגניות', n: '42' }],
    ['סופגניות,42', { t: 'סופגניות', n: '42' }],
    ['42, סופגניות', { t: 'סופגניות', n: '42' }],
    ['מטבעות שוקולד 12', { t: 'מטבעות שוקולד', n: '12' }],
    ['12 מטבעות שוקולד', { t: 'מטבעות שוקולד', n: '12' }],
    ['  לביבות \t 28 ', { t: 'לביבות', n: '28' }],
    ['פיצה, פסטה 20', { t: 'פיצה, פסטה', n: '20' }],
    ['מאכלי גבינה\t8\t8%', { t: 'מאכלי גבינה', n: '8' }],
    ['42%\tסביבון', { t: 'סביבון', n: '42' }],
    ['סביבון 12.5', { t: 'סביבון', n: '12' }],
    ['מטבעות שוקולד', { t: 'מטבעות שוקולד', n: '' }],
    ['שנת 2024 הייתה טובה', { t: 'שנת 2024 הייתה טובה', n: '' }],
    ['42', null],
    ['', null],
    ['\t\t', null]
  ];
  for (const [line, want] of cases) assert.deepEqual(read(line), want, JSON.stringify(line));
});

test('rows split lines of LF, CRLF and CR, and cells at tabs only', () => {
  assert.deepEqual(plain(Edit.rows('א\t1\r\nב, 2\rג 3\n\n ד ')), [['א', '1'], ['ב, 2'], ['ג 3'], [], ['ד']]);
});

test('a pasted game: rounds apart by empty lines, or one spreadsheet row each; unread lines are named', () => {
  const text = [
    'מה אוכלים, ושותים, בחנוכה?',
    'סופגניות\t42',
    'לביבות 28',
    '',
    '',
    'במה משחקים?\r',
    '50, סביבון\r',
    '17\r',
    '',
    'איפה החנוכייה?\tחלון\t45\t25\tדלת',
    '5\tעוד',
    'שאלה בלי תשובות',
  ].join('\n');
  const got = plain(Edit.readRounds(text));
  assert.deepEqual(got.rounds, [
    { q: 'מה אוכלים, ושותים, בחנוכה?', a: [{ t: 'סופגניות', n: '42' }, { t: 'לביבות', n: '28' }] },
    { q: 'במה משחקים?', a: [{ t: 'סביבון', n: '50' }] },
    { q: 'איפה החנוכייה?', a: [{ t: 'חלון', n: '45' }, { t: 'דלת', n: '25' }] },
    { q: 'שאלה בלי תשובות', a: [] },
  ]);
  assert.deepEqual(got.unread, [{ line: 8, text: '17' }, { line: 11, text: '5\tעוד' }]);
});

test('a spreadsheet row is a round only when its pairs each hold one number', () => {
  const cases = [
    ['ש\tא\t1\tב\t2', 1],
    ['ש\tא\t1\tב', 0],
    ['ש\tא\tב\t1\t2', 0],
    ['7\tא\t1\tב\t2', 0],
  ];
  for (const [line, rounds] of cases) {
    const got = plain(Edit.readRounds(line));
    assert.equal(got.rounds.filter((r) => r.a.length).length, rounds, line);
  }
});

test('answers pasted before any question are answers alone; later orphans stay unread', () => {
  // [what, text, answers alone, questions of the rounds, unread lines]
  const cases = [
    ['points on every line', 'סביבון 50\n17, קלפים\nחידונים\t9',
      [['סביבון', '50'], ['קלפים', '17'], ['חידונים', '9']], [], []],
    ['a block goes on without points once it has begun, over empty lines too', 'סביבון 50\nקלפים\n\nחידונים 9',
      [['סביבון', '50'], ['קלפים', ''], ['חידונים', '9']], [], []],
    ['then a round', 'סביבון 50\n\nמה אוכלים?\nסופגניות 42\n\nלביבות\t3',
      [['סביבון', '50']], ['מה אוכלים?'], [6]],
    ['a first line without points is a question, as before', 'סביבון\nקלפים 17', [], ['סביבון'], []],
    ['a number alone is no answer', '42\nסביבון 50', [['סביבון', '50']], [], [1]],
  ];
  for (const [what, text, answers, questions, unread] of cases) {
    const got = plain(Edit.readRounds(text));
    assert.deepEqual(got.answers.map((a) => [a.t, a.n]), answers, what);
    assert.deepEqual(got.rounds.map((r) => r.q), questions, what);
    assert.deepEqual(got.unread.map((u) => u.line), unread, what);
  }
});
