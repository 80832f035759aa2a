var GameState = (function () {
  'use strict';

  // Where a game stands (the flow's S): fresh at the start, or brought back
  // from what storage kept. `D` is the game and `R` its playable rounds.

  function count(v, hi) {
    return Common.int(v, 0, hi, 0);
  }

  function make(D, R) {
    function fresh() {
      return {
        screen: 'intro', round: 0, open: [], bank: 0, strikes: 0, turn: 0, starter: 0, phase: 'play', awarded: -1,
        scores: D.teams.map(function () { return 0; })
      };
    }

    function pointsOf(A, round) {
      return A.map(function (x) {
        return x.n * (D.doubleLast && R.length > 1 && round === R.length - 1 ? 2 : 1);
      });
    }

    // Saved progress comes from storage that other pages, older versions and
    // earlier forms of this game share; whatever it holds is brought within
    // this game's bounds. `before` lists the answers of its round as they were
    // when it was saved, so that open cards follow their answers after an
    // edit. The bank is what the open cards are worth until it is given. None
    // when it is not a progress record of this game's teams.
    function progressOf(p, before) {
      if (!p || typeof p !== 'object' || !Array.isArray(p.scores) || p.scores.length !== D.teams.length) return null;
      var teams = D.teams.length;
      var s = fresh();
      s.screen = p.screen === 'round' || p.screen === 'end' ? p.screen : 'intro';
      s.round = count(p.round, Math.max(0, R.length - 1));
      var A = R.length ? Core.answers(R[s.round]) : [];
      var texts = A.map(function (x) {
        return Common.str(x.t).replace(/\s+/g, ' ').trim();
      });
      var open = (Array.isArray(p.open) ? p.open : []).filter(function (k) {
        return typeof k === 'number' && k % 1 === 0;
      });
      s.open = Progress.remapOpen(open, Array.isArray(before) ? before : [], texts).filter(function (k) {
        return k < A.length;
      });
      s.strikes = count(p.strikes, D.strikes);
      s.turn = count(p.turn, teams - 1);
      s.starter = count(p.starter, teams - 1);
      s.phase = p.phase === 'steal' || p.phase === 'done' ? p.phase : 'play';
      s.awarded = Common.int(p.awarded, -1, teams - 1, -1);
      s.scores = p.scores.map(function (n) { return count(n, Infinity); });
      if (p.showAll === true) s.showAll = true;
      if (p.lastWin !== undefined) s.lastWin = count(p.lastWin, Infinity);
      var buzz = Buzz.clean(p.buzz, teams);
      if (buzz) s.buzz = buzz;
      var pts = pointsOf(A, s.round);
      s.bank = s.phase === 'done' ? 0 : s.open.reduce(function (sum, k) { return sum + pts[k]; }, 0);
      return s;
    }

    return {
      fresh: fresh,
      progressOf: progressOf
    };
  }

  return {
    make: make
  };
})();
