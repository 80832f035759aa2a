var Host = (function () {
  'use strict';

  // The host's own view of a game: every answer with its points, the
  // controls and the next question, without the room's effects. It is the
  // same page opened with "view=host"; both views share the progress through
  // storage, and each draws what the other changes.
  var WINDOW_FEATURES = 'width=1100,height=820';

  function esc(s) {
    return Common.esc(s);
  }

  function isHost() {
    return /(?:^|[?&])view=host(?:&|$)/.test(window.location.search);
  }

  // `state` is 'open' (found by a team), 'shown' (shown at the end) or ''.
  function answerHTML(k, answer, points, state) {
    var open = state === 'open';
    var word = open ? '✓ על הלוח' : state === 'shown' ? 'הוצגה בסוף' : 'מוסתרת';
    return '<li><button class="ha' + (open ? ' open' : '') + '" type="button" data-k="' + k + '"' +
      ' aria-pressed="' + open + '"><span class="hn">' + (k + 1) + '</span><span class="ht">' + esc(answer) +
      '</span><span class="hp">' + points + '</span><span class="hs">' + word + '</span></button></li>';
  }

  // The round as the host sees it. `next` is the next round's question, or
  // null in the last round; `side` the controls of the phase; `under` what
  // stands under the answers.
  function roundHTML(head, question, answers, side, next, under) {
    return '<div class="round host">' + head + '<h2 class="hq">' + esc(question) + '</h2><div class="hcols">' +
      '<div class="hleft"><ol class="hans">' + answers + '</ol>' + (under || '') + '</div><div class="hside"><div class="under">' + side + '</div>' +
      '<p class="hnext">' + (next === null ? 'זה הסבב האחרון.' : 'השאלה הבאה: <b>' + esc(next) + '</b>') +
      '</p><div class="brow"><button id="newBtn" class="btn" type="button">↺ משחק חדש</button></div></div></div></div>';
  }

  function introLine(underWay, round, question) {
    return '<p class="hnext">' + (underWay ? 'השאלה של סבב ' + (round + 1) : 'השאלה הראשונה') + ': <b>' +
      esc(question) + '</b></p>';
  }

  // Marks the frame as the host's: its title, a tag before the game's name,
  // and no sound button (the sounds are the room's).
  function mark() {
    document.documentElement.classList.add('hostview');
    document.title = 'מסך מנחה · ' + document.title;
    var tag = document.createElement('span');
    tag.className = 'hosttag';
    tag.textContent = '🎤 מסך מנחה';
    document.querySelector('.pbar h1').before(tag);
    document.getElementById('soundBtn').hidden = true;
  }

  function buttonHTML() {
    return '<button id="hostBtn" class="ib" type="button" title="מסך מנחה: התשובות והכפתורים בחלון נפרד"' +
      ' aria-label="מסך מנחה">🎤 <span class="ibt">מסך מנחה</span></button>';
  }

  // One host window a game: a second press brings the same window forward.
  function open(name) {
    var url = new URL(window.location.href);
    url.searchParams.set('view', 'host');
    url.hash = '';
    window.open(url.href, 'host' + name, WINDOW_FEATURES);
  }

  return {
    isHost: isHost,
    answerHTML: answerHTML,
    roundHTML: roundHTML,
    introLine: introLine,
    mark: mark,
    buttonHTML: buttonHTML,
    open: open
  };
})();
