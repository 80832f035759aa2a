var Scores = (function () {
  'use strict';

  // Corrections of the teams' scores by hand, on the chips that Play.board
  // draws: "+" and "−" step once on a press and again and again, faster and
  // faster, while held; a click on a score opens a field for the number.
  var HOLD_FIRST_MS = 450;
  var HOLD_START_MS = 160;
  var HOLD_FASTEST_MS = 30;
  var HOLD_SPEEDUP = 0.85;
  var MAX_SCORE = 99999;
  var MAX_DIGITS = 5;

  // `o` gives: score(i), the team's score now; name(i); begin(), before a
  // held run; live(i, n), a score within a run, not yet a step; end(), the
  // run over and made one step; set(i, n), one step; cancel(), the chips
  // drawn again as they stand.
  function attach(box, o) {
    var run = null;

    function clamp(n) {
      return Math.min(MAX_SCORE, Math.max(0, n));
    }

    function tick() {
      if (!run) return;
      o.live(run.team, clamp(o.score(run.team) + run.step));
      run.wait = Math.max(HOLD_FASTEST_MS, run.wait * HOLD_SPEEDUP);
      run.timer = setTimeout(tick, run.wait);
    }

    function stop() {
      if (!run) return;
      clearTimeout(run.timer);
      var el = run.button;
      run = null;
      el.removeEventListener('pointerleave', stop);
      o.end();
    }

    function onDown(e) {
      var b = e.target.closest ? e.target.closest('button[data-team]') : null;
      if (!b || e.button !== 0 || run) return;
      e.preventDefault();
      var team = Number(b.getAttribute('data-team'));
      o.begin();
      run = { team: team, step: Number(b.getAttribute('data-step')), button: b, wait: HOLD_START_MS, timer: 0 };
      b.addEventListener('pointerleave', stop);
      o.live(team, clamp(o.score(team) + run.step));
      run.timer = setTimeout(tick, HOLD_FIRST_MS);
    }

    function onClick(e) {
      var b = e.target.closest ? e.target.closest('button[data-team]') : null;
      if (b) {
        // A pointer's press made its step on the way down; the keyboard's
        // press comes only as this click.
        if (e.detail === 0) {
          var i = Number(b.getAttribute('data-team'));
          o.set(i, clamp(o.score(i) + Number(b.getAttribute('data-step'))));
        }
        return;
      }
      var sc = e.target.closest ? e.target.closest('.sc[data-i]') : null;
      if (sc && sc.tagName !== 'INPUT') edit(sc);
    }

    function edit(sc) {
      var i = Number(sc.getAttribute('data-i'));
      var field = document.createElement('input');
      field.type = 'text';
      field.inputMode = 'numeric';
      field.maxLength = MAX_DIGITS;
      field.className = 'sc scin';
      field.value = String(o.score(i));
      field.setAttribute('aria-label', 'ניקוד חדש לקבוצה: ' + o.name(i));
      var done = false;
      function finish(apply) {
        if (done) return;
        done = true;
        var n = Number(field.value.trim());
        if (apply && field.value.trim() !== '' && n % 1 === 0 && n >= 0) o.set(i, clamp(n));
        else o.cancel();
      }
      field.addEventListener('keydown', function (e) {
        if (e.key === 'Enter') {
          // The field's Enter is not the page's (the next round, the start).
          e.preventDefault();
          e.stopPropagation();
          finish(true);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          finish(false);
        }
      });
      field.addEventListener('blur', function () {
        finish(false);
      });
      sc.replaceWith(field);
      field.focus();
      field.select();
    }

    function onKey(e) {
      var sc = e.target.closest ? e.target.closest('.sc[data-i]') : null;
      if (!sc || sc.tagName === 'INPUT' || (e.key !== 'Enter' && e.key !== ' ')) return;
      e.preventDefault();
      edit(sc);
    }

    box.addEventListener('pointerdown', onDown);
    box.addEventListener('click', onClick);
    box.addEventListener('keydown', onKey);
    window.addEventListener('pointerup', stop);
    window.addEventListener('pointercancel', stop);
    return {
      holding: function () {
        return run !== null;
      },
      stop: stop
    };
  }

  return {
    MAX_SCORE: MAX_SCORE,
    attach: attach
  };
})();
