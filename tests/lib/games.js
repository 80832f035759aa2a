'use strict';
// Games for the kit's tests and benchmarks: the eight rounds of the editor's
// ready-made Hanukkah game, and a game at every limit (20 rounds of 8
// answers, four teams, every text as long as it may be).

const SAMPLE_ROUNDS = [
  ['מה אוכלים בחנוכה?',
    [['סופגניות', '42'], ['לביבות', '28'], ['מטבעות שוקולד', '12'], ['מאכלי גבינה', '8'], ['צ׳יפס', '5']]],
  ['במה משחקים בחנוכה?',
    [['סביבון', '50'], ['קלפים', '17'], ['משחקי קופסה', '13'], ['חידונים', '9'], ['מחבואים', '7']]],
  ['מה נותנים במתנה בחנוכה?',
    [['דמי חנוכה', '45'], ['ממתקים', '18'], ['ספרים', '14'], ['צעצועים', '12'], ['סביבון', '8']]],
  ['מה צריך כדי להדליק נרות חנוכה?',
    [['נרות', '35'], ['חנוכייה', '28'], ['גפרורים', '17'], ['שמש', '11'], ['שמן ופתילות', '7']]],
  ['איך קראו לבנים של מתתיהו?',
    [['יהודה', '42'], ['יונתן', '18'], ['שמעון', '15'], ['אלעזר', '12'], ['יוחנן', '7']]],
  ['איפה מעמידים את החנוכייה?',
    [['על אדן החלון', '45'], ['ליד הדלת', '25'], ['על השולחן', '14'], ['במרפסת', '9'], ['על השיש במטבח', '4']]],
  ['איזה שיר שרים בחנוכה?',
    [['מעוז צור', '33'], ['סביבון סוב סוב סוב', '24'], ['באנו חושך לגרש', '18'], ['הנרות הללו', '12'], ['מי ימלל', '9']]],
  ['מה מוסיפים לתפילה בחנוכה?',
    [['על הניסים', '46'], ['הלל', '30'], ['קריאה בתורה', '12'], ['מזמור שיר חנוכת הבית', '8']]],
];

function record(fields) {
  return {
    v: 1, kind: 'survey', title: '', audience: '', theme: 'chanukah', teams: ['קבוצה א', 'קבוצה ב'],
    strikes: 3, steal: true, doubleLast: true, rounds: [], ...fields,
  };
}

function sampleGame(theme = 'chanukah') {
  return record({
    title: 'Pelorin: חנוכה',
    audience: 'לכל המשפחה',
    theme,
    rounds: SAMPLE_ROUNDS.map(([q, a]) => ({ q, a: a.map(([t, n]) => ({ t, n })) })),
  });
}

const WORDS = ('מה הדבר הראשון שאתם עושים כשאתם חוזרים הביתה אחרי יום ארוך בבית הספר או בעבודה ' +
  'ואיזה מאכל הכי מתאים לארוחת ערב משפחתית בחג').split(' ');

// Hebrew words from `seed` on, cut to exactly `length` characters.
function words(seed, length) {
  let s = '';
  for (let i = seed; s.length < length; i++) s += (s ? ' ' : '') + WORDS[i % WORDS.length];
  return s.slice(0, length).trimEnd().padEnd(length, 'ה');
}

function fullGame(theme = 'purim') {
  const rounds = [];
  for (let r = 0; r < 20; r++) {
    const a = [];
    for (let k = 0; k < 8; k++) a.push({ t: words(r + k * 3, 40), n: String(30 - k * 3) });
    rounds.push({ q: words(r * 2, 139) + '?', a });
  }
  return record({
    title: words(1, 90),
    audience: words(7, 90),
    theme,
    teams: [words(2, 30), words(5, 30), words(9, 30), words(13, 30)],
    rounds,
  });
}

module.exports = { sampleGame, fullGame };
