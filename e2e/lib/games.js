'use strict';
// Games for the game page's tests and the screenshots: small enough to read,
// each showing one thing (team counts, rules, long texts, full boards).

function round(q, answers) {
  return { q, a: answers.map(([t, n]) => ({ t, n: String(n) })) };
}

function game(fields) {
  return Object.assign({
    v: 1, kind: 'survey', title: 'חידון בדיקה', audience: 'כיתה ה', theme: 'chanukah',
    teams: ['הנשרים', 'האריות'], strikes: 3, steal: true, doubleLast: true, rounds: [],
  }, fields);
}

// Two rounds: the first with 3 answers (4 slots), the second doubled.
const TWO_TEAMS = game({
  rounds: [
    round('מה אוכלים בחנוכה?', [['סופגניות', 40], ['לביבות', 30], ['שוקולד', 10]]),
    round('מה מדליקים?', [['נרות', 50], ['חנוכייה', 30], ['אש', 5], ['אור', 3], ['מנורה', 2]]),
  ],
});

const THREE_TEAMS = game({
  teams: ['אדומים', 'כחולים', 'ירוקים'],
  strikes: 1,
  rounds: [
    round('צבע של תפוח', [['אדום', 50], ['ירוק', 30], ['צהוב', 10]]),
    round('פרי צהוב', [['בננה', 60], ['לימון', 30]]),
    round('פרי כתום', [['תפוז', 60], ['מנדרינה', 30]]),
    round('פרי אדום', [['תות', 60], ['דובדבן', 30]]),
  ],
});

const LONG_Q = 'מה הדבר הראשון שאתם עושים כשאתם מגיעים הביתה אחרי יום ארוך ומעייף במיוחד בבית הספר או בעבודה, ולפני שאתם מדליקים נרות ואוכלים ארוחת ערב עם כל המשפחה?';
const LONG_T = 'תשובה ארוכה מאוד שממלאת את כל ארבעים הת';

// Eight answers, the longest question and answers the limits allow.
const FULL_BOARD = game({
  title: 'ערב חנוכה גדול של כל השכבה ושל ההורים, עם שם ארוך מאוד שלא נגמר בקלות',
  audience: 'תלמידי שכבת ו׳ והוריהם',
  teams: ['קבוצת הנשרים הגדולים של הכיתה', 'האריות', 'הדובים', 'קבוצת הזאבים'],
  rounds: [
    round(LONG_Q.slice(0, 140), [
      [LONG_T, 30], ['לשתות מים', 20], ['לאכול משהו טעים', 15], ['לשכב על הספה', 10],
      ['לדבר בטלפון', 8], ['להתקלח', 7], ['לעשות שיעורים', 5], ['לישון', 5],
    ]),
    round('מה אוכלים בחנוכה?', [['סופגניות', 40], ['לביבות', 30], ['שוקולד', 10], ['מטבעות', 8],
      ['גבינה', 5], ['סלט', 3], ['פירות', 2], ['עוגה', 2]]),
  ],
});

// A class on a projector: three teams with the longest names, eight answers
// in every round and the longest question.
const ROOM = game({
  title: FULL_BOARD.title,
  audience: FULL_BOARD.audience,
  teams: ['קבוצת הנשרים הגדולים של הכיתה', 'האריות האמיצים מכיתה ו׳ שתיים', 'הדובים'],
  rounds: [FULL_BOARD.rounds[0], FULL_BOARD.rounds[1]],
});

module.exports = { round, game, TWO_TEAMS, THREE_TEAMS, FULL_BOARD, ROOM, LONG_Q };
