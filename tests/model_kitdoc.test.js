'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('./lib/core.js');

const { Core } = load();

function round(q, answers) {
  return { q, a: answers.map(([t, n]) => ({ t, n })) };
}

const R1 = round('מה אוכלים בחנוכה?', [['לביבות', '28'], ['סופגניות', '42']]);
const R2 = round('במה משחקים?', [['סביבון', '50'], ['קלפים', '17'], ['', '9']]);
const R3 = round('מה נותנים?', [['דמי חנוכה', '45'], ['ספרים', '']]);
const NOT_PLAYABLE = round('שאלה עם תשובה אחת', [['רק אחת', '5']]);

function game(fields) {
  return Object.assign(Core.blank(), { title: 'חנוכה', audience: 'לכל המשפחה', theme: 'purim', rounds: [R1, R2, R3] },
    fields);
}

function doc(fields, parts) {
  return plain(Core.kitDoc(game(fields), parts));
}

// A block read back as a short line: its kind and its texts.
function line(b) {
  const runs = (rs) => rs.map((r) => r.text).join('');
  if (b.t === 'table') return 'table: ' + b.rows.map((row) => row.map((c) => c.paras.map(runs).join('/')).join('|')).join(' ; ');
  return b.t + (b.runs ? ': ' + runs(b.runs) : '');
}

// The sections of a document: split at its page breaks.
function sections(d) {
  const out = [[]];
  for (const b of d.blocks) {
    if (b.t === 'break') out.push([]);
    else out[out.length - 1].push(b);
  }
  return out;
}

test('sections come in the kit order, each after the first behind a page break', () => {
  const cases = [
    ['all four', null, ['מדריך למנחה', 'טופס סקר: כתבו את התשובה הראשונה שעולה לכם בראש', 'טבלת ניקוד', 'הוראות המשחק']],
    ['score alone', ['score'], ['טבלת ניקוד']],
    ['guide and host', ['guide', 'host'], ['מדריך למנחה', 'הוראות המשחק']],
    ['an empty list is all four', [], ['מדריך למנחה', 'טופס סקר: כתבו את התשובה הראשונה שעולה לכם בראש', 'טבלת ניקוד', 'הוראות המשחק']],
  ];
  for (const [name, parts, subtitles] of cases) {
    const d = doc({}, parts);
    assert.equal(d.title, 'חנוכה', name);
    assert.equal(d.credit, Core.CREDIT, name);
    assert.notEqual(d.blocks[0].t, 'break', `${name}: no break first`);
    const secs = sections(d);
    assert.equal(secs.length, subtitles.length, name);
    secs.forEach((s, i) => {
      // The purim theme's band under its accent colour, grey for the subtitle.
      assert.deepEqual(s[0], { t: 'h1', shade: '3b0f5c', runs: [{ color: 'ff8a3d', text: 'חנוכה' }] }, name);
      assert.deepEqual(s[1], { t: 'p', runs: [{ color: '555555', text: subtitles[i] }] }, name);
    });
  }
  assert.deepEqual(doc({}, ['nothing']).blocks, []);
});

test('the host guide: round headings, answer tables, the doubled round', () => {
  const cases = [
    // [name, fields, headings, tables]
    ['three rounds, the last doubled', { doubleLast: true },
      ['סבב 1: מה אוכלים בחנוכה?', 'סבב 2: במה משחקים?', 'סבב 3: מה נותנים? (נקודות כפולות!)'],
      ['1|סופגניות|42 ; 2|לביבות|28', '1|סביבון|50 ; 2|קלפים|17', '1|דמי חנוכה|90 ; 2|ספרים|0']],
    ['two playable rounds around one that is not', { doubleLast: true, rounds: [R1, NOT_PLAYABLE, R2] },
      ['סבב 1: מה אוכלים בחנוכה?', 'סבב 2: במה משחקים? (נקודות כפולות!)'],
      ['1|סופגניות|42 ; 2|לביבות|28', '1|סביבון|100 ; 2|קלפים|34']],
    ['one playable round never doubles', { doubleLast: true, rounds: [NOT_PLAYABLE, R2] },
      ['סבב 1: במה משחקים?'], ['1|סביבון|50 ; 2|קלפים|17']],
    ['doubleLast off', { doubleLast: false, rounds: [R1, R2] },
      ['סבב 1: מה אוכלים בחנוכה?', 'סבב 2: במה משחקים?'], ['1|סופגניות|42 ; 2|לביבות|28', '1|סביבון|50 ; 2|קלפים|17']],
  ];
  for (const [name, fields, headings, tables] of cases) {
    const blocks = doc(fields, ['host']).blocks.slice(2);
    assert.deepEqual(blocks.filter((b) => b.t === 'h2').map(line), headings.map((h) => 'h2: ' + h), name);
    assert.deepEqual(blocks.filter((b) => b.t === 'table').map(line), tables.map((t) => 'table: ' + t), name);
    assert.deepEqual(blocks.map((b) => b.t), headings.flatMap(() => ['h2', 'table']), `${name}: a table under each heading`);
  }
  const [heading, table] = doc({}, ['host']).blocks.slice(2);
  assert.equal(heading.shade, '3b0f5c');
  assert.deepEqual(heading.runs[0].color, 'FFFFFF');
  // Kept together: every row but the last keeps with the next.
  assert.deepEqual(Object.keys(table).sort(), ['keep', 'rows', 't', 'widths']);
  assert.equal(table.keep, true);
  assert.deepEqual(table.widths, [8, 72, 20]);
  assert.deepEqual(table.rows[0], [
    { paras: [[{ text: '1' }]] }, { paras: [[{ text: 'סופגניות' }]] }, { paras: [[{ b: true, text: '42' }]] },
  ]);
});

// Saving ink, no heading is filled: titles are framed in the theme colour
// and every text is dark; without it, the same headings sit on bands.
test('the headings on bands, or framed when saving ink', () => {
  const headings = (d) => d.blocks.filter((b) => b.t === 'h1' || b.t === 'h2');
  const scoreHead = (d) => d.blocks.find((b) => b.t === 'table' && b.head).rows[0];
  const filled = doc({}, null);
  const saving = doc({}, [Core.INK_SAVING]);
  // The same blocks and texts either way.
  assert.deepEqual(saving.blocks.map(line), filled.blocks.map(line));
  assert.deepEqual(doc({}, ['score', Core.INK_SAVING]).blocks.map(line), doc({}, ['score']).blocks.map(line));

  for (const b of headings(filled).filter((h) => h.t === 'h1')) {
    assert.deepEqual([b.shade, b.frame, b.runs[0].color], ['3b0f5c', undefined, 'ff8a3d'], line(b));
  }
  const roundHeads = headings(filled).filter((h) => h.t === 'h2' && h.runs[0].text.startsWith('סבב'));
  assert.equal(roundHeads.length, 3);
  for (const b of roundHeads) assert.deepEqual([b.shade, b.runs[0].color], ['3b0f5c', 'FFFFFF'], line(b));
  for (const c of scoreHead(filled)) assert.deepEqual([c.shade, c.paras[0][0].color], ['3b0f5c', 'FFFFFF']);

  for (const b of headings(saving)) {
    assert.equal(b.shade, undefined, line(b));
    assert.equal(b.runs[0].color, '3b0f5c', line(b));
    assert.equal(b.frame, b.t === 'h1' ? '3b0f5c' : undefined, line(b));
  }
  for (const c of scoreHead(saving)) assert.deepEqual(c, { paras: [[{ b: true, text: c.paras[0][0].text }]] });
  assert.ok(!JSON.stringify(saving).includes('shade'), 'nothing is filled');
  assert.ok(!JSON.stringify(saving).includes('FFFFFF'), 'no white text');
});

test('the survey form and the instructions', () => {
  const d = doc({ rounds: [R1, NOT_PLAYABLE, R2] }, ['survey', 'guide']);
  const [survey, guide] = sections(d);
  assert.deepEqual(survey.slice(2), [
    { t: 'p', space: 2, keep: true, runs: [{ b: true, text: '1. מה אוכלים בחנוכה?' }] },
    { t: 'p', space: 10, runs: [{ text: '_'.repeat(46) }] },
    { t: 'p', space: 2, keep: true, runs: [{ b: true, text: '2. במה משחקים?' }] },
    { t: 'p', space: 10, runs: [{ text: '_'.repeat(46) }] },
    { t: 'p', runs: [{ color: '555555', text: 'מעבירים את הטופס לכמה שיותר אנשים, סופרים כמה ענו כל תשובה, ומכניסים לתוכנה.' }] },
  ]);
  const rules = plain(Core.rules(Core.normalize(game({ rounds: [R1, NOT_PLAYABLE, R2] }))));
  assert.ok(rules.length >= 3);
  const tips = guide.slice(3 + rules.length);
  assert.deepEqual(guide.slice(2, 3 + rules.length), [
    { t: 'h2', runs: [{ color: '3b0f5c', text: 'איך משחקים' }] },
    ...rules.map((s, i) => ({ t: 'p', space: 3, runs: [{ text: `${i + 1}. ${s}` }] })),
  ]);
  assert.deepEqual(tips[0], { t: 'h2', runs: [{ color: '3b0f5c', text: 'טיפים למנחה' }] });
  assert.ok(tips.length >= 3, 'the host\'s tips follow the rules');
  assert.ok(tips.slice(1).every((b) => b.t === 'p' && b.runs.length === 1 && b.runs[0].text.startsWith('• ')));
});

test('the Word kit has the printed kit\'s sections, headings and texts in the same order', () => {
  const fields = { rounds: [R1, NOT_PLAYABLE, R2] };
  const kit = Core.kitParts(game(fields), null).body;
  // The printed kit's texts, read from its markup: headings, list items and notes.
  const printed = [...kit.matchAll(/<(h1|h2|li|p)\b[^>]*>(.*?)<\/\1>/g)]
    .map((m) => m[2].replace(/<[^>]+>/g, '').replace(/&quot;/g, '"').replace(/&amp;/g, '&'))
    .filter((text) => text !== 'חנוכה');
  const word = plain(Core.kitDoc(game(fields), null)).blocks.filter((b) => b.runs).map((b) => b.runs.map((r) => r.text).join(''));
  let at = 0;
  for (const text of printed) {
    const found = word.findIndex((w, i) => i >= at && w.includes(text.replace(/נקודות כפולות!$/, '').trim()));
    assert.ok(found >= 0, `"${text}" in the Word kit after block ${at}`);
    at = found + 1;
  }
});

test('the score table with three teams', () => {
  const [score] = sections(doc({ teams: ['אדומים', 'כחולים', 'ירוקים'] }, ['score']));
  assert.equal(score.length, 3);
  const table = score[2];
  assert.equal(table.t, 'table');
  assert.equal(table.head, true);
  assert.equal(table.height, 30);
  assert.equal(table.widths, undefined, 'equal columns');
  assert.equal(line(table), 'table: סבב|אדומים|כחולים|ירוקים ; 1||| ; 2||| ; 3||| ; סה״כ|||');
  assert.ok(table.rows.every((row) => row.length === 4));
  assert.ok(table.rows[0].every((c) => c.paras[0][0].b === true), 'the head row is bold');
  assert.equal(table.rows[4][0].paras[0][0].b, true);
  assert.equal(table.rows[1][0].paras[0][0].b, undefined);
  assert.deepEqual(table.rows[1][1], { paras: [[{ text: '' }]] });
});

test('the score table of a long game has lower rows', () => {
  const many = (n) => Array.from({ length: n }, () => R1);
  const cases = [[17, 30], [18, 26], [20, 26]];
  for (const [n, height] of cases) {
    const [score] = sections(doc({ rounds: many(n) }, ['score']));
    assert.equal(score[2].height, height, `${n} rounds`);
    assert.equal(score[2].rows.length, n + 2, `${n} rounds`);
  }
});

test('a game without playable rounds: titles only, and the score table keeps its frame', () => {
  const d = doc({ rounds: [NOT_PLAYABLE] }, null);
  const rules = plain(Core.rules(Core.normalize(game({ rounds: [] })))).map((s, i) => `p: ${i + 1}. ${s}`);
  const secs = sections(d).map((s) => s.map(line));
  assert.deepEqual(secs.slice(0, 3), [
    ['h1: חנוכה', 'p: מדריך למנחה'],
    ['h1: חנוכה', 'p: טופס סקר: כתבו את התשובה הראשונה שעולה לכם בראש',
      'p: מעבירים את הטופס לכמה שיותר אנשים, סופרים כמה ענו כל תשובה, ומכניסים לתוכנה.'],
    ['h1: חנוכה', 'p: טבלת ניקוד', 'table: סבב|קבוצה א|קבוצה ב ; סה״כ||'],
  ]);
  assert.deepEqual(secs[3].slice(0, rules.length + 4),
    ['h1: חנוכה', 'p: הוראות המשחק', 'h2: איך משחקים', ...rules, 'h2: טיפים למנחה']);
});

test('an empty title, and any value read as a game', () => {
  const d = doc({ title: '' }, null);
  assert.equal(d.title, 'Pelorin');
  assert.deepEqual(d.blocks.filter((b) => b.t === 'h1').map(line), Array(4).fill('h1: Pelorin'));
  for (const v of [null, undefined, '<b>', 7]) {
    const any = plain(Core.kitDoc(v, ['score']));
    assert.equal(any.title, 'Pelorin');
    assert.equal(any.blocks.length, 3);
  }
});
