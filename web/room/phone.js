var Phone = (function () {
  'use strict';

  // The device's own name in the room: 128 random bits, made once and kept,
  // so that a phone that slept or reloaded comes back as the same player.
  var DEVICE_KEY = 'pelorin.room.device';
  var DEVICE_BYTES = 16;
  // The room's code and the player's name and team, kept for coming back.
  // A code older than this belongs to a room long closed: trying it would
  // only cost a wrong-code wait.
  var ROOM_KEY = 'pelorin.room.code';
  var ROOM_KEEP_MS = 6 * 60 * 60 * 1000;
  var PLAYER_KEY = 'pelorin.room.player';
  // The link's code the room refused, for this tab: a reload does not try
  // it again, which would only make the wait longer.
  var REFUSED_KEY = 'pelorin.room.refused';
  var NAME_MAX = 24;
  var CODE_MAX = 12;
  var SECOND_MS = 1000;
  // A room whose board has not sent its first view yet offers no teams:
  // the phone asks again this often until it does.
  var TEAMS_AGAIN_MS = 2000;
  var NOT_READY = 'המשחק עוד לא מוכן על הלוח. עוד רגע…';
  var LIVE_PATH = '/live';
  // Characters a name loses before it is counted (control and direction
  // marks), as the program removes them too.
  var NAME_STRIP = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

  var REFUSED = {
    code: 'הקוד לא נכון. בדקו את הקוד שעל הלוח.',
    gone: 'החדר הזה כבר לא פתוח. כתבו את הקוד שעל הלוח עכשיו.',
    wait: 'היו יותר מדי ניסיונות.',
    full: 'החדר מלא, ואין בו מקום לשחקנים נוספים.',
    name: 'השם חסר או ארוך מדי (עד ' + NAME_MAX + ' תווים).',
    team: 'הקבוצה הזאת לא נמצאת במשחק. בחרו קבוצה אחרת.'
  };

  var S = {
    device: '',
    code: '',
    me: null,
    teams: [],
    title: '',
    pick: -1,
    view: null,
    buzz: { state: 'idle', winner: null, you: null },
    pressed: false,
    online: false,
    closed: false,
    pending: null,
    waitUntil: 0,
    waitWhy: ''
  };
  var link = null;
  var waitTimer = null;
  var teamsTimer = null;

  function $(id) {
    return document.getElementById(id);
  }

  // ---- storage (may be turned off: then the page works without it) -----

  function load(key) {
    try {
      var t = window.localStorage.getItem(key);
      return t === null ? null : JSON.parse(t);
    } catch (e) {
      return null;
    }
  }

  function save(key, value) {
    try {
      if (value === null) window.localStorage.removeItem(key);
      else window.localStorage.setItem(key, JSON.stringify(value));
    } catch (e) {
      // storage full or turned off
    }
  }

  function base64url(bytes) {
    var bin = '';
    for (var i = 0; i < bytes.length; i++) bin += String.fromCharCode(bytes[i]);
    return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function deviceId() {
    var id = load(DEVICE_KEY);
    if (typeof id === 'string' && /^[A-Za-z0-9_-]{22,64}$/.test(id)) return id;
    var bytes = new Uint8Array(DEVICE_BYTES);
    window.crypto.getRandomValues(bytes);
    id = base64url(bytes);
    save(DEVICE_KEY, id);
    return id;
  }

  function digits(v) {
    return String(v || '').replace(/\D/g, '').slice(0, CODE_MAX);
  }

  function storedCode() {
    var r = load(ROOM_KEY);
    if (!r || typeof r.code !== 'string' || !(Date.now() - Number(r.at) < ROOM_KEEP_MS)) return '';
    return digits(r.code);
  }

  function keepCode() {
    save(ROOM_KEY, { code: S.code, at: Date.now() });
  }

  // ---- screens ---------------------------------------------------------

  var SCREENS = ['joinCode', 'joinTeam', 'play', 'closed'];
  var shown = '';

  function show(id) {
    SCREENS.forEach(function (s) {
      $(s).hidden = s !== id;
    });
    if (shown !== id) window.scrollTo(0, 0);
    shown = id;
  }

  function setBusy(button, busyText, busy) {
    if (!button.getAttribute('data-text')) button.setAttribute('data-text', button.textContent);
    button.disabled = busy;
    button.textContent = busy ? busyText : button.getAttribute('data-text');
  }

  // "in N seconds" in words, for a wait of `ms`.
  function inTime(ms) {
    var s = Math.max(1, Math.ceil(ms / SECOND_MS));
    if (s === 1) return 'בעוד שנייה';
    if (s < 120) return 'בעוד ' + s + ' שניות';
    var m = Math.ceil(s / 60);
    return 'בעוד ' + m + ' דקות';
  }

  // The code screen's refusal, with the wait counted down while it lasts.
  function drawWait() {
    var left = S.waitUntil - Date.now();
    var msg = REFUSED[S.waitWhy] || '';
    if (left > 0) {
      $('codeMsg').textContent = msg + ' אפשר לנסות שוב ' + inTime(left) + '.';
      $('codeBtn').disabled = true;
      return;
    }
    clearInterval(waitTimer);
    waitTimer = null;
    $('codeMsg').textContent = msg;
    setBusy($('codeBtn'), '', false);
  }

  function refuseCode(why, wait) {
    S.pending = null;
    S.waitWhy = why;
    S.waitUntil = Date.now() + Math.max(0, Number(wait) || 0);
    if (why !== 'wait') {
      save(ROOM_KEY, null);
      try {
        window.sessionStorage.setItem(REFUSED_KEY, S.code);
      } catch (e) {
        // storage turned off: a reload tries the link's code again
      }
    }
    show('joinCode');
    setBusy($('codeBtn'), '', false);
    clearInterval(waitTimer);
    waitTimer = setInterval(drawWait, SECOND_MS / 4);
    drawWait();
  }

  // ---- joining ---------------------------------------------------------

  function sendJoin(extra) {
    var msg = { t: 'join', code: S.code, device: S.device };
    if (extra) {
      msg.team = extra.team;
      msg.name = extra.name;
    }
    S.pending = msg;
    if (link.isOpen()) link.send(msg);
    else link.start();
  }

  function submitCode(e) {
    if (e) e.preventDefault();
    var code = digits($('code').value);
    $('code').value = code;
    if (!code) {
      $('codeMsg').textContent = 'כתבו את קוד החדר.';
      return;
    }
    if (S.waitUntil > Date.now()) return;
    $('codeMsg').textContent = '';
    S.code = code;
    setBusy($('codeBtn'), 'בודקים…', true);
    sendJoin(null);
  }

  function cleanName(v) {
    return String(v || '').replace(NAME_STRIP, '').trim();
  }

  function submitTeam(e) {
    if (e) e.preventDefault();
    var name = cleanName($('name').value);
    var why = '';
    if (S.pick < 0 || S.pick >= S.teams.length) why = 'בחרו קבוצה.';
    else if (!name) why = 'כתבו את השם שלכם.';
    else if (Array.from(name).length > NAME_MAX) why = 'השם ארוך מדי: עד ' + NAME_MAX + ' תווים.';
    $('teamMsg').textContent = why;
    if (why) return;
    setBusy($('joinBtn'), 'מצטרפים…', true);
    sendJoin({ team: S.pick, name: name });
  }

  function drawTeams() {
    var box = $('teamList');
    box.textContent = '';
    S.teams.forEach(function (t, i) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'team';
      b.setAttribute('role', 'radio');
      b.setAttribute('data-team', String(i));
      var p = PhoneView.paint(t.color, i);
      b.style.setProperty('--c', p.colour);
      b.style.setProperty('--k', p.ink);
      var name = document.createElement('span');
      name.className = 'tn';
      name.textContent = t.name;
      var tick = document.createElement('span');
      tick.className = 'tick';
      tick.setAttribute('aria-hidden', 'true');
      b.appendChild(name);
      b.appendChild(tick);
      box.appendChild(b);
    });
    markPick();
  }

  // The team buttons are one radio group: one stop for Tab, the arrows
  // move the choice.
  function markPick() {
    var all = $('teamList').querySelectorAll('[data-team]');
    for (var i = 0; i < all.length; i++) {
      var on = Number(all[i].getAttribute('data-team')) === S.pick;
      all[i].setAttribute('aria-checked', on ? 'true' : 'false');
      all[i].tabIndex = on || (S.pick < 0 && i === 0) ? 0 : -1;
    }
  }

  function pickTeam(e) {
    var b = e.target.closest ? e.target.closest('[data-team]') : null;
    if (!b) return;
    S.pick = Number(b.getAttribute('data-team'));
    markPick();
    $('teamMsg').textContent = '';
  }

  var ARROW_STEPS = { ArrowDown: 1, ArrowRight: -1, ArrowUp: -1, ArrowLeft: 1 };

  function arrowTeam(e) {
    var step = ARROW_STEPS[e.key];
    var count = S.teams.length;
    if (!step || !count) return;
    e.preventDefault();
    S.pick = ((S.pick < 0 ? 0 : S.pick + step) % count + count) % count;
    markPick();
    var b = $('teamList').querySelector('[data-team="' + S.pick + '"]');
    if (b) b.focus();
    $('teamMsg').textContent = '';
  }

  function cleanTeams(list) {
    return (Array.isArray(list) ? list : []).map(function (t) {
      t = t && typeof t === 'object' ? t : {};
      return { name: typeof t.name === 'string' ? t.name : '', color: typeof t.color === 'string' ? t.color : '' };
    });
  }

  // ---- the game --------------------------------------------------------

  function drawBuzz() {
    if (!S.me) return;
    var teams = S.view && Array.isArray(S.view.teams) && S.view.teams.length ? S.view.teams : S.teams;
    PhoneView.drawBuzz(PhoneView.buzzLook(S.buzz, S.pressed, S.online, Number(S.me.team), teams, S.view));
  }

  function drawGame() {
    if (!S.me) return;
    PhoneView.draw(S.view, S.me, S.teams);
    drawBuzz();
  }

  function buzz(e) {
    if (e && e.type === 'pointerdown' && e.button !== 0) return;
    if (!S.me || S.buzz.state === 'idle' || S.buzz.you !== null || S.pressed) return;
    if (!link.send({ t: 'buzz' })) return;
    S.pressed = true;
    drawBuzz();
  }

  // A buzzers message tells this phone its own place in `you` once it has
  // one; one that says nothing of it (no `you` member) keeps what the phone
  // learned from its `buzzed` while the buzz lasts. A press not yet counted
  // may be made again: the program counts a device once an arming.
  function setBuzzers(m) {
    var state = m.state === 'armed' || m.state === 'won' ? m.state : 'idle';
    var winner = m.winner && typeof m.winner === 'object' ? m.winner : null;
    var you = null;
    if (typeof m.you === 'number' && m.you >= 0) you = m.you;
    else if (m.you === undefined && state === 'won') you = S.buzz.you;
    var wasFirst = S.buzz.you === 0;
    S.buzz = { state: state, winner: winner, you: you };
    S.pressed = false;
    if (you === 0 && !wasFirst) PhoneView.vibrateWon();
    drawBuzz();
  }

  function buzzed(order) {
    var n = Number(order);
    if (!(n >= 0)) return;
    var wasFirst = S.buzz.you === 0;
    S.buzz.you = Math.floor(n);
    S.pressed = false;
    if (S.buzz.you === 0 && !wasFirst) PhoneView.vibrateWon();
    drawBuzz();
  }

  function joined(player) {
    var p = player && typeof player === 'object' ? player : {};
    S.me = { name: typeof p.name === 'string' ? p.name : '', team: Number(p.team) || 0 };
    S.pending = { t: 'join', code: S.code, device: S.device };
    keepCode();
    save(PLAYER_KEY, S.me);
    setBusy($('joinBtn'), '', false);
    setBusy($('codeBtn'), '', false);
    show('play');
    drawGame();
  }

  function offerTeams(m) {
    S.teams = cleanTeams(m.teams);
    S.title = typeof m.title === 'string' ? m.title : '';
    S.pending = { t: 'join', code: S.code, device: S.device };
    keepCode();
    // A player the room forgot keeps its team; a name is offered again even
    // from another game, a team never.
    if (S.pick < 0 && S.me && S.me.team < S.teams.length) S.pick = S.me.team;
    var last = S.me || load(PLAYER_KEY);
    if (!$('name').value && last && typeof last.name === 'string') $('name').value = last.name;
    S.me = null;
    $('gameTitle').textContent = S.title || 'מצטרפים למשחק';
    if (S.title) document.title = S.title + ' | Zelvane';
    drawTeams();
    setBusy($('codeBtn'), '', false);
    setBusy($('joinBtn'), '', false);
    show('joinTeam');
    clearTimeout(teamsTimer);
    if (!S.teams.length) {
      $('teamMsg').textContent = NOT_READY;
      teamsTimer = setTimeout(function () {
        if (shown === 'joinTeam' && !S.teams.length && !S.closed) link.send(S.pending);
      }, TEAMS_AGAIN_MS);
    } else if ($('teamMsg').textContent === NOT_READY) {
      $('teamMsg').textContent = '';
    }
  }

  function refused(m) {
    var why = typeof m.why === 'string' ? m.why : '';
    if (why === 'code' || why === 'wait') {
      refuseCode(why === 'code' && S.me ? 'gone' : why, m.wait);
      return;
    }
    if (shown === 'joinTeam') {
      $('teamMsg').textContent = REFUSED[why] || REFUSED.name;
      setBusy($('joinBtn'), '', false);
    } else {
      S.pending = null;
      show('joinCode');
      $('codeMsg').textContent = REFUSED[why] || REFUSED.code;
      setBusy($('codeBtn'), '', false);
    }
  }

  function closed() {
    S.closed = true;
    S.pending = null;
    link.stop();
    save(ROOM_KEY, null);
    PhoneView.stopClock();
    $('net').hidden = true;
    show('closed');
  }

  function message(m) {
    if (S.closed) return;
    switch (m.t) {
      case 'teams':
        offerTeams(m);
        break;
      case 'joined':
        joined(m.player);
        break;
      case 'refused':
        refused(m);
        break;
      case 'view':
        S.view = m.view && typeof m.view === 'object' ? m.view : null;
        drawGame();
        break;
      case 'buzzers':
        setBuzzers(m);
        break;
      case 'buzzed':
        buzzed(m.order);
        break;
      case 'closed':
        closed();
        break;
      default:
        break;
    }
  }

  function opened() {
    S.online = true;
    $('net').hidden = true;
    if (S.pending) link.send(S.pending);
    drawBuzz();
  }

  function down() {
    S.online = false;
    if (S.closed) return;
    if (S.me) {
      $('net').textContent = 'החיבור נקטע. מתחברים שוב…';
      $('net').hidden = false;
    } else {
      setBusy($('codeBtn'), '', false);
      setBusy($('joinBtn'), '', false);
      if (S.pending) {
        var msg = 'אין חיבור לחדר. בודקים שוב…';
        $(shown === 'joinTeam' ? 'teamMsg' : 'codeMsg').textContent = msg;
      }
    }
    drawBuzz();
  }

  function start() {
    S.device = deviceId();
    var fromLink = digits(new URLSearchParams(window.location.search).get('c'));
    var known = storedCode();
    S.code = fromLink || known;
    link = Link.live('ws://' + window.location.host + LIVE_PATH, { open: opened, message: message, down: down });

    $('codeForm').addEventListener('submit', submitCode);
    $('code').addEventListener('input', function () {
      var d = digits($('code').value);
      if (d !== $('code').value) $('code').value = d;
    });
    $('teamForm').addEventListener('submit', submitTeam);
    $('teamList').addEventListener('click', pickTeam);
    $('teamList').addEventListener('keydown', arrowTeam);
    $('name').setAttribute('maxlength', String(NAME_MAX));
    $('buzz').addEventListener('pointerdown', buzz);
    $('buzz').addEventListener('click', buzz);
    var wake = function () {
      if (document.visibilityState !== 'hidden') link.wake();
    };
    document.addEventListener('visibilitychange', wake);
    window.addEventListener('online', wake);
    window.addEventListener('pageshow', wake);

    show('joinCode');
    $('code').value = S.code;
    var refusedCode = null;
    try {
      refusedCode = window.sessionStorage.getItem(REFUSED_KEY);
    } catch (e) {
      refusedCode = null;
    }
    if (S.code && S.code !== refusedCode) submitCode(null);
  }

  return { start: start };
})();
Phone.start();
