var Edit = (function () {
  'use strict';

  // Team colours by position (index modulo the list's length).
  var COLORS = ['#f0c04f', '#5aa8ff', '#7ee2a8', '#ff7aa8', '#c792ff', '#ff9f43'];

  var CSS = [
    '.addrow{display:flex;flex-wrap:wrap;gap:8px;margin-top:10px}',
    '.mini{min-height:40px;padding:4px 14px;font-size:14px}',
    '.tlist{display:flex;flex-direction:column;gap:6px;margin-bottom:8px}',
    '.trow{display:grid;grid-template-columns:14px minmax(0,1fr) 40px;gap:8px;align-items:center}',
    '.tdot{width:14px;height:14px;border-radius:50%;box-shadow:0 0 0 2px rgba(255,255,255,.15)}',
    '.trow .x{width:36px;height:36px;font-size:22px}',
    // Few fonts outside East Asian ones have the full-width plus of the
    // labels: the character stays in the text (and the accessible name) and
    // an ordinary plus is drawn in its place.
    '.plus{display:inline-block;font-size:0}',
    '.plus::before{content:"+" / "";font-size:20px;line-height:1;font-weight:700}'
  ].join('\n');

  function dot(i) {
    return COLORS[i % COLORS.length];
  }

  // A field that holds a name the program gave has it selected when it takes
  // the focus, so typing replaces it. A click would put the caret down as
  // its button comes up and lose the selection: that one time it does not.
  function selectDefault(field, isDefault) {
    var fresh = false;
    field.onfocus = function () {
      if (!isDefault(field.value)) return;
      field.select();
      fresh = true;
    };
    field.onmouseup = function (e) {
      if (fresh) e.preventDefault();
      fresh = false;
    };
    field.onblur = function () { fresh = false; };
  }

  // The editor works on the array that o.list() gives at each event, never on
  // a copy, so the game record's own `teams` list is what changes.
  // REQUIRES o.defaultName(position from 1) and o.isDefault(name).
  function teams(box, o) {
    function draw() {
      var list = o.list();
      var canDelete = list.length > o.min;
      var html = '<div class="tlist">';
      list.forEach(function (name, i) {
        var n = i + 1;
        html += '<div class="trow"><span class="tdot" style="background:' + dot(i) + '"></span>' +
          '<input type="text" maxlength="' + o.nameMax + '" data-team="' + i + '" value="' +
          Common.esc(name) + '" aria-label="שם קבוצה ' + n + '">' +
          (canDelete ? '<button type="button" class="x" data-drop="' + i +
            '" aria-label="מחיקת קבוצה ' + n + '">×</button>' : '<span></span>') +
          '</div>';
      });
      html += '</div>';
      if (list.length < o.max) {
        html += '<div class="addrow"><button type="button" class="btn mini" data-more><span class="plus">＋</span> עוד קבוצה</button></div>';
      }
      box.innerHTML = html;
      box.querySelectorAll('input[data-team]').forEach(function (field) {
        selectDefault(field, o.isDefault);
      });
    }

    box.oninput = function (e) {
      var at = e.target.getAttribute('data-team');
      if (at === null) return;
      o.list()[+at] = e.target.value;
      o.onChange(false);
    };

    box.onclick = function (e) {
      var b = e.target.closest('button');
      if (!b || !box.contains(b)) return;
      var list = o.list();
      if (b.hasAttribute('data-drop')) {
        if (list.length <= o.min) return;
        list.splice(+b.getAttribute('data-drop'), 1);
        draw();
        o.onChange(true);
      } else if (b.hasAttribute('data-more')) {
        if (list.length >= o.max) return;
        list.push(o.defaultName(list.length + 1));
        draw();
        o.onChange(true);
        var fields = box.querySelectorAll('input[data-team]');
        var last = fields[fields.length - 1];
        last.focus();
        last.select();
      }
    };

    draw();
    return { draw: draw };
  }

  // ---- pasted text ----------------------------------------------------------
  // Spreadsheets copy a row as cells joined by tabs; lists in messages use a
  // comma or a space between an answer and its points, in either order.

  var NUMBER = /^(\d+)(?:[.,]\d+)?\s*%?$/;
  var NUMBER_TEXT = '(\\d+(?:[.,]\\d+)?\\s*%?)';
  // An answer and its points in one cell: after a comma or the last space,
  // or before the first.
  var TEXT_THEN_NUMBER = new RegExp('^(.*?\\S)\\s*(?:,|\\s)\\s*' + NUMBER_TEXT + '$');
  var NUMBER_THEN_TEXT = new RegExp('^' + NUMBER_TEXT + '\\s*(?:,|\\s)\\s*(\\S.*)$');

  // The lines of a pasted text, each as its cells (a spreadsheet row's
  // columns, apart by tabs), trimmed, empty ones dropped: a line without text
  // gives no cells.
  function rows(text) {
    return String(text).replace(/\r\n?/g, '\n').split('\n').map(function (line) {
      return line.split('\t').map(function (c) { return c.trim(); }).filter(function (c) { return c !== ''; });
    });
  }

  function isNumber(cell) {
    return NUMBER.test(cell);
  }

  function digitsOf(cell) {
    return NUMBER.exec(cell)[1];
  }

  // One answer from a line's cells: its text and its points, the number
  // before or after the text. Null when the line holds no answer text.
  function answer(cells) {
    if (!cells.length) return null;
    if (cells.length === 1) {
      var one = cells[0];
      if (isNumber(one)) return null;
      var m = TEXT_THEN_NUMBER.exec(one);
      if (m && !isNumber(m[1])) return { t: m[1], n: digitsOf(m[2]) };
      m = NUMBER_THEN_TEXT.exec(one);
      if (m) return { t: m[2], n: digitsOf(m[1]) };
      return { t: one, n: '' };
    }
    var texts = cells.filter(function (c) { return !isNumber(c); });
    var numbers = cells.filter(isNumber);
    if (!texts.length) return null;
    return { t: texts.join(' '), n: numbers.length ? digitsOf(numbers[0]) : '' };
  }

  // A spreadsheet row of a whole round: a question, then pairs of an answer
  // and its points (either order within each pair).
  function roundRow(cells) {
    if (cells.length < 3 || (cells.length - 1) % 2 || isNumber(cells[0])) return null;
    var a = [];
    for (var i = 1; i < cells.length; i += 2) {
      var x = cells[i];
      var y = cells[i + 1];
      if (isNumber(x) === isNumber(y)) return null;
      a.push(isNumber(y) ? { t: x, n: digitsOf(y) } : { t: y, n: digitsOf(x) });
    }
    return { q: cells[0], a: a };
  }

  // Reads a pasted game: rounds apart by an empty line, the first line of
  // each its question and the lines after it its answers; or one spreadsheet
  // row per round. Before the first question, a block that opens with an
  // answer and its points is answers alone (a question ending in a number
  // reads so too; the dialog shows what was read before anything is added). Gives { rounds, answers,
  // unread }: the rounds with every answer read (`limits` cut nothing here),
  // the answers alone, and the lines that hold no answer, as
  // { line (from 1), text }.
  function readRounds(text) {
    var lines = String(text).replace(/\r\n?/g, '\n').split('\n');
    var out = { rounds: [], answers: [], unread: [] };
    var current = null;
    var alone = { a: out.answers };
    rows(text).forEach(function (cells, i) {
      if (!cells.length) {
        current = null;
        return;
      }
      var whole = roundRow(cells);
      if (whole) {
        out.rounds.push(whole);
        current = null;
        return;
      }
      if (!current) {
        var first = answer(cells);
        if (first && first.n !== '' && !out.rounds.length) {
          current = alone;
          current.a.push(first);
        } else if (!cells.some(isNumber)) {
          current = { q: cells.join(' '), a: [] };
          out.rounds.push(current);
        } else {
          out.unread.push({ line: i + 1, text: lines[i].trim() });
        }
        return;
      }
      var a = answer(cells);
      if (a) current.a.push(a);
      else out.unread.push({ line: i + 1, text: lines[i].trim() });
    });
    return out;
  }

  function answersText(count) {
    return count === 1 ? 'תשובה אחת' : count + ' תשובות';
  }

  function cutAnswers(list, limits) {
    return list.slice(0, limits.answers).map(function (x) { return { t: x.t.slice(0, limits.t), n: x.n }; });
  }

  // The quick-paste dialog on the page's "pasteDlg": what is pasted is read
  // as it is typed and shown as it would be added. REQUIRES o.limits
  // ({ rounds, answers, q, t }), o.count() (rounds in the game now),
  // o.target() (the current round as { at, room }: its index and how many
  // answers it can still take in empty or new rows; null when the game has
  // no round) and o.apply({ into, answers, rounds }), which adds the answers
  // alone to round `into` (when it is not -1) and the rounds after the
  // others. Answers alone that the current round cannot all take become a
  // round of their own, without a question, first among the rounds.
  function pasteOpen(o) {
    var $ = Base.$;
    var box = $('pasteText');
    var shown = null;

    function plan() {
      var read = readRounds(box.value);
      var free = Math.max(0, o.limits.rounds - o.count());
      var target = o.target();
      var into = -1;
      var answers = [];
      var list = read.rounds.slice();
      if (read.answers.length) {
        if (target && target.room >= read.answers.length) {
          into = target.at;
          answers = cutAnswers(read.answers, o.limits);
        } else {
          list.unshift({ q: '', a: read.answers, alone: true });
        }
      }
      var rounds = list.slice(0, free).map(function (r) {
        return {
          q: r.q.slice(0, o.limits.q),
          a: cutAnswers(r.a, o.limits),
          over: Math.max(0, r.a.length - o.limits.answers),
          alone: !!r.alone
        };
      });
      return { into: into, answers: answers, rounds: rounds, unread: read.unread, left: list.length - rounds.length, free: free };
    }

    function answerList(list) {
      return list.map(function (x) {
        return Common.esc(x.t) + (x.n === '' ? ' (בלי נקודות)' : ' ' + Common.esc(x.n));
      }).join(' · ');
    }

    function draw() {
      shown = plan();
      var answers = shown.rounds.reduce(function (sum, r) { return sum + r.a.length; }, 0);
      var h = '';
      if (shown.answers.length) {
        h += '<p class="pgot"><b>' + answersText(shown.answers.length) + ' לסבב ' + (shown.into + 1) +
          '</b>, במקומות הריקים:</p><p class="pread">' + answerList(shown.answers) + '</p>';
      }
      if (shown.rounds.length) {
        h += '<p class="pgot"><b>' + (shown.rounds.length === 1 ? 'סבב אחד' : shown.rounds.length + ' סבבים') + ', ' +
          answersText(answers) + '</b></p>';
        h += '<ol class="pread">' + shown.rounds.map(function (r) {
          return '<li><b>' + (r.alone ? 'סבב חדש (השאלה חסרה)' : Common.esc(r.q)) + '</b><span>' + answerList(r.a) + '</span>' +
            (r.over ? '<small class="pbad">' + (r.over === 1 ? 'תשובה אחת לא נכנסה' : r.over + ' תשובות לא נכנסו') +
              ': אפשר עד ' + o.limits.answers + ' תשובות בסבב.</small>' : '') + '</li>';
        }).join('') + '</ol>';
      }
      if (shown.left) {
        h += '<p class="pbad">' + (shown.left === 1 ? 'סבב אחד לא נכנס' : shown.left + ' סבבים לא נכנסו') +
          ': אפשר עד ' + o.limits.rounds + ' סבבים במשחק.</p>';
      }
      if (shown.unread.length) {
        h += '<p class="pbad">שורות שלא הבנו:</p><ul class="punread">' + shown.unread.map(function (u) {
          return '<li>שורה ' + u.line + ': ' + Common.esc(u.text) + '</li>';
        }).join('') + '</ul>';
      }
      if (!h) h = '<p class="pnone">עוד לא הודבק כלום.</p>';
      $('pasteRead').innerHTML = h;
      $('pasteAdd').disabled = !shown.rounds.length && !shown.answers.length;
      $('pasteAdd').textContent = shown.rounds.length || !shown.answers.length ? 'להוסיף את הסבבים' : 'להוסיף את התשובות';
    }

    box.value = '';
    box.oninput = draw;
    $('pasteAdd').onclick = function () {
      var p = plan();
      if (!p.rounds.length && !p.answers.length) return;
      Base.close('pasteDlg');
      o.apply({
        into: p.into,
        answers: p.answers,
        rounds: p.rounds.map(function (r) { return { q: r.q, a: r.a, alone: r.alone }; })
      });
    };
    draw();
    Base.open('pasteDlg');
  }

  return {
    COLORS: COLORS,
    CSS: CSS,
    teams: teams,
    rows: rows,
    answer: answer,
    readRounds: readRounds,
    pasteOpen: pasteOpen
  };
})();
