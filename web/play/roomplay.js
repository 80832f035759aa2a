var RoomPlay = (function () {
  'use strict';

  // The room in the game's windows: its buttons and keys, the buzzers as
  // steps of the game, the countdown, and what the board sends the program
  // after every change. `g` is the game as the flow lends it:
  //   D, R, KEY, HOST; state() (S); mult() (the round's multiplier);
  //   act(change) (a step that undo takes back); note(change) (a change
  //   kept without a step); follow(key) (storage changed under the game);
  //   write(record) (the remote's record, written here and followed).
  var ROOM = null;
  var g = null;
  var board = false; // this window is the board: it polls and sends
  var remote = false;
  var sentBuzz = null;
  var queued = false;
  // The program takes state bodies up to 1 MiB; a record past this many
  // characters goes to the remote with the older half of its history left
  // out, as often as it takes.
  var MAX_RECORD_CHARS = 700000;

  function $(id) {
    return document.getElementById(id);
  }

  function inRoom() {
    return typeof ROOM === 'object' && ROOM !== null;
  }

  // Before the game reads its progress: the remote's storage and key.
  // Gives whether this page is the host's remote.
  function prepare(room) {
    ROOM = room;
    remote = inRoom() && Remote.is(ROOM);
    if (remote) Progress.useStorage(Remote.mirror);
    return { remote: remote, key: remote && typeof ROOM.key === 'string' ? ROOM.key : null };
  }

  function buzzState() {
    return Buzz.stateOf(g.state().buzz);
  }

  function armed() {
    return remote || Room.isOpen();
  }

  function barHTML(host) {
    if (!inRoom()) return '';
    var arm = '<button id="armBtn" class="ib arm" type="button" title="הפעלה ועצירה של הזמזמים בטלפונים (B)"' +
      ' aria-label="לזמזם" aria-pressed="false"' + (remote ? '' : ' hidden') + '>🔔 <span class="ibt">לזמזם</span>' +
      '</button>';
    if (remote) return arm;
    return '<button id="roomBtn" class="ib" type="button" title="' + (host ? 'השלט של המנחה בטלפון (Q)' :
      'חדר לטלפונים: הצטרפות וזמזמים (Q)') + '" aria-label="חדר לטלפונים">📱 <span class="ibt">חדר</span>' +
      '</button>' + arm;
  }

  // The help's rows of the room's keys; B and Q only where a room can be.
  function keys() {
    var out = [['T / א', 'ספירה לאחור']];
    if (inRoom()) out.unshift(['B / נ', 'זמזמים']);
    if (inRoom() && !remote) out.push(['Q / ק', 'קוד החדר']);
    return out;
  }

  // The buzzers' first press and the countdown in the round's head, on the
  // board.
  function headHTML() {
    return (inRoom() ? Buzz.headHTML(g.state().buzz, g.D.teams, Room.colour) : '') + Countdown.slotHTML();
  }

  // The host's list of presses, beside the round's controls.
  function buzzHTML() {
    var S = g.state();
    return inRoom() && (armed() || S.buzz) ? Buzz.listHTML(S.buzz, g.D.teams) : '';
  }

  // ---- sending ----

  function sync() {
    if (queued) return;
    queued = true;
    Promise.resolve().then(function () {
      queued = false;
      send();
    });
  }

  function send() {
    // While phones are in play the chips show each team's colour, the one
    // its phones show.
    document.documentElement.classList.toggle('roomed', inRoom() && armed());
    var arm = $('armBtn');
    if (arm) {
      arm.hidden = !armed();
      arm.setAttribute('aria-pressed', String(buzzState() === 'armed'));
    }
    Countdown.refresh();
    if (!board || !Room.isOpen()) return;
    var state = buzzState();
    if (state !== sentBuzz) {
      sentBuzz = state;
      Room.sendBuzzers(state, Buzz.winner(g.state().buzz));
    }
    var timer = Countdown.now();
    // The program passes the host's key and record on as they are; the
    // countdown rides in the record, which storage never keeps it in.
    var record = Progress.read(g.KEY);
    if (record && typeof record === 'object') {
      record.countdown = timer;
      while (JSON.stringify(record).length > MAX_RECORD_CHARS && Array.isArray(record.past) && record.past.length > 1) {
        record.past = record.past.slice(Math.floor(record.past.length / 2));
        record.future = [];
      }
    }
    Room.sendState(Room.viewOf({ S: g.state(), D: g.D, R: g.R, mult: g.mult(), timer: timer }),
      { key: g.KEY, record: record });
  }

  // ---- the buzzers ----

  function setBuzz(next) {
    g.act(function () {
      var S = g.state();
      if (next) S.buzz = next;
      else delete S.buzz;
    });
  }

  function armPress() {
    if (!armed()) return;
    if (remote) {
      Remote.arm(buzzState() === 'armed' ? 'idle' : 'armed');
      return;
    }
    setBuzz(Buzz.pressed(g.state().buzz));
  }

  function onBuzz(ev) {
    var S = g.state();
    var kind = Buzz.kind(S.buzz, ev);
    var x = Buzz.entry(ev, g.D.teams.length);
    if (kind === 'win') {
      g.act(function () {
        var s = g.state();
        s.buzz = { state: 'won', list: [x] };
        if (s.screen === 'round' && s.phase === 'play') s.turn = x.team;
      });
      Play.sBuzz();
      Buzz.flash(x.name, g.D.teams[x.team], Room.colour(x.team));
    } else if (kind === 'later') {
      g.note(function () {
        g.state().buzz.list.push(x);
      });
    }
  }

  function onEvent(ev) {
    switch (ev.type) {
      case 'buzz': return onBuzz(ev);
      case 'players': return RoomPanel.players(ev.players, g.D.teams);
      case 'progress':
        if (ev.record && typeof ev.record === 'object') g.write(ev.record);
        return;
      case 'arm': {
        var next = Buzz.asked(g.state().buzz, ev.state);
        if (next !== undefined) setBuzz(next);
        return;
      }
      case 'timer': return Countdown.start(ev.seconds);
      case 'closed':
        sentBuzz = null;
        RoomPanel.message('החדר נסגר', 'החדר לטלפונים נסגר, והטלפונים כבר לא מחוברים. אפשר לפתוח חדר חדש עם קוד' +
          ' חדש.', true);
        sync();
    }
  }

  // ---- the panel ----

  function showPanel() {
    var info = Room.info();
    if (!info) return;
    if (board) RoomPanel.board(info, g.D.teams);
    else RoomPanel.host(info);
  }

  function openRoom(withPanel) {
    if (withPanel) RoomPanel.message('📱 חדר לטלפונים', 'פותחים את החדר…', false);
    return Room.open().then(function (r) {
      sentBuzz = null;
      if (r.error) {
        if (withPanel) RoomPanel.message('אי אפשר לפתוח חדר', r.error, false);
      } else if (withPanel) {
        showPanel();
      }
      sync();
    });
  }

  function roomPress() {
    if (Room.isOpen()) showPanel();
    else openRoom(true);
  }

  function togglePanel() {
    if (!Room.isOpen()) return;
    if (RoomPanel.shown()) RoomPanel.hide();
    else showPanel();
  }

  function askClose() {
    RoomPanel.hide();
    Play.sure('לסגור את החדר?', 'הטלפונים יתנתקו, וכדי להצטרף שוב יצטרכו קוד חדש.', function () {
      Room.close().then(sync);
      sentBuzz = null;
      sync();
    });
  }

  function onPanelClick(e) {
    var t = e.target && e.target.closest ? e.target : null;
    if (!t) return;
    if (t.closest('#roomCloseBtn')) askClose();
    else if (t.closest('#roomAgainBtn')) openRoom(true);
  }

  function otherOverlay() {
    var list = document.querySelectorAll('.overlay');
    for (var i = 0; i < list.length; i++) if (!list[i].hidden && list[i].id !== 'roomDlg') return true;
    return false;
  }

  function onKey(e) {
    if (e.ctrlKey || e.altKey || e.metaKey || otherOverlay()) return;
    var el = document.activeElement;
    if (el && (/^(input|textarea|select)$/i.test(el.tagName) || el.isContentEditable)) return;
    var key = String(e.key || '').toLowerCase();
    if (inRoom() && !remote && (key === 'q' || key === 'ק' || e.code === 'KeyQ')) {
      togglePanel();
    } else if (inRoom() && RoomPanel.shown()) {
      return;
    } else if (inRoom() && (key === 'b' || key === 'נ')) {
      armPress();
    } else if (key === 't' || key === 'א') {
      Countdown.toggle();
    }
  }

  // After the frame is drawn and the progress read.
  function attach(game) {
    g = game;
    board = inRoom() && !remote && !g.HOST;
    Countdown.init({
      key: remote ? null : Progress.PREFIX + 'countdown:' + g.KEY,
      room: !g.HOST,
      send: remote ? Remote.timer : null,
      onChange: sync
    });
    document.addEventListener('keydown', onKey);
    if (!inRoom()) return;
    Room.TEAM_COLOURS.forEach(function (c, i) {
      document.documentElement.style.setProperty('--team' + i, c);
    });
    var arm = $('armBtn');
    if (arm) arm.onclick = armPress;
    if (remote) {
      Remote.start(ROOM, {
        // A remote opened before the board sent its record made a key of
        // its own: loaded again, it has the board's.
        follow: function (key) {
          if (key === g.KEY) g.follow(key);
          else window.location.reload();
        },
        timer: Countdown.follow
      });
      sync();
      return;
    }
    $('roomBtn').onclick = roomPress;
    RoomPanel.el().addEventListener('click', onPanelClick);
    Room.init(ROOM, {
      poll: board,
      onEvent: onEvent,
      beat: send,
      onFlag: function (open) {
        if (open) {
          openRoom(board);
        } else {
          RoomPanel.hide();
          sentBuzz = null;
          sync();
        }
      }
    });
    if (Room.wasOpen()) openRoom(false);
  }

  return {
    keys: keys,
    prepare: prepare,
    barHTML: barHTML,
    headHTML: headHTML,
    buzzHTML: buzzHTML,
    attach: attach,
    changed: sync
  };
})();
