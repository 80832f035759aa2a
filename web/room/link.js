var Link = (function () {
  'use strict';

  // A phone drops off when it sleeps or walks out of the Wi-Fi's reach: the
  // link comes back by itself, quickly at first and then less often, with a
  // little randomness so that a class whose Wi-Fi blinked does not knock on
  // the program all in the same millisecond.
  var RETRY_FIRST_MS = 400;
  var RETRY_MAX_MS = 8000;
  var RETRY_JITTER = 0.3;
  // Pings keep proxies and sleepy radios from closing a quiet connection.
  var PING_MS = 20000;
  // A socket that wakes from sleep may look open while its peer is long
  // gone: an answer must come this soon after a ping, or the socket goes.
  var PONG_WAIT_MS = 8000;
  // A connection that neither opens nor fails (a radio half awake) is given
  // up after this long and tried again.
  var OPEN_WAIT_MS = 10000;
  // A socket that has heard nothing for this long (longer than a ping's
  // round) slept with its phone: on waking it is replaced at once rather
  // than tested, so the first press after unlocking is not lost in it.
  var STALE_MS = PING_MS + 5000;

  // Opens a live channel to `url` and keeps it open until stop().
  // o.open() runs on every (re)connection, o.message(obj) for each JSON
  // object received, o.down() whenever the channel is lost.
  function live(url, o) {
    var ws = null;
    var wanted = false;
    var retryMs = RETRY_FIRST_MS;
    var retryTimer = null;
    var pingTimer = null;
    var pongTimer = null;
    var openTimer = null;
    var heard = 0;

    function clearTimers() {
      clearTimeout(retryTimer);
      clearInterval(pingTimer);
      clearTimeout(pongTimer);
      clearTimeout(openTimer);
      retryTimer = pingTimer = pongTimer = openTimer = null;
    }

    function isOpen() {
      return ws !== null && ws.readyState === 1;
    }

    function send(obj) {
      if (!isOpen()) return false;
      try {
        ws.send(JSON.stringify(obj));
        return true;
      } catch (e) {
        return false;
      }
    }

    // A ping whose answer does not come in time ends the socket.
    function probe() {
      if (!isOpen() || pongTimer !== null) return;
      send({ t: 'ping' });
      var sock = ws;
      pongTimer = setTimeout(function () {
        pongTimer = null;
        if (sock === ws) drop();
      }, PONG_WAIT_MS);
    }

    function later() {
      if (!wanted || retryTimer !== null) return;
      var wait = retryMs * (1 + Math.random() * RETRY_JITTER);
      retryMs = Math.min(RETRY_MAX_MS, retryMs * 2);
      retryTimer = setTimeout(function () {
        retryTimer = null;
        connect();
      }, wait);
    }

    // Lets go of the current socket (if any) and tells the page once.
    function drop() {
      var had = ws;
      clearTimers();
      ws = null;
      if (had) {
        had.onopen = had.onmessage = had.onclose = had.onerror = null;
        try {
          had.close();
        } catch (e) {
          // already closed
        }
        o.down();
      }
      later();
    }

    function connect() {
      if (!wanted || ws !== null) return;
      var sock;
      try {
        sock = new WebSocket(url);
      } catch (e) {
        later();
        return;
      }
      ws = sock;
      openTimer = setTimeout(function () {
        openTimer = null;
        if (sock === ws && sock.readyState !== 1) drop();
      }, OPEN_WAIT_MS);
      sock.onopen = function () {
        clearTimeout(openTimer);
        openTimer = null;
        heard = Date.now();
        retryMs = RETRY_FIRST_MS;
        pingTimer = setInterval(probe, PING_MS);
        o.open();
      };
      sock.onmessage = function (e) {
        heard = Date.now();
        clearTimeout(pongTimer);
        pongTimer = null;
        var msg = null;
        try {
          msg = JSON.parse(e.data);
        } catch (err) {
          return;
        }
        if (msg && typeof msg === 'object' && !Array.isArray(msg) && typeof msg.t === 'string') o.message(msg);
      };
      sock.onclose = sock.onerror = function () {
        if (sock === ws) drop();
      };
    }

    function start() {
      wanted = true;
      connect();
    }

    function stop() {
      wanted = false;
      var had = ws;
      clearTimers();
      ws = null;
      if (had) {
        had.onopen = had.onmessage = had.onclose = had.onerror = null;
        try {
          had.close();
        } catch (e) {
          // already closed
        }
      }
    }

    // The phone woke up or found its network again: try at once rather than
    // at the end of a long wait, and make sure an open-looking socket lives.
    function wake() {
      if (!wanted) return;
      if (ws !== null && isOpen() && Date.now() - heard > STALE_MS) {
        drop();
      } else if (ws !== null) {
        probe();
        return;
      }
      clearTimeout(retryTimer);
      retryTimer = null;
      retryMs = RETRY_FIRST_MS;
      connect();
    }

    return { start: start, stop: stop, send: send, isOpen: isOpen, wake: wake };
  }

  return { live: live };
})();
