var Countdown = (function () {
  'use strict';

  // The host's countdown for the team that answers: a help, never a rule.
  // When it ends there is a sound and nothing else. Its run is kept in
  // storage beside the game's record ({total, ends}), so the board and the
  // host's view on one computer show the same seconds; the host's remote
  // gets it with the host's state instead.
  var LENGTHS = [10, 20, 30, 45, 60];
  var DEFAULT_LENGTH = 30;
  var MAX_SECONDS = 600;
  var TICK_FROM = 5;
  // The dial stays at 0 this long after the end, then goes.
  var GONE_AFTER_MS = 3000;
  var LENGTH_KEY = 'zelvane-survey:countdown-length';

  var o = null;
  var run = null; // { total, ends }
  var timer = null;
  var goneTimer = null;
  var lengthStore = null;

  function $(id) {
    return document.getElementById(id);
  }

  function length() {
    var n = lengthStore ? lengthStore.get() : null;
    return LENGTHS.indexOf(n) >= 0 ? n : DEFAULT_LENGTH;
  }

  function read() {
    if (!o.key) return null;
    try {
      var text = window.localStorage.getItem(o.key);
      return valid(text === null ? null : JSON.parse(text));
    } catch (e) {
      return null;
    }
  }

  function valid(r) {
    if (!r || typeof r !== 'object') return null;
    var total = Common.int(r.total, 0, MAX_SECONDS, 0);
    return total > 0 && typeof r.ends === 'number' && isFinite(r.ends) ? { total: total, ends: r.ends } : null;
  }

  function write(r) {
    if (!o.key) return;
    try {
      if (r) window.localStorage.setItem(o.key, JSON.stringify(r));
      else window.localStorage.removeItem(o.key);
    } catch (e) {
      // no storage: this window counts alone
    }
  }

  function leftOf(r) {
    return Math.max(0, Math.min(r.total, Math.ceil((r.ends - Date.now()) / 1000)));
  }

  // The dial as it stands, drawn into every slot of the screen; a redrawn
  // screen takes it with slotHTML.
  var face = '';

  function draw(html) {
    face = html;
    var list = document.querySelectorAll('.cdslot');
    for (var i = 0; i < list.length; i++) list[i].innerHTML = html;
  }

  function slotHTML() {
    return '<span class="cdslot" role="timer" aria-live="off" aria-label="ספירה לאחור">' + face + '</span>';
  }

  function buttons() {
    var b = $('cdBtn');
    if (b) b.textContent = running() ? '⏹ לעצור' : '▶ להתחיל';
    var pick = $('cdLen');
    if (pick) pick.value = String(length());
  }

  function clear() {
    if (timer) timer.stop();
    timer = null;
    clearTimeout(goneTimer);
    goneTimer = null;
  }

  // Draws the run as it stands and counts it down here.
  function show(r) {
    clear();
    run = r;
    if (!r) {
      draw('');
      buttons();
      return;
    }
    var total = r.total;
    timer = new Play.Timer(leftOf(r), function (left) {
      draw(Play.timerHTML(left, total));
      if (o.room && left > 0 && left <= TICK_FROM) Play.sTick();
    }, function () {
      if (o.room) Play.tone(523, 0.9, 'triangle', 0.25, 0);
      goneTimer = setTimeout(function () {
        if (run === r) {
          run = null;
          draw('');
          buttons();
          if (o.onChange) o.onChange();
        }
      }, GONE_AFTER_MS);
    });
    if (leftOf(r) <= 0) {
      draw('');
      run = null;
    } else {
      timer.start();
    }
    buttons();
  }

  function running() {
    return !!run && leftOf(run) > 0;
  }

  function start(seconds) {
    var total = Common.int(seconds, 0, MAX_SECONDS, 0);
    var r = total > 0 ? { total: total, ends: Date.now() + total * 1000 } : null;
    write(r);
    show(r);
    if (o.onChange) o.onChange();
  }

  function stop() {
    start(0);
  }

  function toggle() {
    var seconds = running() ? 0 : length();
    if (o.send) o.send(seconds);
    else start(seconds);
  }

  // The run of the other view, or of the board as its state came to the
  // remote: {left, total} or null.
  function follow(t) {
    var r = null;
    if (t && typeof t === 'object') {
      var left = Common.int(t.left, 0, MAX_SECONDS, 0);
      var total = Common.int(t.total, 0, MAX_SECONDS, 0);
      if (left > 0 && total > 0) r = { total: total, ends: Date.now() + left * 1000 };
    }
    show(r);
  }

  function now() {
    return running() ? { left: leftOf(run), total: run.total } : null;
  }

  // The host's controls: the length (remembered) and start or stop.
  function controlsHTML() {
    return '<div class="cd">' + slotHTML() + '<label class="cdl">⏱ ספירה לאחור של <select id="cdLen">' +
      LENGTHS.map(function (n) {
        return '<option value="' + n + '"' + (n === length() ? ' selected' : '') + '>' + n + ' שניות</option>';
      }).join('') + '</select></label><button id="cdBtn" class="btn" type="button">' +
      (running() ? '⏹ לעצור' : '▶ להתחיל') + '</button></div>';
  }

  function onClick(e) {
    var t = e.target && e.target.closest ? e.target : null;
    if (t && t.closest('#cdBtn')) toggle();
  }

  function onPick(e) {
    if (!e.target || e.target.id !== 'cdLen') return;
    var n = Number(e.target.value);
    if (lengthStore && LENGTHS.indexOf(n) >= 0) lengthStore.set(n);
    buttons();
  }

  // `opts`: key (the storage key of the run, or null on the remote), room
  // (this view makes the sounds), send(seconds) (a press goes there instead
  // of starting here), onChange() (the run started, stopped or ended).
  function init(opts) {
    o = opts;
    lengthStore = Play.store(LENGTH_KEY);
    document.addEventListener('click', onClick);
    document.addEventListener('change', onPick);
    if (o.key) {
      window.addEventListener('storage', function (e) {
        if (e.key === o.key || e.key === null) show(read());
      });
      show(read());
    } else {
      show(null);
    }
  }

  return {
    LENGTHS: LENGTHS,
    init: init,
    start: start,
    stop: stop,
    toggle: toggle,
    follow: follow,
    now: now,
    refresh: buttons,
    controlsHTML: controlsHTML,
    slotHTML: slotHTML
  };
})();
