'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('./lib/core.js');

const { Core, Common } = load();

const BLANK = {
  v: 1,
  kind: 'survey',
  title: '',
  audience: '',
  theme: 'chanukah',
  teams: ['קבוצה א', 'קבוצה ב'],
  strikes: 3,
  steal: true,
  doubleLast: true,
  rounds: []
};

// The editor finds the field to mark by these texts, so each names one kind.
const { noQuestion: MARK_Q, noPoints: MARK_POINTS, noAnswer: MARK_ANSWER } = Core.MARKS;

function record(fields) {
  return Object.assign(plain(BLANK), fields);
}

function round(q, answers) {
  return { q, a: answers.map(([t, n]) => ({ t, n })) };
}

test('blank and blankRound', () => {
  assert.deepEqual(plain(Core.blank()), BLANK);
  assert.notEqual(Core.blank().teams, Core.blank().teams, 'each blank record is new');
  const r = Core.blankRound();
  assert.deepEqual(plain(r), { q: '', a: Array.from({ length: 6 }, () => ({ t: '', n: '' })) });
  assert.notEqual(r.a[0], r.a[1], 'answers are separate objects');
});

test('default team names go on in one series, and only such names count as given', () => {
  assert.deepEqual([1, 2, 3, 4].map(Core.defaultTeam), ['קבוצה א', 'קבוצה ב', 'קבוצה ג', 'קבוצה ד']);
  // [name, given by the program]
  const cases = [
    ['קבוצה ג', true],
    [' קבוצה ד ', true],
    ['קבוצה 3', true],
    ['קבוצה', false],
    ['קבוצה אדומה', false],
    ['הקבוצה ג', false],
    ['האריות', false],
    ['', false],
  ];
  for (const [name, given] of cases) assert.equal(Core.isDefaultTeam(name), given, name);
});

const longText = (n) => 'x'.repeat(n);

test('normalize holds a game to the limits the editor shows, and keeps one at them whole', () => {
  const L = Core.LIMITS;
  const answers = (n, len) => Array.from({ length: n }, (_, i) => ({ t: longText(len - 1) + i, n: '9' }));
  const game = (over) => ({
    title: longText(L.title + over),
    audience: longText(L.title + over),
    teams: Array.from({ length: L.teams + over }, () => longText(L.team + over)),
    rounds: Array.from({ length: L.rounds + over }, () => ({ q: longText(L.q + over), a: answers(L.answers + over, L.t + over) }))
  });
  const over = Core.normalize(game(1));
  const at = Core.normalize(game(0));
  for (const d of [over, at]) {
    assert.equal(d.title.length, L.title);
    assert.equal(d.audience.length, L.title);
    assert.deepEqual(plain(d.teams.map((t) => t.length)), Array(L.teams).fill(L.team));
    assert.equal(d.rounds.length, L.rounds);
    assert.ok(d.rounds.every((r) => r.q.length === L.q && r.a.length === L.answers && r.a.every((a) => a.t.length === L.t)));
  }
  assert.equal(at.rounds[0].a[0].t, longText(L.t - 1) + '0', 'a text at its limit is kept whole');
  assert.equal(over.rounds[0].a[0].t, longText(L.t), 'a longer one is cut');
});

// [name, input, the members in which the result differs from a blank record]
const NORMALIZE_CASES = [
  ['null', null, {}],
  ['undefined', undefined, {}],
  ['a number', 5, {}],
  ['a text', '{"title":"x"}', {}],
  ['true', true, {}],
  ['a list', [1, 2], {}],
  ['an empty object', {}, {}],
  ['version and kind are fixed', { v: 7, kind: 'other' }, {}],
  ['unknown members are dropped', { _summary: 's', _app: 'ZelvaneSurvey', extra: 1 }, {}],
  ['title and audience cut to 90', { title: longText(100), audience: longText(91) },
    { title: longText(90), audience: longText(90) }],
  ['title of a number', { title: 12, audience: null }, { title: '12' }],
  ['values without a text form', { title: Object.create(null), teams: [Object.create(null), 'B'] },
    { teams: ['קבוצה א', 'B'] }],
  ['a cut may split a surrogate pair', { title: longText(89) + '😀' }, { title: longText(89) + '\ud83d' }],
  ['a known theme', { theme: 'purim' }, { theme: 'purim' }],
  ['an unknown theme', { theme: 'PURIM' }, {}],
  ['a theme named like an Object member', { theme: 'constructor' }, {}],
  ['a theme that is not a text', { theme: ['kids'] }, {}],
  ['teams as an empty list', { teams: [] }, { teams: ['קבוצה א', 'קבוצה ב'] }],
  ['five teams, the first empty', { teams: ['', 'B', 'C', 'D', 'E'] }, { teams: ['קבוצה א', 'B', 'C', 'D'] }],
  ['one team', { teams: ['A'] }, { teams: ['A', 'קבוצה ב'] }],
  ['a name of spaces stays', { teams: ['  ', null] }, { teams: ['  ', 'קבוצה ב'] }],
  ['team entries of other types', { teams: [7, null, false] }, { teams: ['7', 'קבוצה ב', 'false'] }],
  ['teams that are not a list', { teams: 'A,B,C' }, {}],
  ['a team name cut to 30', { teams: [longText(31), 'B'] }, { teams: [longText(30), 'B'] }],
  ['strikes "9"', { strikes: '9' }, { strikes: 5 }],
  ['strikes "0"', { strikes: '0' }, { strikes: 1 }],
  ['strikes "abc"', { strikes: 'abc' }, {}],
  ['strikes 2.9', { strikes: 2.9 }, { strikes: 2 }],
  ['strikes "4.5"', { strikes: '4.5' }, { strikes: 4 }],
  ['strikes "2x"', { strikes: '2x' }, { strikes: 2 }],
  ['strikes " -2"', { strikes: ' -2' }, { strikes: 1 }],
  ['strikes null', { strikes: null }, {}],
  ['steal "false" stays on', { steal: 'false', doubleLast: 0 }, {}],
  ['only boolean false turns off', { steal: false, doubleLast: false }, { steal: false, doubleLast: false }],
  ['rounds that are not a list', { rounds: { 0: { q: 'x' } } }, {}],
  ['25 rounds keep the first 20', { rounds: Array.from({ length: 25 }, (_, i) => ({ q: 'q' + i, a: [] })) },
    { rounds: Array.from({ length: 20 }, (_, i) => ({ q: 'q' + i, a: [] })) }],
  ['missing, null and odd rounds', { rounds: [null, undefined, 5, 'text', { q: 'x', a: 'y' }] },
    { rounds: [{ q: '', a: [] }, { q: '', a: [] }, { q: '', a: [] }, { q: '', a: [] }, { q: 'x', a: [] }] }],
  ['a question cut to 140', { rounds: [{ q: longText(141), a: [] }] }, { rounds: [{ q: longText(140), a: [] }] }],
  ['10 answers keep the first 8',
    { rounds: [{ q: 'q', a: Array.from({ length: 10 }, (_, i) => ({ t: 't' + i, n: i })) }] },
    { rounds: [{ q: 'q', a: Array.from({ length: 8 }, (_, i) => ({ t: 't' + i, n: String(i) })) }] }],
  ['answer points keep three digits',
    { rounds: [{ q: 'q', a: [{ t: 'a', n: '12a3' }, { t: 'b', n: '1234' }, { t: 'c', n: 45 }, { t: 'd', n: ' 7 ' },
      { t: 'e', n: -5.5 }, { t: 'f', n: null }, { t: 'g', n: '٣' }] }] },
    { rounds: [{ q: 'q', a: [{ t: 'a', n: '123' }, { t: 'b', n: '123' }, { t: 'c', n: '45' }, { t: 'd', n: '7' },
      { t: 'e', n: '55' }, { t: 'f', n: '' }, { t: 'g', n: '' }] }] }],
  ['answers: missing entries, long text, extra members',
    { rounds: [{ q: 'q', x: 1, a: [null, { t: longText(41), n: '1', extra: true }, 3] }] },
    { rounds: [{ q: 'q', a: [{ t: '', n: '' }, { t: longText(40), n: '1' }, { t: '', n: '' }] }] }]
];

test('normalize turns any value into a valid record', () => {
  for (const [name, input, diff] of NORMALIZE_CASES) {
    assert.deepEqual(plain(Core.normalize(input)), record(diff), name);
  }
});

test('normalize keeps the member order and is stable when applied again', () => {
  const keys = ['v', 'kind', 'title', 'audience', 'theme', 'teams', 'strikes', 'steal', 'doubleLast', 'rounds'];
  for (const [name, input] of NORMALIZE_CASES) {
    const once = Core.normalize(input);
    assert.deepEqual(Object.keys(once), keys, name);
    for (const r of once.rounds) {
      assert.deepEqual(Object.keys(r), ['q', 'a'], name);
      for (const a of r.a) assert.deepEqual(Object.keys(a), ['t', 'n'], name);
    }
    assert.deepEqual(plain(Core.normalize(once)), plain(once), `${name}: again`);
  }
});

test('normalize makes a new record and leaves its input alone', () => {
  const input = { title: 'x', teams: ['A', 'B'], rounds: [{ q: 'q', a: [{ t: 't', n: '1' }] }] };
  const copy = plain(input);
  const out = Core.normalize(input);
  assert.notEqual(out.teams, input.teams);
  assert.notEqual(out.rounds[0], input.rounds[0]);
  assert.notEqual(out.rounds[0].a[0], input.rounds[0].a[0]);
  assert.deepEqual(input, copy);
});

test('answers: filled answers, trimmed, most points first, stable on ties', () => {
  const r = round('q', [
    ['a', '5'],
    ['b', ''],
    ['c', '10'],
    ['d', '5'],
    [' \u00a0', '50'], // blank text: not an answer, whatever its points
    [' e\t', '0'],
    ['f', '5']
  ]);
  assert.deepEqual(plain(Core.answers(r)), [
    { t: 'c', n: 10 },
    { t: 'a', n: 5 },
    { t: 'd', n: 5 },
    { t: 'f', n: 5 },
    { t: 'b', n: 0 },
    { t: 'e', n: 0 }
  ]);
  assert.deepEqual(plain(r.a[0]), { t: 'a', n: '5' }, 'the round is unchanged');
  // A round straight from outside, with numbers where texts belong.
  assert.deepEqual(plain(Core.answers({ q: 'q', a: [{ t: 7, n: 5 }, { t: ' b ', n: '12' }] })), [
    { t: 'b', n: 12 },
    { t: '7', n: 5 }
  ]);
  assert.equal(Core.total(r), 25);
  assert.equal(Core.total(round('q', [])), 0);
  // Many ties in a row keep their entered order too.
  const ties = round('q', Array.from({ length: 8 }, (_, i) => ['t' + i, '7']));
  assert.deepEqual(plain(Core.answers(ties)).map((a) => a.t), ties.a.map((a) => a.t));
});

test('playable gives the rounds with a question and two filled answers, as they are', () => {
  const good = round('q1', [['a', '1'], ['b', '']]);
  const d = Core.normalize({
    rounds: [
      round('  ', [['a', '1'], ['b', '2']]),
      round('q0', [['a', '1'], ['', '2']]),
      good,
      round('q2', [['a', ''], ['b', ''], ['', '']])
    ]
  });
  const p = Core.playable(d);
  assert.equal(p.length, 2);
  assert.equal(p[0], d.rounds[2], 'the round objects themselves');
  assert.equal(p[1], d.rounds[3]);
});

// [name, record fields, expected list, expected marks]
const PROBLEM_CASES = [
  ['a blank record', {}, ['למשחק אין שם.', 'צריך לפחות סבב אחד עם שאלה ו-2 תשובות.'], {}],
  ['a ready record', { title: 'x', rounds: [round('q', [['a', '10'], ['b', '5']])] }, [], { 0: { q: '', a: {} } }],
  ['a title of spaces counts as none', { title: ' \u00a0\t', rounds: [round('q', [['a', '1'], ['b', '1']])] },
    ['למשחק אין שם.'], { 0: { q: '', a: {} } }],
  ['an answer without points in a playable round',
    { title: 'x', rounds: [round('q', [['a', ''], ['b', '10']])] },
    ['סבב 1, תשובה 1: חסר מספר הנקודות.'], { 0: { q: '', a: { 0: MARK_POINTS } } }],
  ['zero points count as none', { title: 'x', rounds: [round('q', [['a', '10'], ['b', '0'], ['c', '000']])] },
    ['סבב 1, תשובה 2: חסר מספר הנקודות.', 'סבב 1, תשובה 3: חסר מספר הנקודות.'],
    { 0: { q: '', a: { 1: MARK_POINTS, 2: MARK_POINTS } } }],
  ['a round of only points, after an empty round (which is skipped)',
    { title: 'x', rounds: [Core.blankRound(), round('', [['', ''], ['', '7']])] },
    ['סבב 2: חסרה השאלה.', 'סבב 2: צריך לפחות 2 תשובות.', 'סבב 2, תשובה 2: חסרה התשובה.',
      'צריך לפחות סבב אחד עם שאלה ו-2 תשובות.'],
    { 1: { q: MARK_Q, a: { 1: MARK_ANSWER } } }],
  ['a question without answers', { title: 'x', rounds: [round('q', [])] },
    ['סבב 1: צריך לפחות 2 תשובות.', 'צריך לפחות סבב אחד עם שאלה ו-2 תשובות.'], { 0: { q: '', a: {} } }],
  ['answers without a question; a round after a playable one',
    { title: 'x', rounds: [round('q', [['a', '1'], ['b', '2']]), round(' ', [['a', '3'], ['b', '4']])] },
    ['סבב 2: חסרה השאלה.'], { 0: { q: '', a: {} }, 1: { q: MARK_Q, a: {} } }],
  ['both answer problems in one round, numbered as entered',
    { title: 'x', rounds: [round('q', [['a', '9'], ['', ''], ['b', ''], ['c', '4'], [' ', '3']])] },
    ['סבב 1, תשובה 3: חסר מספר הנקודות.', 'סבב 1, תשובה 5: חסרה התשובה.'],
    { 0: { q: '', a: { 2: MARK_POINTS, 4: MARK_ANSWER } } }]
];

test('problems lists what is missing and marks the fields', () => {
  for (const [name, fields, list, marks] of PROBLEM_CASES) {
    const p = Core.problems(Core.normalize(record(fields)));
    assert.deepEqual(plain(p), { list, marks }, name);
  }
});

test('advice names the first round whose points add up to more than 100', () => {
  const hundred = round('q', [['a', '60'], ['b', '40']]);
  const over = (n) => round('q', [['a', '100'], ['b', String(n)]]);
  const cases = [
    [[hundred], ''],
    [[hundred, over(1), over(50)], 'בסבב 2 סכום הנקודות יותר מ-100. זה בסדר, אבל בסקר אמיתי הסכום הוא עד 100 (מתוך 100 שנשאלו).'],
    // Every round counts, playable or not; blank answers do not.
    [[round('', [['a', '101']]), over(5)], 'בסבב 1 סכום הנקודות יותר מ-100. זה בסדר, אבל בסקר אמיתי הסכום הוא עד 100 (מתוך 100 שנשאלו).'],
    [[round('q', [['', '999'], ['a', '1']])], ''],
    [[], '']
  ];
  for (const [rounds, want] of cases) {
    assert.equal(Core.advice(Core.normalize({ rounds })), want, JSON.stringify(rounds));
  }
});

test('summary counts playable rounds and teams', () => {
  const good = round('q', [['a', '1'], ['b', '1']]);
  const cases = [
    [{ rounds: [good, round('q', [['a', '1']])] }, '1 סבבים · 2 קבוצות'],
    [{ rounds: [], teams: ['A', 'B', 'C', 'D'] }, '0 סבבים · 4 קבוצות'],
    [{ rounds: [good, good, good], teams: ['A', 'B', 'C'] }, '3 סבבים · 3 קבוצות']
  ];
  for (const [fields, want] of cases) assert.equal(Core.summary(Core.normalize(fields)), want);
  assert.equal(Core.summary(Core.blank()).charAt(2 + ' סבבים'.length), '\u00b7', 'a middle dot');
});

test('rules tell a game\'s own teams and strikes, and the steal and the doubled round only when they are on', () => {
  // [game, teams, strikes, steal, double]
  const cases = [
    [{ teams: ['A', 'B', 'C'], strikes: 4 }, 3, 4, true, true],
    [{ steal: false, doubleLast: false }, 2, 3, false, false],
    [{ doubleLast: false, strikes: 1 }, 2, 1, true, false],
    [{ steal: false, teams: ['A', 'B', 'C', 'D'] }, 4, 3, false, true]
  ];
  for (const [fields, teams, strikes, steal, double] of cases) {
    const rules = plain(Core.rules(Core.normalize(fields)));
    const name = JSON.stringify(fields);
    assert.match(rules[0], new RegExp(`^מתחלקים ל-${teams} קבוצות\\.`), name);
    assert.equal(rules.filter((r) => r.includes(`אחרי ${strikes} פסילות`)).length, steal ? 2 : 1, name);
    assert.equal(rules.some((r) => r.includes('גונבת')), steal, name);
    assert.equal(rules.some((r) => r.includes('כפולות')), double, name);
    assert.match(rules[rules.length - 1], /מנצחת הקבוצה עם הכי הרבה נקודות/, name);
    assert.equal(rules.length, 5 + steal + double, name);
  }
});

test('THEMES, esc and art are the same objects as in Common', () => {
  assert.equal(Core.THEMES, Common.THEMES);
  assert.equal(Core.esc, Common.esc);
  assert.equal(Core.art, Common.art);
});
