'use strict';
// The games whose kit the Word benchmark and the page checks build: the
// editor's eight-round sample, and a full game (20 rounds of 8 answers,
// four teams, long texts).
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { load } = require('../tests/lib/core.js');

const { Core, Common } = load();

// The sample's rounds, read from the editor's script where they live.
function sample() {
  const script = fs.readFileSync(path.join(__dirname, '..', 'web', 'editor', 'editor.js'), 'utf8');
  const m = /var CHANUKAH = (\[[\s\S]*?\]);\n/.exec(script);
  if (!m) throw new Error('the sample rounds are not in the editor script');
  const rounds = vm.runInNewContext(m[1]);
  const d = Core.blank();
  d.title = 'Pelorin: חנוכה';
  d.audience = 'לכל המשפחה';
  d.theme = 'chanukah';
  d.doubleLast = true;
  d.rounds = rounds.map(([q, a]) => ({ q, a: a.map(([t, n]) => ({ t, n })) }));
  return d;
}

function fullGame() {
  const d = Core.blank();
  d.title = 'ערב חידונים גדול של שכבת ז׳ בבית הספר';
  d.audience = 'תלמידים והורים';
  d.theme = 'purim';
  d.doubleLast = true;
  d.steal = true;
  d.teams = ['הנמרים הכתומים', 'האריות', 'צוות הכוכבים הנוצצים', 'המנצחים'];
  d.rounds = [];
  for (let i = 1; i <= 20; i++) {
    const a = [];
    for (let j = 1; j <= 8; j++) a.push({ t: `תשובה ${j} לשאלה ${i}, מעט ארוכה יותר`, n: String(60 - j * 6 - (i % 5)) });
    d.rounds.push({ q: `שאלה מספר ${i}: מה הדבר הראשון שעולה לכם בראש כשאומרים "חופשה משפחתית"?`, a });
  }
  return d;
}

// The Word request the editor sends for a game.
function wordRequest(d, parts) {
  const doc = JSON.parse(JSON.stringify(Core.kitDoc(d, parts)));
  return { name: d.title || 'Pelorin', doc };
}

module.exports = { Core, Common, sample, fullGame, wordRequest };
