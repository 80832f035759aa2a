(function () {
  'use strict';

  var DATA = __DATA__;
  var KEY_PREFIX = 'zelvane-survey:';
  var STRIKE_DELAY_MS = 700;
  var CLEARED_DELAY_MS = 900;
  var MIN_SLOTS = 4;
  var LONG_QUESTION = 90;
  var LONG_ANSWER = 22;
  var LONG_TITLE = 40;
  var HOST_WINDOW = 'width=1100,height=820';

  var D = Core.unpack(DATA);
  var R = Core.playable(D);
  var NAME = D.title || 'Pelorin';
  var packed = Core.pack(D).packed;
  var KEY = KEY_PREFIX + packed.length + ':' + R.length + ':' + fnv1a(packed);
  var saved = Play.store(KEY);
  // The host's own view of the same game: the answers, the controls and the
  // next question, without the room's effects. Both views share the progress
  // through storage, and each draws what the other changes.
  var HOST = /(?:^|[?&])view=host(?:&|$)/.test(window.location.search);
  var S = fresh();
  // A new game or a new round in this window makes its delayed awards stale.
  var generation = 0;
  // What was drawn last, so entrances play once and not on every redraw.
  var shown = { screen: '', round: -1, phase: '' };

  // 32-bit FNV-1a over the text's code units (the packed text is ASCII).
  function fnv1a(text) {
    var h = 0x811c9dc5;
    for (var i = 0; i < text.length; i++) {
      h ^= text.charCodeAt(i);
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return ('0000000' + h.toString(16)).slice(-8);
  }

  function $(id) {
    return document.getElementById(id);
  }

  function esc(s) {
    return Common.esc(s);
  }

  // Sounds, the big X, confetti and bumps are for the room: the audience
  // view makes them, whichever view was used.
  function room(effect) {
    if (!HOST) effect();
  }

  function fresh() {
    return {
      screen: 'intro', round: 0, open: [], bank: 0, strikes: 0, turn: 0, starter: 0, phase: 'play', awarded: -1,
      scores: D.teams.map(function () { return 0; })
    };
  }

  function count(v, hi) {
    return Common.int(v, 0, hi, 0);
  }

  // Saved progress comes from storage that other pages and older versions
  // share; whatever it holds is brought within this game's bounds. None when
  // it is not a progress record of this game's teams.
  function progressOf(p) {
    if (!p || typeof p !== 'object' || !Array.isArray(p.scores) || p.scores.length !== D.teams.length) return null;
    var teams = D.teams.length;
    var s = fresh();
    s.screen = p.screen === 'round' || p.screen === 'end' ? p.screen : 'intro';
    s.round = count(p.round, Math.max(0, R.length - 1));
    var answers = R.length ? Core.answers(R[s.round]).length : 0;
    var open = Array.isArray(p.open) ? p.open : [];
    for (var i = 0; i < open.length; i++) {
      var k = open[i];
      if (typeof k === 'number' && k % 1 === 0 && k >= 0 && k < answers && s.open.indexOf(k) < 0) s.open.push(k);
    }
    s.bank = count(p.bank, Infinity);
    s.strikes = count(p.strikes, D.strikes);
    s.turn = count(p.turn, teams - 1);
    s.starter = count(p.starter, teams - 1);
    s.phase = p.phase === 'steal' || p.phase === 'done' ? p.phase : 'play';
    s.awarded = Common.int(p.awarded, -1, teams - 1, -1);
    s.scores = p.scores.map(function (n) { return count(n, Infinity); });
    if (p.showAll === true) s.showAll = true;
    if (p.lastWin !== undefined) s.lastWin = count(p.lastWin, Infinity);
    return s;
  }

  function copy(s) {
    return JSON.parse(JSON.stringify(s));
  }

  function save() {
    saved.set(S);
  }

  // Every step: change S, save it, and draw the difference.
  function act(change) {
    var prev = copy(S);
    change();
    save();
    present(prev);
  }

  function teamList() {
    return D.teams.map(function (name, i) {
      return { name: name, score: S.scores[i] };
    });
  }

  function drawBoard() {
    Play.board(teamList(), S.screen === 'round' ? S.turn : -1, adjust);
  }

  function toTop() {
    $('screen').scrollTop = 0;
  }

  function isLast() {
    return S.round >= R.length - 1;
  }

  function multiplier() {
    return D.doubleLast && R.length > 1 && S.round === R.length - 1 ? 2 : 1;
  }

  function answersNow() {
    return R.length ? Core.answers(R[S.round]) : [];
  }

  function underWay(s) {
    return s.round > 0 || s.open.length > 0;
  }

  function rulesHTML() {
    return '<ol class="rules">' + Core.rules(D).map(function (r) {
      return '<li>' + esc(r) + '</li>';
    }).join('') + '</ol>';
  }

  function startButtons() {
    return '<div class="brow"><button id="startBtn" class="btn btn--gold big" type="button">' +
      (underWay(S) ? '▶ להמשיך מסבב ' + (S.round + 1) : '▶ מתחילים') + '</button>' +
      (underWay(S) ? '<button id="newBtn" class="btn big" type="button">↺ משחק חדש</button>' : '') + '</div>';
  }

  // ---- drawing: what S holds, never saved from here ----

  function drawIntro() {
    shown = { screen: 'intro', round: -1, phase: '' };
    var html = '<div class="intro pop"><div class="sign" aria-hidden="true">📊</div><h2' +
      (NAME.length > LONG_TITLE ? ' class="long"' : '') + '>' + esc(NAME) + '</h2>';
    if (D.audience) html += '<p class="aud">' + esc(D.audience) + '</p>';
    html += '<ul class="pills">' + D.teams.map(function (t) {
      return '<li>' + esc(t) + '</li>';
    }).join('') + '</ul>';
    if (HOST && R.length) {
      html += '<p class="hnext">' + (underWay(S) ? 'השאלה של סבב ' + (S.round + 1) : 'השאלה הראשונה') + ': <b>' +
        esc(R[S.round].q) + '</b></p>';
    } else {
      html += rulesHTML();
    }
    if (R.length) html += startButtons();
    else html += '<p class="aud">אין במשחק הזה סבב עם שאלה ושתי תשובות, ולכן אין מה לשחק.</p>';
    $('screen').innerHTML = html + '</div>';
    toTop();
  }

  function slotCount(n) {
    return Math.max(MIN_SLOTS, n + (n % 2));
  }

  function backShows(k) {
    return S.open.indexOf(k) >= 0 || (S.phase === 'done' && S.showAll === true);
  }

  function slotHTML(k, A, mult, turning) {
    if (k >= A.length) {
      return '<div class="slot empty" aria-hidden="true"><span class="card"><span class="face front"></span></span></div>';
    }
    var shows = backShows(k);
    var missed = shows && S.open.indexOf(k) < 0;
    var pts = A[k].n * mult;
    var cls = 'slot' + (shows ? ' open' : '') + (missed ? ' missed' : '') +
      (shows && turning.indexOf(k) >= 0 ? ' turn' : '');
    var label = shows ? A[k].t + ', ' + pts + ' נקודות' : 'תשובה ' + (k + 1) + ' מוסתרת';
    return '<button class="' + cls + '" type="button" data-k="' + k + '" aria-label="' + esc(label) + '">' +
      '<span class="card"><span class="face front"><span class="num">' + (k + 1) + '</span></span>' +
      '<span class="face back"><span class="at' + (A[k].t.length > LONG_ANSWER ? ' long' : '') + '">' + esc(A[k].t) +
      '</span><span class="pts">' + pts + '</span></span></span></button>';
  }

  // The host's list: every answer with its points, the open ones marked.
  function hostAnswerHTML(k, A, mult) {
    var isOpen = S.open.indexOf(k) >= 0;
    var state = isOpen ? '✓ על הלוח' : backShows(k) ? 'הוצגה בסוף' : 'מוסתרת';
    return '<li><button class="ha' + (isOpen ? ' open' : '') + '" type="button" data-k="' + k + '"' +
      ' aria-pressed="' + isOpen + '"><span class="hn">' + (k + 1) + '</span><span class="ht">' + esc(A[k].t) +
      '</span><span class="hp">' + A[k].n * mult + '</span><span class="hs">' + state + '</span></button></li>';
  }

  function strikesHTML() {
    var boxes = '';
    for (var i = 0; i < D.strikes; i++) {
      boxes += '<span class="strike' + (i < S.strikes ? ' lit' : '') + '">✕</span>';
    }
    return '<div class="strikes" role="img" aria-label="פסילות: ' + S.strikes + ' מתוך ' + D.strikes + '">' +
      boxes + '</div>';
  }

  function playHTML() {
    var turns = D.teams.map(function (t, i) {
      return '<button type="button" data-turn="' + i + '" aria-pressed="' + (i === S.turn) + '">' + esc(t) +
        '</button>';
    }).join('');
    return '<div class="bar">' + strikesHTML() + '<div class="turns">בתור: ' + turns + '</div></div>' +
      '<div class="brow"><button id="strikeBtn" class="btn btn--bad big" type="button">✕ פסילה</button>' +
      '<button id="giveBtn" class="btn big" type="button"><span>💰 לתת את הקופה ל' + esc(D.teams[S.turn]) +
      '</span></button></div>';
  }

  function stealHTML(entering) {
    var text = D.teams.length === 2 ?
      'קבוצת ' + D.teams[1 - S.turn] + ' מתייעצת ונותנת תשובה אחת.' :
      'קבוצה אחרת מתייעצת ונותנת תשובה אחת.';
    var buttons = '';
    for (var i = 0; i < D.teams.length; i++) {
      if (i === S.turn) continue;
      buttons += '<button class="btn btn--gold" type="button" data-steal="' + i + '"><span>✔ ' + esc(D.teams[i]) +
        ' גנבה!</span></button>';
    }
    buttons += '<button id="failBtn" class="btn" type="button"><span>✘ לא הצליחו: הקופה ל' +
      esc(D.teams[S.turn]) + '</span></button>';
    return '<div class="steal' + (entering ? ' pop' : '') + '"><div class="say"><h3>🕵️ ניסיון גניבה!</h3><p>' +
      esc(text + ' אם היא על הלוח, לוחצים עליה.') + '</p></div><div class="brow">' + buttons + '</div></div>';
  }

  function doneHTML(entering, A) {
    var team = D.teams[S.awarded] === undefined ? '' : D.teams[S.awarded];
    var html = '<div class="award' + (entering ? ' pop' : '') + '">🎉 ' + esc(team) + ' לקחה ' + (S.lastWin || 0) +
      ' נקודות!</div><div class="brow">';
    if (S.showAll !== true && S.open.length < A.length) {
      html += '<button id="allBtn" class="btn big" type="button">👁 לחשוף את כל התשובות</button>';
    }
    html += '<button id="nextBtn" class="btn btn--gold big" type="button">' +
      (isLast() ? '🏆 לתוצאות' : 'הסבב הבא ←') + '</button></div>';
    return html;
  }

  function phaseHTML(entering, A) {
    if (S.phase === 'play') return playHTML();
    if (S.phase === 'steal') return stealHTML(entering);
    return doneHTML(entering, A);
  }

  // `turning` lists the slots whose cards turn over in this drawing.
  function drawRound(turning) {
    var A = answersNow();
    var mult = multiplier();
    var freshRound = shown.screen !== 'round' || shown.round !== S.round;
    var entering = freshRound || shown.phase !== S.phase;
    shown = { screen: 'round', round: S.round, phase: S.phase };
    var q = R[S.round].q;
    var head = '<div class="rhead"><span>סבב <span class="rn">' + (S.round + 1) + '</span> מתוך ' + R.length +
      '</span>' + (mult === 2 ? '<span class="dbl">נקודות כפולות!</span>' : '') +
      '<span class="bank">בקופה <b id="bankN">' + S.bank + '</b></span></div>';
    var html;
    if (HOST) {
      var list = '';
      for (var i = 0; i < A.length; i++) list += hostAnswerHTML(i, A, mult);
      html = '<div class="round host">' + head + '<h2 class="hq">' + esc(q) + '</h2><div class="hcols"><ol class="hans">' +
        list + '</ol><div class="hside"><div class="under">' + (S.phase === 'play' ? '' : strikesHTML()) +
        phaseHTML(entering, A) + '</div><p class="hnext">' + (isLast() ? 'זה הסבב האחרון.' : 'השאלה הבאה: <b>' +
        esc(R[S.round + 1].q) + '</b>') + '</p><div class="brow"><button id="newBtn" class="btn" type="button">' +
        '↺ משחק חדש</button></div></div></div></div>';
    } else {
      var slots = slotCount(A.length);
      var board = '';
      for (var k = 0; k < slots; k++) board += slotHTML(k, A, mult, turning || []);
      html = '<div class="round">' + head + '<h2 class="q' + (q.length > LONG_QUESTION ? ' long' : '') +
        (freshRound ? ' pop' : '') + '">' + esc(q) + '</h2><div class="brd" style="--rows:' + slots / 2 + '">' +
        board + '</div><div class="under">' + phaseHTML(entering, A) + '</div></div>';
    }
    var box = $('screen');
    var top = box.scrollTop;
    box.innerHTML = html;
    box.scrollTop = freshRound ? 0 : top;
  }

  function drawEnd(celebrate) {
    shown = { screen: 'end', round: -1, phase: '' };
    var win;
    if (HOST || !celebrate) {
      // The same winners' screen without starting the room's effects again.
      var list = Play.ranking(teamList());
      var tie = list.length >= 2 && list[0].score === list[1].score;
      win = '<div class="win"><div class="trophy" aria-hidden="true">🏆</div><h2>' +
        esc(tie ? 'תיקו!' : 'ניצחה: ' + list[0].name) + '</h2><ol class="rank">' + list.map(function (t, place) {
          return '<li><span>' + (place + 1) + '. ' + esc(t.name) + '</span><span>' + t.score + '</span></li>';
        }).join('') + '</ol></div>';
    } else {
      win = Play.winScreen(teamList());
    }
    $('screen').innerHTML = '<div class="win-wrap">' + win +
      '<div class="brow again"><button id="againBtn" class="btn big" type="button">↺ משחק חדש</button></div></div>';
  }

  function newlyOpen(prev) {
    if (prev.round !== S.round) return [];
    var out = S.open.filter(function (k) { return prev.open.indexOf(k) < 0; });
    if (S.phase === 'done' && S.showAll === true && prev.showAll !== true) {
      for (var k = 0; k < answersNow().length; k++) if (S.open.indexOf(k) < 0) out.push(k);
    }
    return out;
  }

  // Draws S after a step from `prev` (none on load), with the room's effects
  // that the step brings: the turning cards and their sounds, the big X, the
  // steal shown after the big X, the award, the winners.
  function present(prev) {
    drawBoard();
    if (!prev || prev.screen !== S.screen) {
      if (S.screen === 'round' && R.length) drawRound();
      else if (S.screen === 'end' && R.length) drawEnd(true);
      else drawIntro();
      if (S.screen === 'round' && prev && prev.screen !== 'round') toTop();
      return;
    }
    if (S.screen === 'intro') {
      if (underWay(prev) !== underWay(S) || prev.round !== S.round) drawIntro();
      bumpChanged(prev);
      return;
    }
    if (S.screen === 'end') {
      bumpChanged(prev);
      return;
    }
    var turning = newlyOpen(prev);
    var awarded = S.round === prev.round && prev.phase !== 'done' && S.phase === 'done' && S.awarded >= 0;
    if (S.round === prev.round && prev.phase === 'play' && S.phase === 'steal') {
      var at = JSON.stringify(S);
      setTimeout(function () {
        if (JSON.stringify(S) === at && S.screen === 'round') drawRound();
      }, STRIKE_DELAY_MS);
    } else {
      drawRound(turning);
    }
    if (S.round !== prev.round) toTop();
    // The sound after the card's first frame: the first sound makes the audio
    // output, which can take a while, and the card must not wait for it.
    if (turning.length) room(function () { afterPaint(S.phase === 'done' ? Play.sPop : Play.sDing); });
    if (S.round === prev.round && S.strikes > prev.strikes) room(function () { Play.bigX(1); });
    if (awarded) {
      room(function () {
        Play.bump(S.awarded);
        Play.sWin();
        Play.confetti();
      });
    } else {
      bumpChanged(prev);
    }
  }

  function afterPaint(run) {
    requestAnimationFrame(function () {
      setTimeout(run, 0);
    });
  }

  function bumpChanged(prev) {
    S.scores.forEach(function (n, i) {
      if (n !== prev.scores[i]) Play.bump(i);
    });
  }

  // ---- the host's steps ----

  function adjust(i, step) {
    if (!(i >= 0 && i < S.scores.length)) return;
    act(function () {
      S.scores[i] = Math.max(0, S.scores[i] + step);
    });
  }

  function intro() {
    act(function () {
      S.screen = 'intro';
    });
  }

  function askNewGame() {
    Play.sure('משחק חדש?', 'הניקוד והסבבים יתחילו מההתחלה.', function () {
      generation++;
      var prev = copy(S);
      S = fresh();
      save();
      present(prev.screen === 'intro' ? null : prev);
    });
  }

  function start() {
    if (!R.length) return;
    act(function () {
      S.screen = 'round';
    });
    toTop();
  }

  function reveal(k) {
    if (S.screen !== 'round') return;
    var A = answersNow();
    if (!(k >= 0 && k < A.length) || S.open.indexOf(k) >= 0) return;
    act(function () {
      S.open.push(k);
      if (S.phase !== 'done') S.bank += A[k].n * multiplier();
    });
    if (S.phase === 'play' && S.open.length === A.length) {
      later(CLEARED_DELAY_MS, function () {
        return S.open.length === A.length;
      });
    }
  }

  // The bank goes to the team whose turn it is when the time comes, if the
  // game still stands where the step left it: the same round, its bank not
  // given, no new game (here or in the other view), and what made the award
  // due still so.
  function later(ms, due) {
    var round = S.round;
    var gen = generation;
    setTimeout(function () {
      if (gen !== generation || S.round !== round || S.phase !== 'play' || S.awarded !== -1 || !due()) return;
      award(S.turn);
    }, ms);
  }

  function strike() {
    if (S.screen !== 'round' || S.phase !== 'play') return;
    act(function () {
      S.strikes += 1;
      if (S.strikes >= D.strikes && D.steal) S.phase = 'steal';
    });
    if (S.strikes >= D.strikes && !D.steal) {
      later(STRIKE_DELAY_MS, function () {
        return S.strikes >= D.strikes;
      });
    }
  }

  function award(i) {
    if (S.phase === 'done' || !(i >= 0 && i < D.teams.length)) return;
    act(function () {
      S.scores[i] += S.bank;
      S.lastWin = S.bank;
      S.awarded = i;
      S.bank = 0;
      S.phase = 'done';
    });
  }

  function setTurn(i) {
    if (S.phase !== 'play' || !(i >= 0 && i < D.teams.length)) return;
    act(function () {
      S.turn = i;
    });
  }

  function showAll() {
    if (S.phase !== 'done' || S.showAll === true) return;
    act(function () {
      S.showAll = true;
    });
  }

  function next() {
    if (S.screen !== 'round' || S.phase !== 'done') return;
    if (isLast()) {
      toTop();
      act(function () {
        S.screen = 'end';
      });
      return;
    }
    generation++;
    act(function () {
      S.round += 1;
      S.open = [];
      S.bank = 0;
      S.strikes = 0;
      S.phase = 'play';
      delete S.showAll;
      S.awarded = -1;
      S.starter = (S.starter + 1) % D.teams.length;
      S.turn = S.starter;
    });
  }

  // The other view changed the progress: draw the difference.
  function follow(e) {
    if (e.key !== KEY && e.key !== null) return;
    var next = progressOf(saved.get()) || fresh();
    if (JSON.stringify(next) === JSON.stringify(S)) return;
    var prev = S;
    S = next;
    present(prev);
  }

  function openHostView() {
    var url = new URL(window.location.href);
    url.searchParams.set('view', 'host');
    url.hash = '';
    window.open(url.href, 'host' + fnv1a(KEY), HOST_WINDOW);
  }

  // ---- input ----

  function onScreenClick(e) {
    var t = e.target && e.target.closest ? e.target : null;
    if (!t) return;
    var answer = t.closest('[data-k]');
    if (answer) return reveal(Number(answer.getAttribute('data-k')));
    var b = t.closest('button');
    if (!b) return;
    if (b.hasAttribute('data-turn')) return setTurn(Number(b.getAttribute('data-turn')));
    if (b.hasAttribute('data-steal')) return S.phase === 'steal' && award(Number(b.getAttribute('data-steal')));
    switch (b.id) {
      case 'startBtn': return start();
      case 'newBtn': case 'againBtn': return askNewGame();
      case 'strikeBtn': return strike();
      case 'giveBtn': return S.phase === 'play' && award(S.turn);
      case 'failBtn': return S.phase === 'steal' && award(S.turn);
      case 'allBtn': return showAll();
      case 'nextBtn': return next();
    }
  }

  function onKey(key, e) {
    if (S.screen === 'intro') {
      if (key === 'enter') {
        e.preventDefault();
        start();
      }
      return;
    }
    if (S.screen !== 'round') return;
    if (key.length === 1 && key >= '1' && key <= '8') {
      reveal(Number(key) - 1);
    } else if ((key === 'x' || key === 'ס') && S.phase === 'play') {
      strike();
    } else if ((key === 'n' || key === 'מ' || key === 'enter') && S.phase === 'done') {
      e.preventDefault();
      next();
    }
  }

  var HELP = rulesHTML() + '<div class="keys">' +
    [['1-8', 'חשיפת תשובה'], ['X', 'פסילה ✕'], ['N', 'הסבב הבא'], ['F', 'מסך מלא'], ['M', 'צלילים']]
      .map(function (row) {
        return '<kbd>' + row[0] + '</kbd><span>' + row[1] + '</span>';
      }).join('') + '</div><p>המנחה שואל, הקבוצה עונה, והמנחה לוחץ על התשובה שעל הלוח או על ✕.' +
    ' מספר בעיגול ליד כל קבוצה: לחיצה על + או − מתקנת ניקוד.</p>';

  Play.frame({
    theme: D.theme,
    title: NAME,
    help: HELP,
    onKey: onKey,
    extraButtons: HOST ? '' : '<button id="hostBtn" class="ib" type="button" title="מסך מנחה: התשובות והכפתורים' +
      ' בחלון נפרד" aria-label="מסך מנחה">🎤 <span class="ibt">מסך מנחה</span></button>'
  });
  if (HOST) {
    document.documentElement.classList.add('hostview');
    document.title = 'מסך מנחה · ' + document.title;
    var tag = document.createElement('span');
    tag.className = 'hosttag';
    tag.textContent = '🎤 מסך מנחה';
    document.querySelector('.pbar h1').before(tag);
    $('soundBtn').hidden = true;
  } else {
    $('hostBtn').onclick = openHostView;
  }
  S = progressOf(saved.get()) || fresh();
  $('homeBtn').onclick = intro;
  $('resetBtn').onclick = function () {
    $('helpDlg').hidden = true;
    askNewGame();
  };
  $('screen').addEventListener('click', onScreenClick);
  window.addEventListener('storage', follow);
  present(null);
})();
