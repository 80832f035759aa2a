var Core = (function () {
  'use strict';

  var KIND = 'survey';

  // The lengths and counts that normalize holds a game to and that the editor
  // shows on its fields; the other bounds stand only in normalize.
  var LIMITS = { rounds: 20, answers: 8, q: 140, t: 40, teams: 4, title: 90, team: 30 };
  var MIN_TEAMS = 2;
  var MIN_STRIKES = 1;
  var MAX_STRIKES = 5;
  var DEFAULT_STRIKES = 3;
  var MAX_POINT_DIGITS = 3;
  var ANSWERS_IN_BLANK_ROUND = 6;
  var DEFAULT_THEME = 'chanukah';
  // A survey asks this many people, so a round's points rarely add up to more.
  var SURVEY_SIZE = 100;

  var MARKS = { noQuestion: 'חסרה השאלה', noPoints: 'חסר כמה אנשים ענו', noAnswer: 'חסרה התשובה' };

  function blankTeams() {
    return ['קבוצה א', 'קבוצה ב'];
  }

  function numberedTeam(position) {
    return 'קבוצה ' + position;
  }

  function blank() {
    return {
      v: 1,
      kind: KIND,
      title: '',
      audience: '',
      theme: DEFAULT_THEME,
      teams: blankTeams(),
      strikes: DEFAULT_STRIKES,
      steal: true,
      doubleLast: true,
      rounds: []
    };
  }

  function blankRound() {
    var a = [];
    for (var i = 0; i < ANSWERS_IN_BLANK_ROUND; i++) a.push({ t: '', n: '' });
    return { q: '', a: a };
  }

  function isBlank(s) {
    return Common.str(s).trim() === '';
  }

  // Reads a points text as a whole number; nothing readable is 0.
  function points(n) {
    return Common.int(n, -Infinity, Infinity, 0);
  }

  function hasOwnTheme(key) {
    return typeof key === 'string' && Object.prototype.hasOwnProperty.call(Common.THEMES, key);
  }

  // A missing or null entry reads as an object without members.
  function entry(x) {
    return x === undefined || x === null ? {} : x;
  }

  function normalizeTeams(list) {
    var names = Array.isArray(list) ? list.slice(0, LIMITS.teams) : blankTeams();
    var out = [];
    for (var i = 0; i < names.length; i++) {
      out.push(Common.str(names[i], LIMITS.team) || numberedTeam(i + 1));
    }
    while (out.length < MIN_TEAMS) out.push(numberedTeam(out.length + 1));
    return out;
  }

  // A points text as the game keeps it: its digits only, at most three.
  function pointDigits(n) {
    return Common.str(n).replace(/[^0-9]/g, '').slice(0, MAX_POINT_DIGITS);
  }

  function normalizeAnswer(x) {
    var e = entry(x);
    return {
      t: Common.str(e.t, LIMITS.t),
      n: pointDigits(e.n)
    };
  }

  function normalizeRound(x) {
    var e = entry(x);
    var list = Array.isArray(e.a) ? e.a.slice(0, LIMITS.answers) : [];
    var a = [];
    for (var i = 0; i < list.length; i++) a.push(normalizeAnswer(list[i]));
    return { q: Common.str(e.q, LIMITS.q), a: a };
  }

  // Accepts anything and never throws; the result satisfies every limit and
  // normalising it again changes nothing. Unknown members are dropped.
  function normalize(d) {
    if (d === undefined || d === null || typeof d !== 'object') return blank();
    var list = Array.isArray(d.rounds) ? d.rounds.slice(0, LIMITS.rounds) : [];
    var rounds = [];
    for (var i = 0; i < list.length; i++) rounds.push(normalizeRound(list[i]));
    return {
      v: 1,
      kind: KIND,
      title: Common.str(d.title, LIMITS.title),
      audience: Common.str(d.audience, LIMITS.title),
      theme: hasOwnTheme(d.theme) ? d.theme : DEFAULT_THEME,
      teams: normalizeTeams(d.teams),
      strikes: Common.int(d.strikes, MIN_STRIKES, MAX_STRIKES, DEFAULT_STRIKES),
      steal: d.steal !== false,
      doubleLast: d.doubleLast !== false,
      rounds: rounds
    };
  }

  function filledCount(r) {
    var count = 0;
    for (var i = 0; i < r.a.length; i++) if (!isBlank(r.a[i].t)) count++;
    return count;
  }

  // Most points first; equal points keep the order in which they were entered.
  function answers(r) {
    var out = [];
    for (var i = 0; i < r.a.length; i++) {
      if (!isBlank(r.a[i].t)) out.push({ t: Common.str(r.a[i].t).trim(), n: points(r.a[i].n), at: i });
    }
    out.sort(function (x, y) {
      return y.n - x.n || x.at - y.at;
    });
    return out.map(function (x) {
      return { t: x.t, n: x.n };
    });
  }

  function isPlayable(r) {
    return !isBlank(r.q) && filledCount(r) >= 2;
  }

  function playable(d) {
    return d.rounds.filter(isPlayable);
  }

  function total(r) {
    return answers(r).reduce(function (sum, x) {
      return sum + x.n;
    }, 0);
  }

  function isEmptyRound(r) {
    if (!isBlank(r.q)) return false;
    for (var i = 0; i < r.a.length; i++) {
      if (!isBlank(r.a[i].t) || !isBlank(r.a[i].n)) return false;
    }
    return true;
  }

  // marks[round] holds, for the editor to point at, MARKS.noQuestion on the
  // question and MARKS.noPoints or MARKS.noAnswer by answer position.
  function problems(d) {
    var list = [];
    var marks = {};
    if (isBlank(d.title)) list.push('למשחק אין שם.');
    for (var i = 0; i < d.rounds.length; i++) {
      var r = d.rounds[i];
      if (isEmptyRound(r)) continue;
      var round = i + 1;
      var mark = { q: '', a: {} };
      marks[i] = mark;
      if (isBlank(r.q)) {
        mark.q = MARKS.noQuestion;
        list.push('סבב ' + round + ': חסרה השאלה.');
      }
      if (filledCount(r) < 2) list.push('סבב ' + round + ': צריך לפחות 2 תשובות.');
      for (var j = 0; j < r.a.length; j++) {
        var ans = r.a[j];
        var where = 'סבב ' + round + ', תשובה ' + (j + 1) + ': ';
        if (!isBlank(ans.t) && !(points(ans.n) > 0)) {
          mark.a[j] = MARKS.noPoints;
          list.push(where + 'חסר מספר הנקודות.');
        } else if (isBlank(ans.t) && !isBlank(ans.n)) {
          mark.a[j] = MARKS.noAnswer;
          list.push(where + 'חסרה התשובה.');
        }
      }
    }
    if (!d.rounds.some(isPlayable)) list.push('צריך לפחות סבב אחד עם שאלה ו-2 תשובות.');
    return { list: list, marks: marks };
  }

  function advice(d) {
    for (var i = 0; i < d.rounds.length; i++) {
      if (total(d.rounds[i]) > SURVEY_SIZE) {
        return 'בסבב ' + (i + 1) +
          ' סכום הנקודות יותר מ-100. זה בסדר, אבל בסקר אמיתי הסכום הוא עד 100 (מתוך 100 שנשאלו).';
      }
    }
    return '';
  }

  function summary(d) {
    return playable(d).length + ' סבבים \u00b7 ' + d.teams.length + ' קבוצות';
  }

  function rules(d) {
    var out = [
      'מתחלקים ל-' + d.teams.length +
        ' קבוצות. בכל סבב המנחה קורא שאלה שנשאלה בסקר, והקבוצות מנסות לנחש מה ענו הכי הרבה אנשים.',
      'הקבוצה שבתור אומרת תשובה. אם היא על הלוח, התשובה נחשפת והנקודות שלה נכנסות לקופה של הסבב.',
      'תשובה שלא על הלוח היא פסילה ✕. אחרי ' + d.strikes + ' פסילות התור עובר.'
    ];
    if (d.steal) {
      out.push('אחרי ' + d.strikes +
        ' פסילות, הקבוצה השנייה מתייעצת ונותנת תשובה אחת: אם היא על הלוח, היא "גונבת" את כל הקופה. אם לא, הקופה הולכת לקבוצה שהתחילה.');
    }
    out.push('מי שחושפת את כל התשובות, לוקחת את כל הקופה.');
    if (d.doubleLast) out.push('בסבב האחרון הנקודות כפולות!');
    out.push('בסוף כל הסבבים מנצחת הקבוצה עם הכי הרבה נקודות.');
    return out;
  }

  // The record is packed as given; the editor cleans it up beforehand.
  function pack(d) {
    return Common.pack(d, KIND);
  }

  // Takes a packed game or a plain record and always gives a valid record.
  function unpack(p) {
    return normalize(Common.unpack(p, KIND));
  }

  // The sections of the print kit, in the order of the editor's check boxes
  // and of the printed kit.
  var PARTS = [
    { id: 'host', name: 'מדריך למנחה', hint: 'כל השאלות והתשובות' },
    { id: 'survey', name: 'טופס סקר לחלוקה', hint: 'לאסוף תשובות מאנשים' },
    { id: 'score', name: 'טבלת ניקוד', hint: 'לכל הסבבים' },
    { id: 'guide', name: 'הוראות המשחק', hint: 'איך משחקים' }
  ];

  return {
    LIMITS: LIMITS,
    MARKS: MARKS,
    MIN_TEAMS: MIN_TEAMS,
    SURVEY_SIZE: SURVEY_SIZE,
    pointDigits: pointDigits,
    blank: blank,
    blankRound: blankRound,
    normalize: normalize,
    answers: answers,
    playable: playable,
    total: total,
    problems: problems,
    advice: advice,
    summary: summary,
    rules: rules,
    pack: pack,
    unpack: unpack,
    THEMES: Common.THEMES,
    esc: Common.esc,
    art: Common.art,
    PARTS: PARTS
  };
})();
