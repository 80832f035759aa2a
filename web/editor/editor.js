(function () {
  'use strict';

  var style = document.createElement('style');
  style.textContent = Edit.CSS;
  document.head.appendChild(style);

  var $ = Base.$;
  var LIM = Core.LIMITS;
  var MARKS = Core.MARKS;
  var MIN_SLOTS = 4;
  var PREVIEW_ART = 26;
  // Between the header and the side column, as --side-top has it.
  var SIDE_GAP = 12;

  var D = null;
  var cur = 0;
  var teamsUI = null;
  var kit = null;
  // The fields of each drawn round card, so that marks() can touch them
  // without drawing again.
  var cards = [];

  // Each round: the question, then its answers from the most people to the
  // fewest, adding up to between 92 and 100.
  var CHANUKAH = [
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
      [['על הניסים', '46'], ['הלל', '30'], ['קריאה בתורה', '12'], ['מזמור שיר חנוכת הבית', '8']]]
  ];
  function SAMPLE() {
    var d = Core.blank();
    d.title = 'Pelorin: חנוכה';
    d.audience = 'לכל המשפחה';
    d.theme = 'chanukah';
    d.rounds = CHANUKAH.map(function (r) {
      var round = Core.blankRound();
      r[1].forEach(function (x, k) { round.a[k] = { t: x[0], n: x[1] }; });
      round.q = r[0];
      return round;
    });
    return d;
  }

  function blankGame() {
    var d = Core.blank();
    for (var i = 0; i < 5; i++) d.rounds.push(Core.blankRound());
    return d;
  }

  function isBlank(s) {
    return !String(s).trim();
  }

  // The preview and the totals are redrawn on every key stroke; writing only
  // what changed keeps the rest of the page from being laid out again.
  function setText(el, text) {
    if (el.textContent !== text) el.textContent = text;
  }

  var drawnHtml = new WeakMap();
  function setHtml(el, html) {
    if (drawnHtml.get(el) !== html) {
      el.innerHTML = html;
      drawnHtml.set(el, html);
    }
  }

  function changed() {
    kit.update();
  }

  // ---- round cards ----

  function card(r, i, mark) {
    var n = i + 1;
    var total = Core.total(r);
    var h = '<div class="card' + (i === cur ? ' cur' : '') + '" data-r="' + i + '">' +
      '<div class="chead"><span class="rn">סבב ' + n + '</span>' +
      '<span class="tot' + (total > Core.SURVEY_SIZE ? ' over' : '') + '">סה״כ ' + total + ' נקודות</span>' +
      '<button type="button" class="cb" data-act="up" aria-label="להזיז את סבב ' + n + ' למעלה"' +
      (i === 0 ? ' disabled' : '') + '>↑</button>' +
      '<button type="button" class="cb" data-act="down" aria-label="להזיז את סבב ' + n + ' למטה"' +
      (i === D.rounds.length - 1 ? ' disabled' : '') + '>↓</button>' +
      '<button type="button" class="cb" data-act="drop" aria-label="מחיקת סבב ' + n + '">🗑</button></div>' +
      '<textarea class="q' + (mark && mark.q ? ' bad' : '') + '" data-f="q" rows="1" maxlength="' + LIM.q +
      '" placeholder="השאלה, למשל: מה אוכלים בחנוכה?" aria-label="השאלה של סבב ' + n + '" autocomplete="off">' +
      Core.esc(r.q) + '</textarea>' +
      '<div class="ahead" aria-hidden="true"><span></span><span>התשובה</span><span>כמה ענו</span><span></span></div>';
    r.a.forEach(function (a, k) {
      var m = mark && mark.a[k];
      var name = 'סבב ' + n + ' תשובה ' + (k + 1);
      h += '<div class="arow" data-a="' + k + '"><span class="anum">' + (k + 1) + '</span>' +
        '<input type="text" data-f="t" maxlength="' + LIM.t + '" aria-label="' + name + '" value="' +
        Core.esc(a.t) + '"' + (m === MARKS.noAnswer ? ' class="bad"' : '') + ' autocomplete="off">' +
        '<input type="number" data-f="n" min="1" max="100" inputmode="numeric" aria-label="' + name +
        ' כמה ענו" value="' + Core.esc(a.n) + '"' + (m === MARKS.noPoints ? ' class="bad"' : '') + '>' +
        '<button type="button" class="x" data-act="dropAnswer" aria-label="מחיקת תשובה">×</button></div>';
    });
    if (r.a.length < LIM.answers) {
      h += '<div class="addrow"><button type="button" class="btn mini" data-act="addAnswer"><span class="plus">＋</span> תשובה</button></div>';
    }
    return h + '</div>';
  }

  function rounds() {
    var box = $('rounds');
    if (!D.rounds.length) {
      box.innerHTML = '<p class="none">עוד אין סבבים. לוחצים "סבב חדש".</p>';
      cards = [];
      return;
    }
    var marks = Core.problems(D).marks;
    box.innerHTML = D.rounds.map(function (r, i) { return card(r, i, marks[i]); }).join('');
    cards = Array.prototype.map.call(box.children, function (el) {
      return {
        el: el,
        q: el.querySelector('[data-f=q]'),
        tot: el.querySelector('.tot'),
        t: el.querySelectorAll('[data-f=t]'),
        n: el.querySelectorAll('[data-f=n]')
      };
    });
  }

  function marks() {
    var all = Core.problems(D).marks;
    cards.forEach(function (c, i) {
      var m = all[i];
      var total = Core.total(D.rounds[i]);
      c.q.classList.toggle('bad', !!(m && m.q));
      for (var k = 0; k < c.t.length; k++) {
        var am = m && m.a[k];
        c.t[k].classList.toggle('bad', am === MARKS.noAnswer);
        c.n[k].classList.toggle('bad', am === MARKS.noPoints);
      }
      setText(c.tot, 'סה״כ ' + total + ' נקודות');
      c.tot.classList.toggle('over', total > Core.SURVEY_SIZE);
    });
  }

  function setCur(i) {
    if (i === cur) return;
    if (cards[cur]) cards[cur].el.classList.remove('cur');
    cur = i;
    if (cards[cur]) cards[cur].el.classList.add('cur');
    preview(D);
  }

  function indexIn(el, attr) {
    return +el.closest('[' + attr + ']').getAttribute(attr);
  }

  function emptyAnswer() {
    return { t: '', n: '' };
  }

  function focusLastAnswer(i) {
    var t = cards[i].t;
    t[t.length - 1].focus();
  }

  function moveRound(i, step) {
    var j = i + step;
    if (j < 0 || j >= D.rounds.length) return;
    var r = D.rounds[i];
    D.rounds[i] = D.rounds[j];
    D.rounds[j] = r;
    cur = j;
    rounds();
    changed();
    // Keep the keyboard on the moved card: the same arrow while it can still
    // move that way, else the other one.
    var again = cards[j].el.querySelector('[data-act=' + (step < 0 ? 'up' : 'down') + ']');
    if (again.disabled) again = cards[j].el.querySelector('[data-act=' + (step < 0 ? 'down' : 'up') + ']');
    if (!again.disabled) again.focus();
  }

  // The question of round i, or the button that adds one when there is none.
  function focusRound(i) {
    if (cards[i]) cards[i].q.focus();
    else $('addRound').focus();
  }

  // Shows `text` with the button "ביטול" that runs `restore`; Ctrl+Z runs it
  // too while the button is offered and nothing was typed since. A game
  // loaded in between takes neither.
  var undoButton = null;
  function offerUndo(text, restore) {
    var game = D;
    Base.toast(text, [{
      label: 'ביטול',
      run: function () {
        undoButton = null;
        if (D === game) restore();
      }
    }]);
    var row = $('toastBtns');
    undoButton = row.lastElementChild;
  }

  function undoByKey(e) {
    if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey || (e.key !== 'z' && e.key !== 'ז')) return;
    if (Base.dialogShown() || !undoButton || !undoButton.isConnected || $('toast').hidden) return;
    e.preventDefault();
    undoButton.click();
  }

  function dropRound(i) {
    var gone = D.rounds.splice(i, 1)[0];
    cur = Math.max(0, Math.min(cur, D.rounds.length - 1));
    rounds();
    changed();
    focusRound(Math.min(i, D.rounds.length - 1));
    offerUndo('הסבב נמחק.', function () {
      // A full list has no place for it, and says so.
      if (D.rounds.length >= LIM.rounds) {
        fullToast();
        return;
      }
      var at = Math.min(i, D.rounds.length);
      D.rounds.splice(at, 0, gone);
      cur = at;
      rounds();
      changed();
      focusRound(at);
    });
  }

  function addAnswer(i) {
    var r = D.rounds[i];
    if (r.a.length >= LIM.answers) return false;
    r.a.push(emptyAnswer());
    rounds();
    changed();
    focusLastAnswer(i);
    return true;
  }

  function fullToast() {
    Base.toast('אפשר עד ' + LIM.rounds + ' סבבים.');
  }

  function addRound() {
    if (D.rounds.length >= LIM.rounds) {
      fullToast();
      return;
    }
    D.rounds.push(Core.blankRound());
    cur = D.rounds.length - 1;
    rounds();
    changed();
    cards[cur].q.focus();
  }

  function onRoundInput(e) {
    var el = e.target;
    var f = el.getAttribute('data-f');
    if (!f) return;
    var r = D.rounds[indexIn(el, 'data-r')];
    if (f === 'q') {
      // The question is one line, however it was pasted.
      var one = el.value.replace(/[\r\n]+/g, ' ');
      if (one !== el.value) el.value = one;
      r.q = one;
    } else {
      var a = r.a[indexIn(el, 'data-a')];
      if (f === 't') {
        a.t = el.value;
      } else {
        a.n = Core.pointDigits(el.value);
        // A number field reads empty while what it holds is no number yet
        // (say "12e"); only a complete number is written back as its digits.
        if (el.value !== '' && el.value !== a.n) el.value = a.n;
      }
    }
    marks();
    changed();
  }

  function onRoundKey(e) {
    if (e.key !== 'Enter' || e.isComposing) return;
    var f = e.target.getAttribute('data-f');
    // The question field wraps its line but never breaks it.
    if (f === 'q') e.preventDefault();
    if (f !== 't' && f !== 'n') return;
    e.preventDefault();
    var i = indexIn(e.target, 'data-r');
    var k = indexIn(e.target, 'data-a');
    var c = cards[i];
    if (f === 't') c.n[k].focus();
    else if (k + 1 < c.t.length) c.t[k + 1].focus();
    else addAnswer(i);
  }

  function copyRound(r) {
    return { q: r.q, a: r.a.map(function (a) { return { t: a.t, n: a.n }; }) };
  }

  // Several lines pasted into an answer or points field fill the round's
  // answers from that row on, one line each, with their points when the line
  // has them. What does not fit is counted in the message, never dropped
  // silently.
  function onRoundPaste(e) {
    var el = e.target;
    var f = el.getAttribute && el.getAttribute('data-f');
    if (f !== 't' && f !== 'n') return;
    var text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    var lines = Edit.rows(text).filter(function (cells) { return cells.length; });
    // One line without a tab is an ordinary paste into the field.
    if (!lines.length || (lines.length === 1 && !/\t/.test(text))) return;
    e.preventDefault();
    var i = indexIn(el, 'data-r');
    var k = indexIn(el, 'data-a');
    var r = D.rounds[i];
    var before = copyRound(r);
    var read = 0;
    var unread = 0;
    var over = 0;
    lines.forEach(function (cells) {
      var a = Edit.answer(cells);
      if (!a) {
        unread++;
        return;
      }
      if (k >= LIM.answers) {
        over++;
        return;
      }
      if (k >= r.a.length) r.a.push(emptyAnswer());
      r.a[k] = { t: a.t.slice(0, LIM.t), n: Core.pointDigits(a.n) };
      k++;
      read++;
    });
    if (!read) {
      Base.fail('לא מצאנו כאן תשובות להדביק.');
      return;
    }
    rounds();
    changed();
    var last = cards[i].t[Math.min(k, cards[i].t.length) - 1];
    if (last) last.focus();
    var text2 = read === 1 ? 'הודבקה תשובה אחת.' : 'הודבקו ' + read + ' תשובות.';
    if (over) {
      text2 += (over === 1 ? ' שורה אחת לא נכנסה' : ' ' + over + ' שורות לא נכנסו') +
        ': אפשר עד ' + LIM.answers + ' תשובות בסבב.';
    }
    if (unread) {
      text2 += unread === 1 ? ' שורה אחת בלי תשובה לא הודבקה.' : ' ' + unread + ' שורות בלי תשובה לא הודבקו.';
    }
    offerUndo(text2, function () {
      var at = D.rounds.indexOf(r);
      if (at < 0) return;
      r.q = before.q;
      r.a = before.a;
      rounds();
      changed();
      if (cards[at]) cards[at].t[0].focus();
    });
  }

  function isEmptyAnswer(a) {
    return isBlank(a.t) && isBlank(a.n);
  }

  // The current round as the quick-paste dialog fills it: how many answers
  // its empty rows and the rows it may still add can take.
  function pasteTarget() {
    var r = D.rounds[cur];
    if (!r) return null;
    var empty = r.a.filter(isEmptyAnswer).length;
    return { at: cur, room: empty + Math.max(0, LIM.answers - r.a.length) };
  }

  function pastedAnswer(a) {
    return { t: a.t, n: Core.pointDigits(a.n) };
  }

  // REQUIRES: the round has room for all of `list` (pasteTarget).
  function fillEmptyAnswers(r, list) {
    list.forEach(function (a) {
      var at = r.a.findIndex(isEmptyAnswer);
      if (at < 0) r.a.push(pastedAnswer(a));
      else r.a[at] = pastedAnswer(a);
    });
  }

  function answersAdded(count) {
    return count === 1 ? 'נוספה תשובה אחת' : 'נוספו ' + count + ' תשובות';
  }

  // What the quick-paste dialog read: answers alone into the empty rows of
  // round p.into, and rounds after the existing ones. One undo takes all of
  // it back.
  function addPasted(p) {
    var target = p.into >= 0 ? D.rounds[p.into] : null;
    var before = target ? copyRound(target) : null;
    if (target) fillEmptyAnswers(target, p.answers);
    var first = D.rounds.length;
    var alone = null;
    var added = p.rounds.slice(0, Math.max(0, LIM.rounds - D.rounds.length)).map(function (r) {
      var round = { q: r.q, a: r.a.map(pastedAnswer) };
      if (!round.a.length) round.a = Core.blankRound().a;
      if (r.alone) alone = round;
      return round;
    });
    if (!target && !added.length) return;
    D.rounds.push.apply(D.rounds, added);
    var said = [];
    if (target) said.push(answersAdded(p.answers.length) + ' לסבב ' + (p.into + 1) + '.');
    if (alone) said.push(answersAdded(alone.a.length) + ' בסבב חדש, סבב ' + (first + 1) + '. כתבו בו את השאלה.');
    var whole = added.length - (alone ? 1 : 0);
    if (whole) said.push(whole === 1 ? 'נוסף סבב אחד.' : 'נוספו ' + whole + ' סבבים.');
    var at = target && !added.length ? p.into : first;
    cur = at;
    rounds();
    changed();
    if (at === first) focusRound(first);
    else focusLastAnswer(at);
    offerUndo(said.join(' '), function () {
      D.rounds = D.rounds.filter(function (r) { return added.indexOf(r) < 0; });
      if (target) {
        target.q = before.q;
        target.a = before.a;
      }
      var back = target ? D.rounds.indexOf(target) : -1;
      cur = back >= 0 ? back : Math.max(0, Math.min(first - 1, D.rounds.length - 1));
      rounds();
      changed();
      focusRound(cur);
    });
  }

  function openPaste() {
    Edit.pasteOpen({
      limits: LIM,
      count: function () { return D.rounds.length; },
      target: pasteTarget,
      apply: addPasted
    });
  }

  function onRoundClick(e) {
    var b = e.target.closest('button[data-act]');
    if (!b) return;
    var i = indexIn(b, 'data-r');
    switch (b.getAttribute('data-act')) {
      case 'up': moveRound(i, -1); break;
      case 'down': moveRound(i, 1); break;
      case 'drop': dropRound(i); break;
      case 'addAnswer': addAnswer(i); break;
      case 'dropAnswer':
        D.rounds[i].a.splice(indexIn(b, 'data-a'), 1);
        rounds();
        changed();
        break;
    }
  }

  // ---- room left in a field ----

  // Near its limit a text field says how many characters it still takes.
  function roomLeft(el) {
    var bubble = $('left');
    var max = el && el.maxLength;
    var room = max > 0 ? max - el.value.length : Infinity;
    if (room > Math.max(5, Math.ceil(max / 7))) {
      if (!bubble.hidden) bubble.hidden = true;
      return;
    }
    setText(bubble, room === 0 ? 'אין עוד מקום: עד ' + max + ' תווים.' :
      room === 1 ? 'נשאר עוד תו אחד.' : 'נשארו עוד ' + room + ' תווים.');
    var at = el.getBoundingClientRect();
    // Across the field's lower edge, where it hides the least of the next row.
    bubble.style.top = Math.round(at.bottom + window.scrollY - 9) + 'px';
    bubble.style.left = Math.round(at.left + window.scrollX) + 'px';
    bubble.hidden = false;
  }

  function isTextField(el) {
    return el && (el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && el.type === 'text'));
  }

  // ---- preview ----

  function preview(d) {
    Common.themeVars($('prev'), d.theme);
    setHtml($('prevTitle'), Core.art(d.theme, PREVIEW_ART) +
      '<span>' + Core.esc(isBlank(d.title) ? 'Pelorin' : d.title) + '</span>');
    var r = d.rounds[cur];
    $('prevNav').hidden = !r;
    if (!r) {
      setHtml($('prevBoard'), '<p class="pnone">עוד אין סבבים.</p>');
      return;
    }
    var answers = Core.answers(r);
    var slots = Math.max(MIN_SLOTS, answers.length + answers.length % 2);
    var h = isBlank(r.q) ? '<p class="pq empty">השאלה של הסבב</p>' : '<p class="pq">' + Core.esc(r.q) + '</p>';
    h += '<ol class="slots">';
    for (var k = 0; k < slots; k++) {
      var a = answers[k];
      h += a ? '<li class="slot"><span class="sn">' + (k + 1) + '</span><span class="st">' + Core.esc(a.t) +
        '</span><span class="sp">' + a.n + '</span></li>'
        : '<li class="slot off"><span class="sn">' + (k + 1) + '</span></li>';
    }
    setHtml($('prevBoard'), h + '</ol>');
    setText($('prevPos'), 'סבב ' + (cur + 1) + ' מתוך ' + d.rounds.length);
  }

  function onPreviewClick(e) {
    var b = e.target.closest('button[data-step]');
    var count = D ? D.rounds.length : 0;
    if (!b || !count) return;
    var i = (cur + +b.getAttribute('data-step') + count) % count;
    setCur(i);
    cards[i].el.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
  }

  // ---- the whole game ----

  function fill(d) {
    D = d;
    cur = Math.max(0, Math.min(cur, D.rounds.length - 1));
    $('title').value = D.title;
    $('audience').value = D.audience;
    UIKit.themes($('themes'), D.theme);
    document.querySelectorAll('input[name=strikes]').forEach(function (el) {
      el.checked = +el.value === D.strikes;
    });
    $('steal').checked = D.steal;
    $('doubleLast').checked = D.doubleLast;
    teamsUI = Edit.teams($('teamsBox'), {
      list: function () { return D.teams; },
      min: Core.MIN_TEAMS,
      max: LIM.teams,
      nameMax: LIM.team,
      defaultName: Core.defaultTeam,
      isDefault: Core.isDefaultTeam,
      onChange: changed
    });
    rounds();
  }

  function clean(d) {
    var g = Core.normalize(d);
    g.rounds = g.rounds.filter(function (r) {
      return !isBlank(r.q) && Core.answers(r).length > 0;
    }).map(function (r) {
      return {
        q: r.q,
        a: Core.answers(r).map(function (a) { return { t: a.t, n: String(a.n) }; })
      };
    });
    return g;
  }

  // Nothing typed yet: no title, no audience and every round empty.
  function emptyGame(d) {
    return isBlank(d.title) && isBlank(d.audience) && d.rounds.every(function (r) {
      return isBlank(r.q) && r.a.every(function (a) { return isBlank(a.t) && isBlank(a.n); });
    });
  }

  function minReady(d) {
    return Core.playable(d).length ? '' : 'צריך לפחות סבב אחד עם שאלה ו-2 תשובות.';
  }

  function wire() {
    $('title').maxLength = LIM.title;
    $('audience').maxLength = LIM.title;
    $('title').addEventListener('input', function () {
      if (!D) return;
      D.title = this.value;
      changed();
    });
    $('audience').addEventListener('input', function () {
      if (!D) return;
      D.audience = this.value;
      changed();
    });
    document.addEventListener('change', function (e) {
      var el = e.target;
      if (!D) return;
      if (el.name === 'theme') D.theme = el.value;
      else if (el.name === 'strikes') D.strikes = +el.value;
      else if (el.id === 'steal') D.steal = el.checked;
      else if (el.id === 'doubleLast') D.doubleLast = el.checked;
      else return;
      changed();
    });
    // The sticky header's height, for the scroll padding of the page and the
    // place of the side column.
    var head = document.querySelector('.top');
    var side = document.querySelector('.side');
    var twoColumns = window.matchMedia('(min-width: 1050px)');
    // The side column stays in view only while all of it fits between the
    // header and the badge's room.
    function fitSide() {
      var root = document.documentElement;
      var room = parseFloat(getComputedStyle(root).getPropertyValue('--sig-room')) || 0;
      var space = window.innerHeight - head.offsetHeight - SIDE_GAP - room;
      side.classList.toggle('loose', twoColumns.matches && side.offsetHeight > space);
    }
    new ResizeObserver(function () {
      document.documentElement.style.setProperty('--head', head.offsetHeight + 'px');
      fitSide();
    }).observe(head);
    new ResizeObserver(fitSide).observe(side);
    window.addEventListener('resize', fitSide);
    var box = $('rounds');
    // A number field takes "e", signs and points, and then reads empty while
    // its text is no number ("12e"), so the game would lose the digits the
    // field still shows: such keys are kept out.
    box.addEventListener('beforeinput', function (e) {
      if (e.target.getAttribute('data-f') === 'n' && e.inputType === 'insertText' && /[^0-9]/.test(e.data)) {
        e.preventDefault();
      }
    });
    // Over a focused number field the wheel steps its value instead of
    // scrolling; here the page scrolls and the points stay as typed.
    box.addEventListener('wheel', function (e) {
      if (e.target !== document.activeElement || e.target.getAttribute('data-f') !== 'n') return;
      e.preventDefault();
      var unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? window.innerHeight : 1;
      window.scrollBy(e.deltaX * unit, e.deltaY * unit);
    }, { passive: false });
    box.addEventListener('input', onRoundInput);
    box.addEventListener('keydown', onRoundKey);
    box.addEventListener('paste', onRoundPaste);
    document.addEventListener('keydown', undoByKey);
    document.addEventListener('input', function (e) {
      if (isTextField(e.target)) roomLeft(e.target);
    });
    document.addEventListener('focusin', function (e) {
      roomLeft(isTextField(e.target) ? e.target : null);
    });
    document.addEventListener('focusout', function () { $('left').hidden = true; });
    // Typing after an undo is offered gives Ctrl+Z back to the fields.
    document.addEventListener('input', function () { undoButton = null; }, true);
    box.addEventListener('click', onRoundClick);
    box.addEventListener('focusin', function (e) {
      var c = e.target.closest('[data-r]');
      if (c) setCur(+c.getAttribute('data-r'));
    });
    $('addRound').addEventListener('click', function () { if (D) addRound(); });
    $('pasteBtn').addEventListener('click', function () { if (D) openPaste(); });
    $('prev').addEventListener('click', onPreviewClick);
  }

  wire();
  kit = UIKit.run({
    kind: 'survey',
    appId: 'ZelvaneSurvey',
    folder: 'Pelorin',
    noun: 'Pelorin',
    mine: 'המשחקים שלי',
    sample: SAMPLE,
    normalize: Core.normalize,
    fill: fill,
    preview: preview,
    problems: Core.problems,
    advice: Core.advice,
    summary: Core.summary,
    clean: clean,
    pack: Core.pack,
    unpack: Core.unpack,
    kitDoc: Core.kitDoc,
    parts: Core.PARTS,
    inkSaving: Core.INK_SAVING,
    minReady: minReady,
    empty: emptyGame,
    exportWhat: 'קובץ המשחק',
    newOptions: [
      { icon: '🕎', label: 'משחק מוכן לחנוכה', small: '8 סבבים (הנקודות לדוגמה). אפשר לשנות הכול.',
        make: SAMPLE, msg: 'נפתח משחק מוכן לחנוכה. אפשר לשנות בו הכול.' },
      { icon: '📝', label: 'משחק ריק', small: 'כותבים שאלות ותשובות משלכם', make: blankGame }
    ],
    about: 'כותבים שאלות שנשאלו בסקר, ואת התשובות שענו עם כמה אנשים ענו כל אחת. משחקים על המסך בקבוצות: חושפים תשובות, מסמנים פסילות, גונבים את הקופה, והניקוד מתעדכן לבד. יש גם ערכה להדפסה, טופס סקר לחלוקה, וקובץ משחק לשליחה.'
  });
})();
