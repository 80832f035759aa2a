'use strict';
// Fills a saved-games folder with COUNT games as the editor saves them: a
// full game record plus "_summary", under a 20-hex-digit id, with spread-out
// modification times so the list has something to sort.
//
//   node bench/make_saved.js FOLDER COUNT

const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const [folder, countText] = process.argv.slice(2);
const count = Number(countText);
if (!folder || !(count >= 0)) {
  console.error('usage: node make_saved.js FOLDER COUNT');
  process.exit(2);
}

const THEMES = ['chanukah', 'purim', 'pesach', 'summer', 'school', 'party'];
const QUESTIONS = [
  'מה הדבר הראשון שעושים בבוקר?',
  'מאכל שאוכלים בחג',
  'מקום שנוסעים אליו בחופש הגדול',
  'משהו שלוקחים לטיול שנתי',
  'מקצוע שילדים רוצים כשיגדלו',
  'סיבה לאחר לבית הספר',
  'משהו שיש בכל מטבח',
  'חיה שאפשר לראות בגן החיות',
];
const ANSWERS = ['קפה', 'צחצוח שיניים', 'מקלחת', 'טלפון', 'ארוחת בוקר', 'עיתון', 'התעמלות', 'להתלבש'];

function game(i) {
  const rounds = [];
  const roundCount = 5 + (i % 6);
  for (let r = 0; r < roundCount; r++) {
    const a = [];
    for (let k = 0; k < 6; k++) a.push({ t: ANSWERS[(r + k) % ANSWERS.length], n: String(40 - k * 6 - (i % 3)) });
    rounds.push({ q: QUESTIONS[(i + r) % QUESTIONS.length], a });
  }
  const teams = ['קבוצה א', 'קבוצה ב', 'המנצחים', 'הכוכבים'].slice(0, 2 + (i % 3));
  return {
    v: 1,
    kind: 'survey',
    title: 'משחק סקר מספר ' + (i + 1) + ' לכיתה ו',
    audience: 'תלמידי כיתה ו והורים',
    theme: THEMES[i % THEMES.length],
    teams,
    strikes: 3,
    steal: i % 2 === 0,
    doubleLast: true,
    rounds,
    _summary: roundCount + ' סבבים · ' + teams.length + ' קבוצות',
  };
}

fs.mkdirSync(folder, { recursive: true });
const start = Date.now() / 1000;
for (let i = 0; i < count; i++) {
  const file = path.join(folder, crypto.randomBytes(10).toString('hex') + '.json');
  fs.writeFileSync(file, JSON.stringify(game(i)));
  const t = start - i * 37;
  fs.utimesSync(file, t, t);
}
