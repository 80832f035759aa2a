(function () {
  'use strict';

  var DATA = __DATA__;
  var STRIKE_DELAY_MS = 700;
  var CLEARED_DELAY_MS = 900;
  var LONG_QUESTION = 90;
  var LONG_TITLE = 40;

  var D = Core.unpack(DATA);
  var R = Core.playable(D);
  var NAME = D.title || 'Pelorin';
  var packed = Core.pack(D).packed;
  var ROOMED = RoomPlay.prepare(typeof ROOM === 'undefined' ? null : ROOM);
  var HOST = Host.isHost() || ROOMED.remote;
  // Where versions before the undo history kept this exact game's progress.
  var LEGACY_KEY = Progress.PREFIX + packed.length + ':' + R.length + ':' + Progress.fnv1a(packed);
  var PRINT = Progress.printOf(D.title, R, D.teams.length, 0);
  var KEY = ROOMED.key || Progress.find(PRINT, Progress.fnv1a(packed), LEGACY_KEY);
  // Set for the game in a window that has shown it: a reload goes on where
  // the game stood, a new window of a game under way opens on the choice
  // between going on and a new game.
  var WINDOW_KEY = Progress.PREFIX + 'window:' + KEY;
  var States = GameState.make(D, R);
  var S = fresh();
  var H = History.make();
  // Undos and redos so far, in either view: the other view's delayed awards
  // are stale when it changes.
  var undos = 0;
  // A new game, a new round, an undo or a home press in this window makes
  // its delayed awards stale.
  var generation = 0;
  // What was drawn last, so entrances play once and not on every redraw.
  var shown = { screen: '', round: -1, phase: '' };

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
    return States.fresh();
  }

  function count(v, hi) {
    return Common.int(v, 0, hi, 0);
  }

  function progressOf(p, before) {
    return States.progressOf(p, before);
  }

  function copy(s) {
    return JSON.parse(JSON.stringify(s));
  }

  function load() {
    var r = Progress.read(KEY);
    if (!Progress.isRecord(r)) return false;
    var state = r.state && typeof r.state === 'object' ? r.state : {};
    state.round = Progress.placeOf(r.print, state.round, PRINT);
    S = progressOf(state, r.print.cur) || fresh();
    H = History.make(r.past, r.future);
    undos = count(r.undos, Infinity);
    return true;
  }

  function save() {
    Progress.write(KEY, {
      v: 2, print: Progress.printOf(D.title, R, D.teams.length, S.round), at: Date.now(), state: S, past: H.past,
      future: H.future, undos: undos
    });
    stepButtons();
    RoomPlay.changed();
  }

  function stepButtons() {
    $('undoBtn').disabled = !H.past.length;
    $('redoBtn').disabled = !H.future.length;
  }

  // Every step: change S, save it, and draw the difference. A step that
  // changes the game (not one that only moves between screens) can be
  // undone.
  function act(change, moveOnly) {
    var prev = copy(S);
    change();
    if (JSON.stringify(prev) === JSON.stringify(S)) return;
    if (!moveOnly) History.step(H, prev);
    save();
    present(prev);
  }

  function teamList() {
    return D.teams.map(function (name, i) {
      return { name: name, score: S.scores[i] };
    });
  }

  // What the chips show, so that a step that leaves them as they are does
  // not draw them again.
  var chipsShown = '';

  function drawBoard() {
    var active = S.screen === 'round' ? S.turn : -1;
    chipsShown = JSON.stringify([S.scores, active]);
    Play.board(teamList(), active, null);
  }

  function drawBoardIfChanged() {
    if (JSON.stringify([S.scores, S.screen === 'round' ? S.turn : -1]) !== chipsShown) drawBoard();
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
    return s.round > 0 || s.open.length > 0 || s.scores.some(function (n) { return n > 0; });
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
    if (HOST && R.length) html += Host.introLine(underWay(S), S.round, R[S.round].q);
    else html += rulesHTML();
    if (R.length) html += startButtons();
    else html += '<p class="aud">אין במשחק הזה סבב עם שאלה ושתי תשובות, ולכן אין מה לשחק.</p>';
    $('screen').innerHTML = html + '</div>';
    toTop();
  }

  function slotCount(n) {
    return Cards.slotCount(n);
  }

  function backShows(k) {
    return Cards.backShows(S, k);
  }

  function slotHTML(k, A, mult, turning) {
    return Cards.slotHTML(S, k, A, mult, turning);
  }

  function strikesHTML() {
    return Cards.strikesHTML(S, D);
  }

  function won() {
    return Cards.won(S);
  }

  function phaseHTML(entering, A) {
    return Cards.phaseHTML(S, D, entering, A, isLast());
  }

  function headHTML(mult) {
    return Cards.headHTML(S, R.length, mult, HOST ? '' : RoomPlay.headHTML());
  }

  // `turning` lists the slots whose cards turn over in this drawing; `still`
  // draws without entrances (an undo, a redo).
  function drawRound(turning, still) {
    var A = answersNow();
    var mult = multiplier();
    var freshRound = shown.screen !== 'round' || shown.round !== S.round;
    var entering = !still && (freshRound || shown.phase !== S.phase);
    shown = { screen: 'round', round: S.round, phase: S.phase };
    var q = R[S.round].q;
    var html;
    if (HOST) {
      var list = '';
      for (var i = 0; i < A.length; i++) {
        list += Host.answerHTML(i, A[i].t, A[i].n * mult, S.open.indexOf(i) >= 0 ? 'open' : backShows(i) ? 'shown' : '');
      }
      html = Host.roundHTML(headHTML(mult), q, list, (S.phase === 'play' ? '' : strikesHTML()) + phaseHTML(entering, A) +
        RoomPlay.buzzHTML(), isLast() ? null : R[S.round + 1].q, Countdown.controlsHTML());
    } else {
      var slots = slotCount(A.length);
      var board = '';
      for (var k = 0; k < slots; k++) board += slotHTML(k, A, mult, turning || []);
      html = '<div class="round">' + headHTML(mult) + '<h2 class="q' + (q.length > LONG_QUESTION ? ' long' : '') +
        (freshRound && !still ? ' pop' : '') + '">' + esc(q) + '</h2><div class="brd" style="--rows:' + slots / 2 +
        '">' + board + '</div><div class="under">' + phaseHTML(entering, A) + '</div></div>';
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
        esc(tie ? 'תיקו!' : Words.winner(list[0].name)) + '</h2><ol class="rank">' + list.map(function (t, place) {
          return '<li><span>' + (place + 1) + '. ' + esc(t.name) + '</span><span>' + t.score + '</span></li>';
        }).join('') + '</ol></div>';
    } else {
      win = Play.winScreen(teamList());
    }
    $('screen').innerHTML = '<div class="win-wrap">' + win +
      '<div class="brow again"><button id="againBtn" class="btn big" type="button">↺ משחק חדש</button></div></div>';
  }

  // Draws S as it stands, with no effect: a load, an undo, a redo.
  function redraw(celebrate) {
    drawBoard();
    if (S.screen === 'round' && R.length) drawRound(null, true);
    else if (S.screen === 'end' && R.length) drawEnd(celebrate);
    else drawIntro();
  }

  function newlyOpen(prev) {
    if (prev.round !== S.round) return [];
    var out = S.open.filter(function (k) { return prev.open.indexOf(k) < 0; });
    if (S.phase === 'done' && S.showAll === true && prev.showAll !== true) {
      for (var k = 0; k < answersNow().length; k++) if (S.open.indexOf(k) < 0) out.push(k);
    }
    return out;
  }

  // Draws S after a step from `prev`, with the room's effects that the step
  // brings: the turning cards and their sounds, the big X, the steal shown
  // after the big X, the award, the winners.
  // A card turned (or, by an undo, turned back) in play or in the steal
  // changes only that card and the bank: those are drawn again and nothing
  // else, so that the card's first frame comes at once. False when the step
  // changed more than that.
  function patchCards(prev, turning) {
    if (HOST || S.screen !== 'round' || prev.screen !== 'round' || prev.round !== S.round ||
      prev.phase !== S.phase || S.phase === 'done' || prev.strikes !== S.strikes || prev.turn !== S.turn ||
      shown.screen !== 'round' || shown.round !== S.round) {
      return false;
    }
    var A = answersNow();
    var cards = [];
    for (var k = 0; k < A.length; k++) if ((prev.open.indexOf(k) >= 0) !== (S.open.indexOf(k) >= 0)) cards.push(k);
    var bank = $('bankN');
    var olds = cards.map(function (n) {
      return document.querySelector('#screen .brd .slot[data-k="' + n + '"]');
    });
    if (!cards.length || !bank || olds.indexOf(null) >= 0) return false;
    var mult = multiplier();
    var holder = document.createElement('template');
    cards.forEach(function (n, i) {
      holder.innerHTML = slotHTML(n, A, mult, turning);
      olds[i].replaceWith(holder.content.firstChild);
    });
    bank.textContent = String(S.bank);
    return true;
  }

  function present(prev) {
    drawBoardIfChanged();
    if (prev.screen !== S.screen) {
      if (S.screen === 'round' && R.length) drawRound();
      else if (S.screen === 'end' && R.length) drawEnd(true);
      else drawIntro();
      if (S.screen === 'round' && prev.screen !== 'round') toTop();
      return;
    }
    if (S.screen === 'intro') {
      if (underWay(prev) !== underWay(S) || prev.round !== S.round) drawIntro();
      bumpChanged(prev);
      return;
    }
    if (S.screen === 'end') {
      drawEnd(false);
      bumpChanged(prev);
      return;
    }
    var turning = newlyOpen(prev);
    var awarded = S.round === prev.round && prev.phase !== 'done' && S.phase === 'done' && won();
    if (S.round === prev.round && prev.phase === 'play' && S.phase === 'steal') {
      var at = JSON.stringify(S);
      setTimeout(function () {
        if (JSON.stringify(S) === at && S.screen === 'round') drawRound();
      }, STRIKE_DELAY_MS);
    } else if (!turning.length || !patchCards(prev, turning)) {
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
      if (n !== prev.scores[i]) room(function () { Play.bump(i); });
    });
  }

  // ---- the host's steps ----

  function setScore(i, n) {
    if (!(i >= 0 && i < S.scores.length)) return;
    act(function () {
      S.scores[i] = Math.max(0, n);
    });
    drawBoard();
  }

  // A held "+" or "−": the scores change as it runs and the run is one step.
  var heldFrom = null;

  function holdBegin() {
    heldFrom = copy(S);
  }

  function holdLive(i, n) {
    S.scores[i] = n;
    var el = $('sc' + i);
    if (el) el.textContent = String(n);
  }

  function holdEnd() {
    var prev = heldFrom;
    heldFrom = null;
    if (!prev || JSON.stringify(prev) === JSON.stringify(S)) return drawBoard();
    History.step(H, prev);
    save();
    drawBoard();
    bumpChanged(prev);
  }

  function intro() {
    generation++;
    act(function () {
      S.screen = 'intro';
    }, true);
  }

  function askNewGame() {
    Play.sure('משחק חדש?', 'הניקוד והסבבים יתחילו מההתחלה.', function () {
      generation++;
      var prev = copy(S);
      S = fresh();
      H = History.make();
      undos++;
      save();
      if (prev.screen === 'intro') redraw(false);
      else present(prev);
    });
  }

  function start() {
    if (!R.length) return;
    act(function () {
      S.screen = 'round';
    }, true);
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
  // given, no new game, undo or home press (here or in the other view), and
  // what made the award due still so.
  function later(ms, due) {
    var round = S.round;
    var gen = generation;
    setTimeout(function () {
      if (gen !== generation || S.screen !== 'round' || S.round !== round || S.phase !== 'play' ||
        S.awarded !== -1 || !due()) return;
      award(S.turn);
    }, ms);
  }

  // The last strike: the steal, or with no steal the bank to the team of
  // the turn after the big X. An empty bank is nobody's to steal or take:
  // the round ends there with no points given.
  function strike() {
    if (S.screen !== 'round' || S.phase !== 'play') return;
    act(function () {
      S.strikes += 1;
      if (S.strikes < D.strikes) return;
      if (S.bank === 0) {
        S.phase = 'done';
        S.awarded = -1;
        S.lastWin = 0;
      } else if (D.steal) {
        S.phase = 'steal';
      }
    });
    if (S.strikes >= D.strikes && S.phase === 'play') {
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
      delete S.buzz;
      S.awarded = -1;
      S.starter = (S.starter + 1) % D.teams.length;
      S.turn = S.starter;
    });
  }

  // Back (or forward again) one step: the state as it was, drawn still.
  function travel(move) {
    if (heldFrom) return;
    var to = move(H, S);
    if (!to) return;
    generation++;
    undos++;
    var prev = S;
    S = progressOf(to) || fresh();
    save();
    if (patchCards(prev, [])) drawBoardIfChanged();
    else redraw(false);
  }

  function undo() {
    travel(History.undo);
  }

  function redo() {
    travel(History.redo);
  }

  // The other view changed the progress: draw the difference, or after an
  // undo or a new game there, the state as it stands.
  function follow(e) {
    if (e.key !== KEY && e.key !== null) return;
    var was = undos;
    var prev = S;
    if (!load()) {
      S = fresh();
      H = History.make();
    }
    stepButtons();
    RoomPlay.changed();
    if (undos !== was) {
      generation++;
      redraw(false);
    } else if (JSON.stringify(prev) !== JSON.stringify(S)) {
      present(prev);
    }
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

  // Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z, by the key's place, so that they
  // work in the Hebrew layout too; a text field keeps its own.
  function onStepKey(e) {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    if (document.querySelector('.overlay:not([hidden])')) return;
    var el = document.activeElement;
    if (el && /^(input|textarea|select)$/i.test(el.tagName)) return;
    if (e.code === 'KeyZ' && !e.shiftKey) {
      e.preventDefault();
      undo();
    } else if (e.code === 'KeyY' || (e.code === 'KeyZ' && e.shiftKey)) {
      e.preventDefault();
      redo();
    }
  }

  var HELP = rulesHTML() + '<div class="keys">' +
    [['1-8', 'חשיפת תשובה'], ['X / ס', 'פסילה ✕'], ['N / מ', 'הסבב הבא'], ['Ctrl+Z', 'ביטול הצעד האחרון'],
      ['Ctrl+Y', 'שחזור הצעד שבוטל'], ['F / כ', 'מסך מלא'], ['M / צ', 'צלילים']].concat(RoomPlay.keys())
      .map(function (row) {
        return '<kbd dir="ltr">' + row[0] + '</kbd><span>' + row[1] + '</span>';
      }).join('') + '</div><p>המנחה שואל, הקבוצה עונה, והמנחה לוחץ על התשובה שעל הלוח או על ✕.' +
    ' מספר בעיגול ליד כל קבוצה: לחיצה על + או − מתקנת ניקוד (לחיצה ארוכה ממשיכה לספור), ולחיצה על המספר' +
    ' פותחת שדה לניקוד חדש. כל צעד אפשר לבטל בכפתור "↶ ביטול צעד" או ב־Ctrl+Z.</p>';

  var STEP_BUTTONS = '<button id="undoBtn" class="ib step" type="button" title="ביטול הצעד האחרון (Ctrl+Z)">' +
    '↶<span class="sw"> ביטול צעד</span></button><button id="redoBtn" class="ib step" type="button"' +
    ' title="שחזור הצעד שבוטל (Ctrl+Y)">↷<span class="sw"> שחזור</span></button>';

  Play.frame({
    theme: D.theme,
    title: NAME,
    help: HELP,
    onKey: onKey,
    extraButtons: STEP_BUTTONS + (HOST ? '' : Host.buttonHTML()) + RoomPlay.barHTML(HOST)
  });
  if (HOST) {
    Host.mark();
  } else {
    $('hostBtn').onclick = function () {
      Host.open(Progress.fnv1a(KEY));
    };
  }
  load();
  var firstShow = false;
  try {
    firstShow = !HOST && window.sessionStorage.getItem(WINDOW_KEY) === null;
    window.sessionStorage.setItem(WINDOW_KEY, '1');
  } catch (e) {
    // no session storage: every load goes on where the game stood
  }
  if (firstShow && S.screen !== 'intro') {
    S.screen = 'intro';
    save();
  }
  Progress.prune(KEY);
  $('homeBtn').onclick = intro;
  $('undoBtn').onclick = undo;
  $('redoBtn').onclick = redo;
  $('resetBtn').onclick = function () {
    $('helpDlg').hidden = true;
    askNewGame();
  };
  Scores.attach($('teams'), {
    score: function (i) { return S.scores[i]; },
    name: function (i) { return D.teams[i]; },
    begin: holdBegin,
    live: holdLive,
    end: holdEnd,
    set: setScore,
    cancel: drawBoard
  });
  $('screen').addEventListener('click', onScreenClick);
  document.addEventListener('keydown', onStepKey);
  window.addEventListener('storage', follow);
  stepButtons();
  RoomPlay.attach({
    D: D, R: R, KEY: KEY, HOST: HOST,
    state: function () { return S; },
    mult: multiplier,
    act: act,
    note: function (change) {
      var prev = copy(S);
      change();
      save();
      present(prev);
    },
    follow: function (key) { follow({ key: key }); },
    write: function (record) {
      Progress.write(KEY, record);
      follow({ key: KEY });
    }
  });
  redraw(true);
})();
