var Play = (function () {
  'use strict';

  var HEARTBEAT_MS = 5000;
  var BIG_X_MS = 950;
  var CONFETTI_MS = 4200;
  var CONFETTI_PIECES = 180;
  var CONFETTI_COLOURS = ['#f0c04f', '#fff', '#7ee2a8', '#5aa8ff', '#ff7aa8'];
  // The confetti's canvas has this share of the window's pixels each way and
  // is stretched over it: a quarter of the pixels to fill and to pass on to
  // the screen on every frame, for pieces a few pixels across.
  var CONFETTI_SCALE = 0.5;
  var TIMER_STEP_MS = 1000;
  var TIMER_LOW = 10;
  var FALLBACK_THEME = 'general';
  var MINUS = '\u2212';

  var CSS = [
    // --k is 1 at 1080 high and shrinks with the window's height (or with
    // its width on a narrow window): the room's sizes are written as
    // multiples of it, so a laptop shows the projector's screen, only smaller.
    // --pb keeps the screen's last line clear of the signature in the corner;
    // a wide window centres its last lines well away from it.
    ':root { --k: min(calc(100vh / 1080), calc(100vw / 1280)); --pb: 70px; }',
    'html { scrollbar-gutter: auto; overflow-x: hidden; }',
    'body { padding-bottom: 0; overflow-x: hidden;',
    '  background: radial-gradient(ellipse 100% 60% at 50% 0, var(--tc), transparent 70%), var(--tb); }',
    '#app { display: grid; grid-template-columns: minmax(0, 1fr); grid-template-rows: auto auto minmax(0, 1fr);',
    '  height: 100vh; height: 100dvh; }',
    '.pbar { display: flex; align-items: center; gap: 8px; padding: 10px 18px; background: rgba(3, 9, 26, .45);',
    '  border-bottom: 1px solid rgba(255, 255, 255, .08); min-width: 0; }',
    '.pbar svg { flex: none; }',
    '.pbar h1 { flex: 1; min-width: 0; font: 700 22px/1.3 var(--serif); color: var(--ta); white-space: nowrap;',
    '  overflow: hidden; text-overflow: ellipsis; }',
    '.ib { display: inline-block; flex: none; height: 44px; min-width: 44px; padding: 0 12px; white-space: nowrap;',
    '  border: 1px solid rgba(255, 255, 255, .18); border-radius: 14px; background: rgba(255, 255, 255, .06);',
    '  color: #fff; font-weight: 700; font-size: 18px; line-height: 42px; text-align: center; cursor: pointer;',
    '  transition: border-color .15s, color .15s; }',
    '.ib:hover { border-color: var(--ta); color: var(--ta); }',
    '.ib svg { width: 22px; height: 22px; vertical-align: middle; }',
    '.ib[aria-pressed="false"] { opacity: .5; }',
    '.ib:disabled { opacity: .3; cursor: default; }',
    '#teams { display: flex; flex-wrap: wrap; justify-content: center; gap: calc(8 * var(--k)) calc(16 * var(--k));',
    '  padding: calc(10 * var(--k)) 14px 0; }',
    '#teams:empty { display: none; }',
    '.chip { display: flex; align-items: center; gap: calc(12 * var(--k)); min-width: 0;',
    '  padding: calc(6 * var(--k)) calc(10 * var(--k)) calc(6 * var(--k)) calc(20 * var(--k));',
    '  border: 2px solid rgba(255, 255, 255, .14); border-radius: 18px; background: rgba(3, 9, 26, .5);',
    '  transition: border-color .2s, transform .2s, box-shadow .2s; }',
    '.chip.on { border-color: var(--ta); box-shadow: 0 0 18px color-mix(in srgb, var(--ta) 55%, transparent);',
    '  transform: translateY(-2px); }',
    '.chip .tn { max-width: max(220px, calc(400 * var(--k))); overflow: hidden; white-space: nowrap;',
    '  text-overflow: ellipsis; font: 700 max(16px, calc(34 * var(--k)))/1.3 var(--serif); }',
    '.chip .sc { min-width: max(58px, calc(80 * var(--k))); padding: 0 calc(12 * var(--k)); border-radius: 999px;',
    '  background: var(--ta); color: #111; text-align: center; font-weight: 800;',
    '  font-size: max(20px, calc(40 * var(--k))); line-height: 1.3;',
    '  font-variant-numeric: tabular-nums; }',
    '.sc.bump { animation: bump .5s cubic-bezier(.2, 1.6, .4, 1); }',
    '@keyframes bump { 40% { transform: scale(1.35); } }',
    '.adj { display: flex; flex-direction: column; gap: 2px; }',
    '.adj button { width: max(26px, calc(34 * var(--k))); height: max(22px, calc(26 * var(--k))); padding: 0; border: 1px solid rgba(255, 255, 255, .18);',
    '  border-radius: 7px; background: rgba(255, 255, 255, .06); color: #fff; font-size: 13px; line-height: 1;',
    '  cursor: pointer; }',
    '.adj button:hover { border-color: var(--ta); }',
    '#screen { display: flex; flex-direction: column; align-items: center; min-height: 0; overflow-x: hidden;',
    '  overflow-y: auto; padding: calc(14 * var(--k)) 18px var(--pb); }',
    '#screen > * { margin-block: auto; }',
    '.intro { display: flex; flex-direction: column; align-items: center; gap: calc(16 * var(--k)); width: 100%;',
    '  max-width: max(1000px, calc(1500 * var(--k))); text-align: center; }',
    '.intro h2 { font: 700 clamp(40px, calc(86 * var(--k)), 86px)/1.15 var(--serif); color: #fff;',
    '  overflow-wrap: anywhere;',
    '  text-shadow: 0 4px 18px rgba(0, 0, 0, .55); }',
    '.intro .aud { font-size: max(18px, calc(30 * var(--k))); color: var(--mist); }',
    '.btn.big { min-height: max(46px, calc(64 * var(--k))); padding: calc(8 * var(--k)) calc(34 * var(--k));',
    '  font-size: max(18px, calc(24 * var(--k))); }',
    '.pop { animation: pop .55s cubic-bezier(.2, 1.6, .4, 1) both; }',
    '@keyframes pop { from { opacity: 0; transform: scale(.4) rotate(-6deg); } }',
    '.brow { display: flex; flex-wrap: wrap; justify-content: center; gap: 10px; }',
    '.bigx { position: fixed; inset: 0; z-index: 44; display: flex; align-items: center; justify-content: center;',
    '  pointer-events: none; }',
    '.bigx span { font-weight: 900; font-size: min(48vh, 48vw); line-height: 1; color: #ff3b4f;',
    '  text-shadow: 0 0 40px rgba(255, 59, 79, .8), 0 12px 0 #7a0d18; animation: bigx .9s ease-out both; }',
    '@keyframes bigx { 0% { opacity: 0; transform: scale(2.2); } 20% { opacity: 1; transform: scale(1); }',
    '  75% { opacity: 1; transform: scale(1); } 100% { opacity: 0; transform: scale(.9); } }',
    '.dial { --p: 1; position: relative; display: grid; place-items: center; width: clamp(110px, 13vw, 170px);',
    '  aspect-ratio: 1; border-radius: 50%;',
    '  background: conic-gradient(var(--ta) calc(var(--p) * 360deg), rgba(255, 255, 255, .12) 0); }',
    '.dial span { display: grid; place-items: center; width: 82%; aspect-ratio: 1; border-radius: 50%;',
    '  background: var(--tb); color: #fff; font-weight: 800; font-size: clamp(34px, 4.6vw, 62px); }',
    '.dial.low span { color: #ff6b7a; }',
    '.win { display: flex; flex-direction: column; align-items: center; gap: calc(14 * var(--k)); width: 100%;',
    '  text-align: center; }',
    '.win .trophy { font-size: max(40px, calc(64 * var(--k))); line-height: 1.1; }',
    '.win h2 { font: 700 clamp(38px, calc(84 * var(--k)), 84px)/1.15 var(--serif); color: var(--ta);',
    '  overflow-wrap: anywhere;',
    '  text-shadow: 0 4px 18px rgba(0, 0, 0, .55); }',
    '.rank { display: flex; flex-direction: column; gap: calc(10 * var(--k)); width: 100%;',
    '  max-width: max(560px, calc(960 * var(--k))); margin: 0; padding: 0; list-style: none; }',
    '.rank li { display: flex; justify-content: space-between; align-items: center; gap: 14px;',
    '  padding: calc(8 * var(--k)) calc(28 * var(--k)); border-radius: 999px; background: rgba(3, 9, 26, .5);',
    '  font-weight: 700; font-size: max(22px, calc(38 * var(--k))); line-height: 1.3; }',
    '.rank li span:first-child { min-width: 0; overflow-wrap: anywhere; text-align: start; }',
    '.rank li:first-child { background: var(--ta); color: #111; font-size: max(28px, calc(46 * var(--k))); }',
    '#confetti { position: fixed; inset: 0; z-index: 45; width: 100%; height: 100%; pointer-events: none; }',
    '.keys { display: grid; grid-template-columns: auto 1fr; gap: 8px 14px; align-items: center; margin: 14px 0;',
    '  color: var(--mist); }',
    '.keys kbd { justify-self: start; min-width: 34px; padding: 2px 8px; border: 1px solid rgba(255, 255, 255, .2);',
    '  border-radius: 8px; background: rgba(255, 255, 255, .08); color: #fff; font: 700 14px/1.6 var(--font);',
    '  text-align: center; }',
    '.panel { padding: 14px 16px; border: 1px solid rgba(255, 255, 255, .1); border-radius: 20px;',
    '  background: rgba(3, 9, 26, .45); }',
    '.tip { font-size: 14px; color: var(--mist); }',
    '#sureDlg .dlg { max-width: 440px; }',
    // A button's words (.ibt) give way to its icon where the bar is short of
    // room; its accessible name stays.
    // A narrow window shows the board in one column: its cards have the
    // window's width to themselves.
    '@media (max-width: 760px) {',
    '  :root { --k: min(calc(100vh / 1080), calc(100vw / 960)); }',
    '  .ib .ibt { display: none; }',
    '}',
    // On a wide window the teams share one row and long names give way.
    '@media (min-width: 761px) {',
    '  :root { --pb: calc(14 * var(--k)); }',
    '  #teams { flex-wrap: nowrap; }',
    '  .chip { flex: 0 1 auto; }',
    '  .chip .tn { min-width: 0; max-width: none; }',
    '  #helpDlg .dlg { max-width: 880px; }',
    '  .keys { grid-template-columns: auto 1fr auto 1fr; }',
    '}',
    '@media (max-width: 600px) {',
    '  .pbar { padding: 8px 10px; gap: 5px; }',
    '  .pbar h1 { font-size: 16px; }',
    '  .ib { min-width: 38px; height: 38px; padding: 0 8px; font-size: 15px; line-height: 36px; }',
    '  .intro h2 { font-size: 40px; }',
    '  .chip { padding: 6px 8px 6px 10px; }',
    '  .chip .tn { max-width: 120px; }',
    '}',
    '@media (max-width: 420px) {',
    '  .pbar { padding: 6px 8px; gap: 4px; }',
    '  .ib { min-width: 34px; height: 34px; padding: 0 6px; border-radius: 11px; line-height: 32px; }',
    '  .hosttag { padding: 3px 8px; font-size: 13px; }',
    '}'
  ].join('\n');

  var soundOn = true;
  var audio = null;

  function $(id) {
    return document.getElementById(id);
  }

  function ignore() {}

  // A house drawn in lines: a glyph would read as a letter in a Hebrew bar.
  var HOME_ICON = '<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path d="M3 11.5 12 4l9 7.5' +
    'M5.5 9.5V20h5v-6h3v6h5V9.5" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round"' +
    ' stroke-linejoin="round"/></svg>';

  function iconButton(id, face, tip, name) {
    return '<button id="' + id + '" class="ib" type="button" title="' + tip + '" aria-label="' + name + '">' +
      face + '</button>';
  }

  function frameHTML(o, theme) {
    return '<header class="pbar">' + Common.art(theme, 32) + '<h1>' + Common.esc(o.title) + '</h1>' +
      iconButton('homeBtn', HOME_ICON, 'להתחלה', 'חזרה להתחלה') + (o.extraButtons || '') +
      iconButton('soundBtn', '🔊', 'צלילים (M)', 'צלילים') +
      iconButton('fullBtn', '⛶', 'מסך מלא (F)', 'מסך מלא') +
      iconButton('helpBtn', '?', 'עזרה', 'עזרה ומקשים') +
      '</header><div id="teams" aria-live="polite"></div><main id="screen" aria-live="polite"></main>';
  }

  function dialogsHTML(o) {
    return '<canvas id="confetti" aria-hidden="true" hidden></canvas>' +
      '<div id="helpDlg" class="overlay" hidden><div class="dlg" role="dialog" aria-modal="true"' +
      ' aria-labelledby="helpT"><button class="x" type="button" data-close="helpDlg" aria-label="סגירה">×</button>' +
      '<h2 id="helpT">' + Common.esc(o.helpTitle || 'איך משחקים') + '</h2>' + (o.help || '') +
      '<div class="foot"><button id="resetBtn" class="btn btn--bad" type="button">↺ להתחיל משחק חדש</button>' +
      '</div></div></div>' +
      '<div id="sureDlg" class="overlay" hidden><div class="dlg" role="alertdialog" aria-modal="true"' +
      ' aria-labelledby="sureT" aria-describedby="sureP"><button class="x" type="button" data-close="sureDlg"' +
      ' aria-label="סגירה">×</button><h2 id="sureT"></h2><p id="sureP"></p><div class="foot">' +
      '<button id="sureYes" class="btn btn--gold" type="button">כן</button>' +
      '<button class="btn" type="button" data-close="sureDlg">ביטול</button></div></div></div>';
  }

  function openOverlay() {
    var list = document.querySelectorAll('.overlay');
    for (var i = 0; i < list.length; i++) if (!list[i].hidden) return list[i];
    return null;
  }

  function typing(el) {
    if (!el || !el.tagName) return false;
    var tag = el.tagName.toLowerCase();
    return tag === 'input' || tag === 'select' || tag === 'textarea' || el.isContentEditable === true;
  }

  function isControl(el) {
    if (!el || !el.tagName || el === document.body) return false;
    return /^(button|a|input|select|textarea|summary)$/i.test(el.tagName) || el.hasAttribute('tabindex') ||
      el.getAttribute('role') === 'button';
  }

  function flipSound() {
    soundOn = !soundOn;
    var b = $('soundBtn');
    b.textContent = soundOn ? '🔊' : '🔇';
    b.setAttribute('aria-pressed', soundOn ? 'true' : 'false');
  }

  function quietGet(path) {
    try {
      fetch(path, { cache: 'no-store' }).catch(ignore);
    } catch (e) {
      // no request facility: nothing to do
    }
  }

  function frame(o) {
    o = o || {};
    var theme = Object.prototype.hasOwnProperty.call(Common.THEMES, o.theme) ? o.theme : FALLBACK_THEME;
    var t = Common.THEMES[theme];
    var style = document.createElement('style');
    style.textContent = CSS;
    document.head.appendChild(style);
    var root = document.documentElement.style;
    root.setProperty('--ta', t.a);
    root.setProperty('--tb', t.b);
    root.setProperty('--tc', t.c);
    document.title = Common.str(o.title) + ' | Zelvane';

    $('app').innerHTML = frameHTML(o, theme);
    var holder = document.createElement('div');
    holder.innerHTML = dialogsHTML(o);
    while (holder.firstChild) document.body.appendChild(holder.firstChild);
    $('soundBtn').setAttribute('aria-pressed', soundOn ? 'true' : 'false');
    $('soundBtn').textContent = soundOn ? '🔊' : '🔇';

    var loc = window.location;
    var inApp = loc.protocol === 'http:' && loc.hostname.indexOf('127.0.0.1') === 0;
    if (inApp) {
      setInterval(function () {
        quietGet('/alive');
      }, HEARTBEAT_MS);
    }
    var sig = document.querySelector('.sig a');
    if (sig && inApp) {
      sig.addEventListener('click', function (e) {
        e.preventDefault();
        quietGet('/gosite');
      });
    }

    $('soundBtn').addEventListener('click', flipSound);
    $('fullBtn').addEventListener('click', full);
    $('helpBtn').addEventListener('click', function () {
      $('helpDlg').hidden = false;
    });

    document.addEventListener('click', function (e) {
      var el = e.target;
      var closer = el && el.closest ? el.closest('[data-close]') : null;
      if (closer) {
        var what = $(closer.getAttribute('data-close'));
        if (what) what.hidden = true;
        return;
      }
      if (el && el.classList && el.classList.contains('overlay')) el.hidden = true;
    });

    document.addEventListener('keydown', function (e) {
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      var open = openOverlay();
      if (e.key === 'Escape') {
        if (open) open.hidden = true;
        return;
      }
      if (open || typing(document.activeElement)) return;
      var key = String(e.key || '').toLowerCase();
      // Enter and Space press the control that has the focus, never a shortcut.
      if ((key === 'enter' || key === ' ') && isControl(document.activeElement)) return;
      if (key === 'f' || key === 'כ') {
        full();
      } else if (key === 'm' || key === 'צ') {
        $('soundBtn').click();
      } else if (typeof o.onKey === 'function') {
        o.onKey(key, e);
      }
    });

    return { inApp: inApp };
  }

  function sure(title, text, run) {
    $('sureT').textContent = Common.str(title);
    $('sureP').textContent = Common.str(text);
    $('sureYes').onclick = function () {
      $('sureDlg').hidden = true;
      run();
    };
    $('sureDlg').hidden = false;
    $('sureYes').focus();
  }

  function board(teams, active, onAdjust) {
    var box = $('teams');
    box.innerHTML = teams.map(function (team, i) {
      var name = Common.esc(team.name);
      var score = Common.esc(team.score);
      return '<div class="chip' + (i === active ? ' on' : '') + '"><span class="tn">' + name + '</span>' +
        '<span id="sc' + i + '" class="sc" data-i="' + i + '" role="button" tabindex="0" aria-label="' + score +
        ' נקודות לקבוצה: ' + name + ', לשינוי ביד">' + score + '</span><span class="adj">' +
        '<button type="button" data-team="' + i + '" data-step="1" aria-label="+ נקודה לקבוצה: ' + name + '">+</button>' +
        '<button type="button" data-team="' + i + '" data-step="-1" aria-label="' + MINUS + ' נקודה מהקבוצה: ' + name +
        '">' + MINUS + '</button></span></div>';
    }).join('');
    box.onclick = function (e) {
      var b = e.target.closest ? e.target.closest('button[data-team]') : null;
      if (!b || typeof onAdjust !== 'function') return;
      onAdjust(Number(b.getAttribute('data-team')), Number(b.getAttribute('data-step')));
    };
  }

  function bump(i) {
    var el = $('sc' + i);
    if (!el) return;
    el.classList.remove('bump');
    void el.offsetWidth; // lay out now, so the class added back starts the animation over
    el.classList.add('bump');
  }

  function ranking(teams) {
    return teams.map(function (t, i) {
      return { name: t.name, score: t.score, i: i };
    }).sort(function (x, y) {
      return y.score - x.score || x.i - y.i;
    });
  }

  function winScreen(teams, title) {
    var list = ranking(teams);
    var tie = list.length >= 2 && list[0].score === list[1].score;
    confetti();
    sWin();
    var heading = title ? title : tie ? 'תיקו!' : 'הקבוצה המנצחת: ' + list[0].name;
    return '<div class="win pop"><div class="trophy" aria-hidden="true">🏆</div><h2>' + Common.esc(heading) +
      '</h2><ol class="rank">' + list.map(function (t, place) {
        return '<li><span>' + (place + 1) + '. ' + Common.esc(t.name) + '</span><span>' + Common.esc(t.score) +
          '</span></li>';
      }).join('') + '</ol></div>';
  }

  function audioOut() {
    if (!audio) {
      var Ctx = window.AudioContext || window.webkitAudioContext;
      audio = new Ctx();
    }
    if (audio.state === 'suspended' && audio.resume) audio.resume().catch(ignore);
    return audio;
  }

  function tone(f, d, type, v, w) {
    if (!soundOn) return;
    try {
      var ctx = audioOut();
      var t0 = ctx.currentTime + (w || 0);
      var osc = ctx.createOscillator();
      var gain = ctx.createGain();
      osc.type = type || 'sine';
      osc.frequency.setValueAtTime(f, t0);
      gain.gain.setValueAtTime(0.0001, t0);
      gain.gain.exponentialRampToValueAtTime(v || 0.2, t0 + 0.02);
      gain.gain.exponentialRampToValueAtTime(0.0001, t0 + d);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.start(t0);
      osc.stop(t0 + d + 0.05);
    } catch (e) {
      // no audio: the game goes on silently
    }
  }

  function sDing() {
    tone(880, 0.18, 'triangle', 0.22, 0);
    tone(1320, 0.35, 'triangle', 0.2, 0.1);
  }

  function sPop() {
    tone(660, 0.12, 'triangle', 0.2, 0);
    tone(990, 0.2, 'triangle', 0.18, 0.09);
  }

  function sWrong() {
    tone(170, 0.5, 'square', 0.14, 0);
    tone(140, 0.6, 'square', 0.12, 0.12);
  }

  function sWin() {
    [523, 659, 784, 1047, 1319].forEach(function (f, k) {
      tone(f, 0.25, 'triangle', 0.22, 0.1 * k);
    });
  }

  function sTick() {
    tone(1200, 0.05, 'square', 0.05, 0);
  }

  function sBuzz() {
    tone(110, 0.9, 'sawtooth', 0.16, 0);
  }

  function sSpin() {
    for (var k = 0; k <= 13; k++) tone(500 + 40 * k, 0.05, 'triangle', 0.08, 0.09 * k);
  }

  function bigX(n) {
    var count = n || 1;
    var layer = document.createElement('div');
    layer.className = 'bigx';
    layer.setAttribute('aria-hidden', 'true');
    var marks = '';
    for (var i = 0; i < count; i++) marks += '<span>✕</span>';
    layer.innerHTML = marks;
    document.body.appendChild(layer);
    sWrong();
    setTimeout(function () {
      layer.remove();
    }, BIG_X_MS);
  }

  // All bursts share the canvas and one frame loop: each frame clears once
  // and draws the pieces of every burst still running, so a second burst
  // neither flickers against the first nor vanishes when the first ends.
  var bursts = [];

  function drawConfetti(canvas, ctx, now) {
    bursts = bursts.filter(function (b) {
      return now - b.start < CONFETTI_MS;
    });
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (!bursts.length) {
      canvas.hidden = true;
      return false;
    }
    // One path a colour, filled once: a few fills a frame, not one a piece.
    var paths = CONFETTI_COLOURS.map(function () {
      return new Path2D();
    });
    for (var b = 0; b < bursts.length; b++) {
      var pieces = bursts[b].pieces;
      for (var i = 0; i < pieces.length; i++) {
        var p = pieces[i];
        p.x += p.vx;
        p.y += p.vy;
        p.a += 0.1;
        var cx = Math.cos(p.a) * p.r / 2;
        var sx = Math.sin(p.a) * p.r / 2;
        var path = paths[p.c];
        // The corners of a piece r long and r/2 wide, turned by its angle.
        path.moveTo(p.x - cx + sx / 2, p.y - sx - cx / 2);
        path.lineTo(p.x + cx + sx / 2, p.y + sx - cx / 2);
        path.lineTo(p.x + cx - sx / 2, p.y + sx + cx / 2);
        path.lineTo(p.x - cx - sx / 2, p.y - sx + cx / 2);
        path.closePath();
      }
    }
    ctx.setTransform(CONFETTI_SCALE, 0, 0, CONFETTI_SCALE, 0, 0);
    for (var c = 0; c < paths.length; c++) {
      ctx.fillStyle = CONFETTI_COLOURS[c];
      ctx.fill(paths[c]);
    }
    return true;
  }

  function confetti() {
    var canvas = $('confetti');
    var ctx = canvas && canvas.getContext ? canvas.getContext('2d') : null;
    if (!ctx) return;
    var W = window.innerWidth;
    var H = window.innerHeight;
    canvas.hidden = false;
    var w = Math.ceil(W * CONFETTI_SCALE);
    var h = Math.ceil(H * CONFETTI_SCALE);
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
    var pieces = [];
    for (var k = 0; k < CONFETTI_PIECES; k++) {
      pieces.push({
        c: k % CONFETTI_COLOURS.length,
        x: Math.random() * W,
        y: -20 - Math.random() * H / 2,
        r: 4 + Math.random() * 6,
        vy: 2 + Math.random() * 4,
        vx: -2 + Math.random() * 4,
        a: Math.random() * 6
      });
    }
    var running = bursts.length > 0;
    bursts.push({ start: performance.now(), pieces: pieces });
    if (running) return;
    requestAnimationFrame(function step(now) {
      if (drawConfetti(canvas, ctx, Math.max(now, performance.now()))) requestAnimationFrame(step);
    });
  }

  function Timer(sec, onTick, onEnd) {
    var left = sec;
    var handle = null;
    function stop() {
      if (handle !== null) clearInterval(handle);
      handle = null;
    }
    this.left = function () {
      return left;
    };
    this.running = function () {
      return handle !== null;
    };
    this.stop = stop;
    this.start = function () {
      if (handle !== null) return;
      onTick(left, sec);
      handle = setInterval(function () {
        left -= 1;
        onTick(left, sec);
        if (left <= 0) {
          stop();
          onEnd();
        }
      }, TIMER_STEP_MS);
    };
  }

  function timerHTML(left, total) {
    var p = total ? left / total : 0;
    return '<div class="dial' + (left <= TIMER_LOW ? ' low' : '') + '" style="--p:' + p.toFixed(3) + '"><span>' +
      Common.esc(left) + '</span></div>';
  }

  function store(key) {
    return {
      get: function () {
        try {
          var text = window.localStorage.getItem(key);
          return text === null ? null : JSON.parse(text);
        } catch (e) {
          return null;
        }
      },
      set: function (value) {
        try {
          window.localStorage.setItem(key, JSON.stringify(value));
        } catch (e) {
          // storage full or turned off: the game goes on without it
        }
      },
      clear: function () {
        try {
          window.localStorage.removeItem(key);
        } catch (e) {
          // as above
        }
      }
    };
  }

  function full() {
    try {
      if (!document.fullscreenElement) {
        var p = document.documentElement.requestFullscreen && document.documentElement.requestFullscreen();
        if (p && p.catch) p.catch(ignore);
      } else if (document.exitFullscreen) {
        var q = document.exitFullscreen();
        if (q && q.catch) q.catch(ignore);
      }
    } catch (e) {
      // refused: the window keeps its size
    }
  }

  return {
    CSS: CSS,
    frame: frame,
    sure: sure,
    board: board,
    bump: bump,
    ranking: ranking,
    winScreen: winScreen,
    tone: tone,
    sDing: sDing,
    sPop: sPop,
    sWrong: sWrong,
    sWin: sWin,
    sTick: sTick,
    sBuzz: sBuzz,
    sSpin: sSpin,
    bigX: bigX,
    confetti: confetti,
    Timer: Timer,
    timerHTML: timerHTML,
    store: store,
    full: full
  };
})();
