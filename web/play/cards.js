var Cards = (function () {
  'use strict';

  // The room's view of a round, as markup: the board of cards, the strikes,
  // the head with the bank, and the controls of each phase. `S` is where the
  // game stands and `D` the game; nothing here keeps state.
  var MIN_SLOTS = 4;
  var LONG_ANSWER = 22;

  function esc(s) {
    return Common.esc(s);
  }

  function slotCount(n) {
    return Math.max(MIN_SLOTS, n + (n % 2));
  }

  function backShows(S, k) {
    return S.open.indexOf(k) >= 0 || (S.phase === 'done' && S.showAll === true);
  }

  // A hidden card holds only its number: its answer is not on the page
  // until it turns, and its name begins with what it shows.
  function slotHTML(S, k, A, mult, turning) {
    if (k >= A.length) {
      return '<div class="slot empty" aria-hidden="true"><span class="card"><span class="face front"></span></span></div>';
    }
    var shows = backShows(S, k);
    var front = '<span class="face front"><span class="num">' + (k + 1) + '</span></span>';
    if (!shows) {
      return '<button class="slot" type="button" data-k="' + k + '" aria-label="' + (k + 1) + ', תשובה מוסתרת">' +
        '<span class="card">' + front + '<span class="face back"></span></span></button>';
    }
    var missed = S.open.indexOf(k) < 0;
    var pts = A[k].n * mult;
    var cls = 'slot open' + (missed ? ' missed' : '') + (turning.indexOf(k) >= 0 ? ' turn' : '');
    // Its name is its text, the answer and its points (the space between
    // them is for the name; the face lays them out).
    return '<button class="' + cls + '" type="button" data-k="' + k + '"><span class="card">' +
      '<span class="face front" aria-hidden="true"></span><span class="face back"><span class="at' +
      (A[k].t.length > LONG_ANSWER ? ' long' : '') + '">' + esc(A[k].t) + '</span> <span class="pts">' + pts +
      '</span></span></span></button>';
  }

  function strikesHTML(S, D) {
    var boxes = '';
    for (var i = 0; i < D.strikes; i++) {
      boxes += '<span class="strike' + (i < S.strikes ? ' lit' : '') + '">✕</span>';
    }
    return '<div class="strikes" role="img" aria-label="פסילות: ' + S.strikes + ' מתוך ' + D.strikes + '">' +
      boxes + '</div>';
  }

  function playHTML(S, D) {
    var turns = D.teams.map(function (t, i) {
      return '<button type="button" data-turn="' + i + '" aria-pressed="' + (i === S.turn) + '">' + esc(t) +
        '</button>';
    }).join('');
    return '<div class="bar">' + strikesHTML(S, D) + '<div class="turns">בתור: ' + turns + '</div></div>' +
      '<div class="brow"><button id="strikeBtn" class="btn btn--bad big" type="button">✕ פסילה</button>' +
      '<button id="giveBtn" class="btn big" type="button"><span>' + esc(Words.give(D.teams[S.turn])) +
      '</span></button></div>';
  }

  function stealHTML(S, D, entering) {
    var text = D.teams.length === 2 ? Words.stealTwo(D.teams[1 - S.turn]) :
      'קבוצה אחרת מתייעצת ונותנת תשובה אחת.';
    var buttons = '';
    for (var i = 0; i < D.teams.length; i++) {
      if (i === S.turn) continue;
      buttons += '<button class="btn btn--gold" type="button" data-steal="' + i + '"><span>' +
        esc(Words.stolen(D.teams[i])) + '</span></button>';
    }
    buttons += '<button id="failBtn" class="btn" type="button"><span>' + esc(Words.stealFailed(D.teams[S.turn])) +
      '</span></button>';
    return '<div class="steal' + (entering ? ' pop' : '') + '"><div class="say"><h3>🕵️ ניסיון גניבה!</h3><p>' +
      esc(text + ' אם היא על הלוח, לוחצים עליה.') + '</p></div><div class="brow">' + buttons + '</div></div>';
  }

  function won(S) {
    return S.awarded >= 0 && S.lastWin > 0;
  }

  function doneHTML(S, D, entering, A, last) {
    var text = won(S) ? Words.won(S.lastWin, D.teams[S.awarded]) : Words.EMPTY_BANK;
    var html = '<div class="award' + (entering ? ' pop' : '') + '">' + esc(text) + '</div><div class="brow">';
    if (S.showAll !== true && S.open.length < A.length) {
      html += '<button id="allBtn" class="btn big" type="button">👁 לחשוף את כל התשובות</button>';
    }
    html += '<button id="nextBtn" class="btn btn--gold big" type="button">' +
      (last ? '🏆 לתוצאות' : 'הסבב הבא ←') + '</button></div>';
    return html;
  }

  function phaseHTML(S, D, entering, A, last) {
    if (S.phase === 'play') return playHTML(S, D);
    if (S.phase === 'steal') return stealHTML(S, D, entering);
    return doneHTML(S, D, entering, A, last);
  }

  // `extra` is markup that joins the head's line (the buzzers' first press).
  function headHTML(S, rounds, mult, extra) {
    return '<div class="rhead"><span>סבב <span class="rn">' + (S.round + 1) + '</span> מתוך ' + rounds +
      '</span>' + (mult === 2 ? '<span class="dbl">נקודות כפולות!</span>' : '') +
      '<span class="bank">בקופה <b id="bankN">' + S.bank + '</b></span>' + (extra || '') + '</div>';
  }

  return {
    slotCount: slotCount,
    backShows: backShows,
    slotHTML: slotHTML,
    strikesHTML: strikesHTML,
    won: won,
    phaseHTML: phaseHTML,
    headHTML: headHTML
  };
})();
