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
    return [defaultTeam(1), defaultTeam(2)];
  }

  // Default team names go on in the series of the first two, by the letters
  // of the alphabet; a list longer than the letters would go on by number.
  var TEAM_LETTERS = 'אבגדהוזחטי';
  var DEFAULT_TEAM = /^קבוצה (?:[א-ת]|\d+)$/;

  // REQUIRES: position counts from 1.
  function defaultTeam(position) {
    var letter = TEAM_LETTERS.charAt(position - 1);
    return 'קבוצה ' + (letter || position);
  }

  // A name the program gave, in this series or as numbered by earlier
  // versions, and not one that the user typed.
  function isDefaultTeam(name) {
    return DEFAULT_TEAM.test(Common.str(name).trim());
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
      out.push(Common.str(names[i], LIMITS.team) || defaultTeam(i + 1));
    }
    while (out.length < MIN_TEAMS) out.push(defaultTeam(out.length + 1));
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

  // ---- the print kit ------------------------------------------------------

  var SITE_URL = '%%PELORIN_SITE_URL%%';
  var PRODUCT = 'Pelorin';
  var KIT_ART = 58;
  // Up to this many rounds the score table's rows are 11 mm high; with more,
  // they are a little lower so that the table still fits on one sheet.
  var SCORE_ROWS_AT_FULL_HEIGHT = 17;
  var DOUBLE_MARK = 'נקודות כפולות!';
  // Texts that the printed kit and the Word kit share.
  var SURVEY_TITLE = 'טופס סקר: כתבו את התשובה הראשונה שעולה לכם בראש';
  var SURVEY_NOTE = 'מעבירים את הטופס לכמה שיותר אנשים, סופרים כמה ענו כל תשובה, ומכניסים לתוכנה.';
  var GUIDE_RULES = 'איך משחקים';
  var GUIDE_TIPS = 'טיפים למנחה';

  // The host part of an address: no scheme, no user, no port, no path.
  function hostOf(url) {
    var rest = Common.str(url).replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');
    rest = rest.split(/[/?#]/)[0];
    rest = rest.slice(rest.lastIndexOf('@') + 1);
    return rest.replace(/:\d*$/, '');
  }

  // A build without the maker's site names no address.
  var CREDIT = 'הוכן בחינם בתוכנה "' + PRODUCT + '" של Zelvane' +
    (SITE_URL ? ' \u00b7 ' + hostOf(SITE_URL) : '');

  var PART_IDS = PARTS.map(function (p) {
    return p.id;
  });

  // The look option that may travel in a selection beside the section ids:
  // the print and PDF jobs carry the selection as it is.
  var INK_SAVING = 'inkSaving';

  function savesInk(parts) {
    return Array.isArray(parts) && parts.indexOf(INK_SAVING) !== -1;
  }

  // The selection without the look option; a selection of the option alone
  // chooses no section, so it means all of them.
  function sectionIds(parts) {
    if (!Array.isArray(parts)) return parts;
    return parts.filter(function (id) {
      return id !== INK_SAVING;
    });
  }

  // Known ids in the kit's own order; nothing chosen means all of them.
  function chosenParts(parts) {
    parts = sectionIds(parts);
    if (!Array.isArray(parts) || !parts.length) return PART_IDS.slice();
    return PART_IDS.filter(function (id) {
      return parts.indexOf(id) !== -1;
    });
  }

  function kitTitle(d) {
    return d.title || PRODUCT;
  }

  // The index within the playable rounds of the round whose points count
  // twice, or -1. A game of one playable round never doubles.
  function doubledIndex(d, playableRounds) {
    return d.doubleLast && playableRounds.length >= 2 ? playableRounds.length - 1 : -1;
  }

  // A text for a CSS string between double quotation marks.
  function cssString(s) {
    return '"' + Common.str(s).replace(/[\\"]/g, '\\$&').replace(/[\r\n]/g, ' ') + '"';
  }

  var KIT_FONT = '"Segoe UI", Arial, sans-serif';
  var KIT_SERIF = 'David, serif';

  // `inkSaving`: the headings outlined instead of filled.
  function kitCSS(d, inkSaving) {
    var g = normalize(d);
    var t = Common.THEMES[g.theme];
    return [
      '@page { size: A4; margin: 12mm 12mm 16mm 12mm;',
      '  @bottom-center { content: ' + cssString(CREDIT) + '; font-size: 8.5pt; font-family: ' + KIT_FONT +
        '; color: #7a7a86; direction: rtl; } }',
      '* { box-sizing: border-box; -webkit-print-color-adjust: exact; print-color-adjust: exact; }',
      'html, body { margin: 0; background: #fff; }',
      'body { font-size: 11pt; line-height: 1.45; font-family: ' + KIT_FONT + '; color: #15161c; direction: rtl; }',
      '.kit-sec + .kit-sec { break-before: page; page-break-before: always; }',
      '.kit-head .kit-art { margin-inline-start: auto; flex: none; display: flex; }',
      '.kit-card { break-inside: avoid; page-break-inside: avoid; margin-bottom: 10px; border: 1.5px solid ' + t.b +
        '; border-radius: 10px; overflow: hidden; }',
      '.kit-ans { width: 100%; border-collapse: collapse; }',
      '.kit-ans td { padding: 4px 12px; border-top: 1px solid #e4e0d4; }',
      '.kit-ans .kit-num { width: 34px; color: #888; }',
      '.kit-ans .kit-pts { width: 70px; text-align: center; font-weight: 800; color: ' + t.ink + '; }',
      '.kit-q { break-inside: avoid; page-break-inside: avoid; margin-bottom: 12px; }',
      '.kit-q h2 { margin: 0 0 4px; font-weight: bold; font-size: 12.5pt; line-height: 1.3; font-family: ' +
        KIT_FONT + '; color: ' + t.ink + '; }',
      '.kit-line { height: 9mm; border-bottom: 1px solid #999; }',
      '.kit-note { font-size: 9.5pt; color: #666; margin: 10px 0 0; break-before: avoid; page-break-before: avoid; }',
      '.kit-score { width: 100%; border-collapse: collapse; }',
      '.kit-score tr { break-inside: avoid; page-break-inside: avoid; }',
      '.kit-score td { border: 1px solid #bbb; height: 11mm; padding: 4px 8px; }',
      '.kit-score tr > :first-child { width: 80px; font-weight: bold; text-align: center; }',
      '.kit-score.kit-tight td { height: 9.5mm; }',
      '.kit-sec > h2 { font-weight: bold; font-size: 15pt; line-height: 1.2; font-family: ' + KIT_SERIF + '; color: ' +
        t.ink + '; margin: 14px 0 6px; border-bottom: 2px solid ' + t.a + '; padding-bottom: 3px;' +
        ' break-after: avoid; page-break-after: avoid; }',
      '.kit-sec ol, .kit-sec ul { margin: 0 0 8px; padding: 0; padding-inline-start: 22px; }',
      '.kit-sec li + li { margin-top: 4px; }'
    ].concat(inkSaving ? outlinedLook(t) : filledLook(t)).join('\n');
  }

  // The headings of the kit as bands filled with the theme colour.
  function filledLook(t) {
    return [
      '.kit-head { display: flex; flex-direction: row; align-items: center; gap: 14px; padding: 10px 16px;' +
        ' border-radius: 12px; background: ' + t.b + '; color: #fff; margin-bottom: 12px; }',
      '.kit-head h1 { font-weight: bold; font-size: 22pt; line-height: 1.1; font-family: ' + KIT_SERIF +
        '; color: ' + t.a + '; margin: 0; }',
      '.kit-head .kit-sub { font-size: 10.5pt; color: #dfe4f2; margin-top: 2px; }',
      '.kit-card h2 { margin: 0; background: ' + t.b + '; color: #fff; font-weight: bold; font-size: 13pt;' +
        ' line-height: 1.3; font-family: ' + KIT_FONT + '; padding: 6px 12px; }',
      '.kit-card .kit-x2 { color: ' + t.a + '; font-weight: bold; font-size: 0.85em; margin-inline-start: 8px; }',
      '.kit-score th { background: ' + t.b + '; color: #fff; padding: 6px 8px; font-size: 11pt; }'
    ];
  }

  // The same headings outlined in the theme colour with dark text: toner
  // goes on text and thin lines only.
  function outlinedLook(t) {
    return [
      '.kit-head { display: flex; flex-direction: row; align-items: center; gap: 14px; padding: 8px 16px;' +
        ' border: 2px solid ' + t.b + '; border-radius: 12px; background: #fff; color: ' + t.ink +
        '; margin-bottom: 12px; }',
      '.kit-head h1 { font-weight: bold; font-size: 22pt; line-height: 1.1; font-family: ' + KIT_SERIF +
        '; color: ' + t.ink + '; margin: 0; }',
      '.kit-head .kit-sub { font-size: 10.5pt; color: #555; margin-top: 2px; }',
      '.kit-card h2 { margin: 0; background: #fff; color: ' + t.ink + '; font-weight: bold; font-size: 13pt;' +
        ' line-height: 1.3; font-family: ' + KIT_FONT + '; padding: 6px 12px; border-bottom: 1.5px solid ' + t.b +
        '; }',
      '.kit-card .kit-x2 { color: ' + t.c + '; font-weight: bold; font-size: 0.85em; margin-inline-start: 8px; }',
      '.kit-score th { color: ' + t.ink + '; border: 1px solid #bbb; border-bottom: 2px solid ' + t.b +
        '; padding: 6px 8px; font-size: 11pt; }'
    ];
  }

  function head(d, sub) {
    return '<header class="kit-head"><div><h1>' + Common.esc(kitTitle(d)) + '</h1><div class="kit-sub">' +
      Common.esc(sub) + '</div></div><div class="kit-art">' + Common.art(d.theme, KIT_ART) + '</div></header>';
  }

  function section(id, inner) {
    return '<section class="kit-sec" data-part="' + id + '">' + inner + '</section>';
  }

  function hostSection(d, rounds, doubled, sub) {
    var out = head(d, 'מדריך למנחה \u00b7 ' + sub);
    rounds.forEach(function (r, i) {
      var factor = i === doubled ? 2 : 1;
      var rows = answers(r).map(function (x, j) {
        return '<tr><td class="kit-num">' + (j + 1) + '</td><td>' + Common.esc(x.t) + '</td><td class="kit-pts">' +
          x.n * factor + '</td></tr>';
      });
      out += '<div class="kit-card"><h2>סבב ' + (i + 1) + ': ' + Common.esc(r.q) +
        (factor === 2 ? '<span class="kit-x2">' + DOUBLE_MARK + '</span>' : '') + '</h2><table class="kit-ans">' +
        rows.join('') + '</table></div>';
    });
    return section('host', out);
  }

  function surveySection(d, rounds) {
    var out = head(d, SURVEY_TITLE);
    rounds.forEach(function (r, i) {
      out += '<div class="kit-q"><h2>' + (i + 1) + '. ' + Common.esc(r.q) + '</h2><div class="kit-line"></div></div>';
    });
    out += '<p class="kit-note">' + Common.esc(SURVEY_NOTE) + '</p>';
    return section('survey', out);
  }

  function scoreSection(d, rounds) {
    var empty = d.teams.map(function () {
      return '<td></td>';
    }).join('');
    var headRow = '<tr><th>סבב</th>' + d.teams.map(function (name) {
      return '<th>' + Common.esc(name) + '</th>';
    }).join('') + '</tr>';
    var rows = rounds.map(function (r, i) {
      return '<tr><td>' + (i + 1) + '</td>' + empty + '</tr>';
    });
    rows.push('<tr class="kit-total"><td>סה״כ</td>' + empty + '</tr>');
    var tight = rounds.length > SCORE_ROWS_AT_FULL_HEIGHT ? ' kit-tight' : '';
    return section('score', head(d, 'טבלת ניקוד') + '<table class="kit-score' + tight + '"><thead>' + headRow +
      '</thead><tbody>' + rows.join('') + '</tbody></table>');
  }

  var TIPS = [
    'אפשר לשחק עם המחשב והמקרן: המנחה חושף תשובות ומסמן פסילות, והניקוד מתעדכן לבד.',
    'בלי מחשב: המנחה מחזיק את המדריך, ועל לוח כותבים מספרים 1 עד ' + LIMITS.answers +
      ' ומגלים תשובה כשמנחשים אותה.',
    'רוצים סקר אמיתי? מדפיסים את "טופס הסקר", מחלקים למשפחה, לכיתה או לבית הכנסת, וסופרים.',
    'תשובה דומה ("סופגנייה" ו"סופגניות") נחשבת אותה תשובה. המנחה מחליט.'
  ];

  function items(list) {
    return list.map(function (s) {
      return '<li>' + Common.esc(s) + '</li>';
    }).join('');
  }

  function guideSection(d) {
    return section('guide', head(d, 'הוראות המשחק') + '<h2>' + GUIDE_RULES + '</h2><ol>' + items(rules(d)) +
      '</ol><h2>' + GUIDE_TIPS + '</h2><ul>' + items(TIPS) + '</ul>');
  }

  // REQUIRES: d normalised.
  function kitBody(d, parts) {
    var rounds = playable(d);
    var doubled = doubledIndex(d, rounds);
    var sub = (d.audience ? d.audience + ' \u00b7 ' : '') + summary(d);
    var make = {
      host: function () {
        return hostSection(d, rounds, doubled, sub);
      },
      survey: function () {
        return surveySection(d, rounds);
      },
      score: function () {
        return scoreSection(d, rounds);
      },
      guide: function () {
        return guideSection(d);
      }
    };
    return chosenParts(parts).map(function (id) {
      return make[id]();
    }).join('\n');
  }

  // ---- the kit as a Word document -------------------------------------------
  // The same sections as the printed kit, in its order, with its texts and
  // its look of headings, as the blocks of a Word document: no picture and
  // no audience line.

  var GREY = '555555';
  var WHITE = 'FFFFFF';
  var WRITING_LINE = new Array(47).join('_');
  // The printed kit lists the tips with bullets; a Word paragraph starts
  // with one of its own.
  var TIP_MARK = '\u2022 ';
  // Score rows in points; lower ones for long games, so that the table and
  // the page break after it stay on one sheet.
  var SCORE_ROW_PT = 30;
  var SCORE_ROW_PT_TIGHT = 26;

  function cell(value, look) {
    return { paras: [[Common.R(value, look)]] };
  }

  function hexOf(colour) {
    return colour.replace(/^#/, '');
  }

  function kitDoc(d, parts) {
    var g = normalize(d);
    var rounds = playable(g);
    var doubled = doubledIndex(g, rounds);
    var title = kitTitle(g);
    var theme = Common.THEMES[g.theme];
    var ink = hexOf(theme.ink);
    var band = hexOf(theme.b);
    var saving = savesInk(parts);
    var blocks = [];

    // Each section after the first starts on a page of its own. Its title
    // is a band filled with the theme colour, or, saving ink, framed in it.
    function sectionTitle(sub) {
      if (blocks.length) blocks.push({ t: 'break' });
      blocks.push(saving ? { t: 'h1', frame: band, runs: [Common.R(title, { color: ink })] } :
        { t: 'h1', shade: band, runs: [Common.R(title, { color: hexOf(theme.a) })] });
      blocks.push({ t: 'p', runs: [Common.R(sub, { color: GREY })] });
    }

    // A round's heading: on a band like the printed cards, or plain.
    function roundHeading(text) {
      return saving ? { t: 'h2', runs: [Common.R(text, { color: ink })] } :
        { t: 'h2', shade: band, runs: [Common.R(text, { color: WHITE })] };
    }

    // The score table's head row: white on the band, or plain bold.
    function headCell(value) {
      return saving ? cell(value, { b: true }) :
        { paras: [[Common.R(value, { b: true, color: WHITE })]], shade: band };
    }

    var make = {
      host: function () {
        sectionTitle('מדריך למנחה');
        rounds.forEach(function (r, i) {
          var factor = i === doubled ? 2 : 1;
          var heading = 'סבב ' + (i + 1) + ': ' + r.q + (factor === 2 ? ' (' + DOUBLE_MARK + ')' : '');
          blocks.push(roundHeading(heading));
          // A round's answers stay together on one page, under its heading.
          blocks.push({
            t: 'table',
            widths: [8, 72, 20],
            keep: true,
            rows: answers(r).map(function (x, j) {
              return [cell(j + 1), cell(x.t), cell(x.n * factor, { b: true })];
            })
          });
        });
      },
      survey: function () {
        sectionTitle(SURVEY_TITLE);
        rounds.forEach(function (r, i) {
          blocks.push({ t: 'p', space: 2, keep: true, runs: [Common.R(i + 1 + '. ' + r.q, { b: true })] });
          blocks.push({ t: 'p', space: 10, runs: [Common.R(WRITING_LINE)] });
        });
        blocks.push({ t: 'p', runs: [Common.R(SURVEY_NOTE, { color: GREY })] });
      },
      score: function () {
        sectionTitle('טבלת ניקוד');
        var empty = function () {
          return g.teams.map(function () {
            return cell('');
          });
        };
        var rows = [[headCell('סבב')].concat(g.teams.map(headCell))];
        rounds.forEach(function (r, i) {
          rows.push([cell(i + 1)].concat(empty()));
        });
        rows.push([cell('סה״כ', { b: true })].concat(empty()));
        var height = rounds.length > SCORE_ROWS_AT_FULL_HEIGHT ? SCORE_ROW_PT_TIGHT : SCORE_ROW_PT;
        blocks.push({ t: 'table', head: true, height: height, rows: rows });
      },
      guide: function () {
        sectionTitle('הוראות המשחק');
        blocks.push({ t: 'h2', runs: [Common.R(GUIDE_RULES, { color: ink })] });
        rules(g).forEach(function (sentence, i) {
          blocks.push({ t: 'p', space: 3, runs: [Common.R(i + 1 + '. ' + sentence)] });
        });
        blocks.push({ t: 'h2', runs: [Common.R(GUIDE_TIPS, { color: ink })] });
        TIPS.forEach(function (tip) {
          blocks.push({ t: 'p', space: 3, runs: [Common.R(TIP_MARK + tip)] });
        });
      }
    };
    chosenParts(parts).forEach(function (id) {
      make[id]();
    });
    return { title: title, credit: CREDIT, blocks: blocks };
  }

  function kitParts(d, parts) {
    var g = normalize(d);
    return { title: kitTitle(g), css: kitCSS(g, savesInk(parts)), body: kitBody(g, parts) };
  }

  return {
    LIMITS: LIMITS,
    MARKS: MARKS,
    MIN_TEAMS: MIN_TEAMS,
    SURVEY_SIZE: SURVEY_SIZE,
    pointDigits: pointDigits,
    blank: blank,
    blankRound: blankRound,
    defaultTeam: defaultTeam,
    isDefaultTeam: isDefaultTeam,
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
    PARTS: PARTS,
    INK_SAVING: INK_SAVING,
    CREDIT: CREDIT,
    kitParts: kitParts,
    kitCSS: kitCSS,
    kitDoc: kitDoc
  };
})();
