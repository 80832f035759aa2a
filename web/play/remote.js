var Remote = (function () {
  'use strict';

  // The host's view on the host's phone, served by the room: the game's
  // progress lives on the board's computer, so storage here is a mirror of
  // it. What the page writes goes to the board over the room's live
  // channel; what the board sends comes back into the mirror and is
  // followed as another window's write would be.
  var RETRY_FIRST_MS = 500;
  var RETRY_MAX_MS = 8000;

  var cfg = null; // ROOM: { remote, key, record }
  var o = null;
  var items = {};
  var sock = null;
  var wait = RETRY_FIRST_MS;
  var ready = false;
  // The room closed: its secret opens nothing any more, so no retry.
  var ended = false;
  // Stamps of records sent and not yet come back from the board: a record
  // that comes back while a later one is on its way is stale.
  var sent = [];

  function send(msg) {
    if (sock && ready) {
      try {
        sock.send(JSON.stringify(msg));
        return true;
      } catch (e) {
        return false;
      }
    }
    return false;
  }

  // The storage that Progress reads and writes, in this page only.
  var mirror = {
    getItem: function (k) {
      return Object.prototype.hasOwnProperty.call(items, k) ? items[k] : null;
    },
    setItem: function (k, v) {
      var text = String(v);
      items[k] = text;
      var record = null;
      try {
        record = JSON.parse(text);
      } catch (e) {
        return;
      }
      if (record && typeof record.at === 'number') sent.push(record.at);
      send({ t: 'progress', key: k, record: record });
    },
    removeItem: function (k) {
      delete items[k];
    },
    key: function (i) {
      return Object.keys(items)[i] === undefined ? null : Object.keys(items)[i];
    },
    get length() {
      return Object.keys(items).length;
    }
  };

  function status(text) {
    var tag = document.getElementById('remoteState');
    if (!tag) return;
    tag.textContent = text;
    tag.hidden = !text;
  }

  function fromBoard(m) {
    if (typeof m.key === 'string' && m.record && typeof m.record === 'object') {
      var at = m.record.at;
      var i = sent.indexOf(at);
      if (i >= 0) {
        sent.splice(0, i + 1);
        if (sent.length) return; // ours, and a later one of ours is on its way
      }
      items[m.key] = JSON.stringify(m.record);
      o.follow(m.key);
      o.timer(m.record.countdown === undefined ? null : m.record.countdown);
    }
  }

  function connect() {
    var ws;
    try {
      ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/live');
    } catch (e) {
      return retry();
    }
    sock = ws;
    ready = false;
    ws.onopen = function () {
      ws.send(JSON.stringify({ t: 'host', secret: cfg.remote }));
    };
    ws.onmessage = function (e) {
      var m = null;
      try {
        m = JSON.parse(e.data);
      } catch (err) {
        return;
      }
      if (!m || typeof m !== 'object') return;
      if (m.t === 'hosted') {
        ready = true;
        wait = RETRY_FIRST_MS;
        sent = [];
        status('');
      } else if (m.t === 'host') {
        fromBoard(m);
      } else if (m.t === 'buzz' && o.buzz) {
        o.buzz(m);
      } else if (m.t === 'closed') {
        ended = true;
        status('החדר נסגר. כדי להמשיך מהטלפון, פותחים חדר במחשב וסורקים את הקוד החדש.');
      }
    };
    ws.onclose = function () {
      if (sock !== ws) return;
      sock = null;
      ready = false;
      if (ended) return;
      status('החיבור למחשב נקטע, מתחברים שוב…');
      retry();
    };
  }

  function retry() {
    setTimeout(connect, wait);
    wait = Math.min(RETRY_MAX_MS, wait * 2);
  }

  // `room` is ROOM of the remote page; `opts`: follow(key) (the board's
  // record is in the mirror), timer(t) (the board's countdown as its record
  // carried it, {left, total} or null), buzz(m) (a press came).
  function start(room, opts) {
    cfg = room;
    o = opts;
    if (typeof room.key === 'string' && room.record && typeof room.record === 'object') {
      items[room.key] = JSON.stringify(room.record);
      o.timer(room.record.countdown === undefined ? null : room.record.countdown);
    }
    var tag = document.createElement('p');
    tag.id = 'remoteState';
    tag.className = 'rstate';
    tag.setAttribute('role', 'status');
    tag.hidden = true;
    document.body.appendChild(tag);
    connect();
  }

  return {
    is: function (room) {
      return !!room && typeof room.remote === 'string' && room.remote.length > 0;
    },
    mirror: mirror,
    start: start,
    arm: function (state) {
      return send({ t: 'arm', state: state });
    },
    timer: function (seconds) {
      return send({ t: 'timer', seconds: seconds });
    }
  };
})();
