var Room = (function () {
  'use strict';

  // The game window's side of a room for phones: the program's endpoints
  // (open, close, the public view, the buzzers) and the long poll of its
  // events. Only the board's window polls; every window of the game shares
  // whether the room is open, and the last event handled, through storage.
  var FLAG_PREFIX = 'zelvane-survey:room:';
  var POLL_RETRY_MS = 3000;
  var BEAT_MS = 5000;
  // The colours the board draws the teams in, in the game's team order.
  var TEAM_COLOURS = ['#e63946', '#2f8ff0', '#2bb673', '#f4a300'];
  var NO_PROGRAM = 'אין קשר לתוכנה. אולי החלון נשאר פתוח אחרי שהתוכנה נסגרה.';

  var cfg = null; // ROOM: { token, job }
  var o = null;
  var info = null; // the open room: { code, join, short, remote, players }
  var polling = 0; // the poll loop's generation; a new loop stops the old
  var beat = null;

  function colour(i) {
    return TEAM_COLOURS[i % TEAM_COLOURS.length];
  }

  function flagKey() {
    return FLAG_PREFIX + cfg.job;
  }

  function readFlag() {
    try {
      var r = JSON.parse(window.localStorage.getItem(flagKey()));
      return r && typeof r === 'object' && typeof r.code === 'string' ? r : null;
    } catch (e) {
      return null;
    }
  }

  function writeFlag(r) {
    try {
      if (r) window.localStorage.setItem(flagKey(), JSON.stringify(r));
      else window.localStorage.removeItem(flagKey());
    } catch (e) {
      // no storage: the other window does not learn of the room
    }
  }

  // POSTs to the program: the reply's body, or { error } with its Hebrew
  // text (or ours when the program does not answer).
  function api(path, body) {
    return fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Token': cfg.token },
      body: JSON.stringify(body),
      cache: 'no-store'
    }).then(function (r) {
      return r.json().catch(function () {
        return {};
      }).then(function (j) {
        if (r.ok && j && j.ok) return j;
        return { error: j && typeof j.error === 'string' && j.error ? j.error : NO_PROGRAM };
      });
    }, function () {
      return { error: NO_PROGRAM };
    });
  }

  function quiet(path, body) {
    if (info) api(path, body);
  }

  // Opens the room of this game (the same room again when it is open).
  // Resolves to { error } or the room. The board's window keeps no address
  // of the host's remote: only the host's view shows it.
  function open() {
    return api('/api/room/open', { job: cfg.job }).then(function (r) {
      if (r.error) return r;
      var was = readFlag();
      info = {
        code: Common.str(r.code), join: Common.str(r.join), short: Common.str(r.short),
        remote: o.poll ? '' : Common.str(r.remote), players: Array.isArray(r.players) ? r.players : []
      };
      var same = was && was.code === info.code;
      if (!same) writeFlag({ code: info.code, seq: 0 });
      if (o.poll) startPolling(same ? Common.int(was.seq, 0, Infinity, 0) : 0);
      return info;
    });
  }

  function forget() {
    info = null;
    polling++;
    clearInterval(beat);
    beat = null;
    writeFlag(null);
  }

  function close() {
    var was = info;
    forget();
    return was ? api('/api/room/close', { job: cfg.job }) : Promise.resolve({});
  }

  // `after` is the last event handled, in this window or (after a reload)
  // in the one before it; the flag keeps it for the next.
  function startPolling(after) {
    var gen = ++polling;
    clearInterval(beat);
    beat = setInterval(function () {
      if (o.beat) o.beat();
    }, BEAT_MS);
    poll(gen, after);
  }

  function poll(gen, after) {
    if (gen !== polling || !info) return;
    var asked = Date.now();
    api('/api/room/events', { job: cfg.job, after: after }).then(function (r) {
      if (gen !== polling) return;
      if (r.error) {
        setTimeout(function () {
          poll(gen, after);
        }, POLL_RETRY_MS);
        return;
      }
      var events = Array.isArray(r.events) ? r.events : [];
      for (var i = 0; i < events.length && gen === polling; i++) {
        var ev = events[i];
        if (!ev || typeof ev !== 'object' || !(ev.seq > after)) continue;
        after = ev.seq;
        if (info) writeFlag({ code: info.code, seq: after });
        if (ev.type === 'players' && Array.isArray(ev.players) && info) info.players = ev.players;
        o.onEvent(ev);
      }
      if (r.open === false && gen === polling) {
        forget();
        o.onEvent({ type: 'closed' });
        return;
      }
      // The program answers at once, with nothing, when too many windows
      // wait already: ask again after a pause, not in a tight loop.
      if (!events.length && Date.now() - asked < POLL_RETRY_MS) {
        setTimeout(function () {
          poll(gen, after);
        }, POLL_RETRY_MS);
        return;
      }
      poll(gen, after);
    });
  }

  // The public view and the host's state, for the players' phones and the
  // host's remote.
  // Each names this window's job: a room that another game's window has
  // taken over since answers that it is not open, and the poll says so.
  function sendState(view, host) {
    quiet('/api/room/state', { job: cfg.job, view: view, host: host });
  }

  // `winner` ({name, team}) names the first press of a win, for a room that
  // has no list of it (a win redone).
  function sendBuzzers(state, winner) {
    var body = { job: cfg.job, state: state };
    if (state === 'won' && winner) body.winner = { name: winner.name, team: winner.team };
    quiet('/api/room/buzzers', body);
  }

  // What the board shows, and nothing else: the answers whose cards show
  // their faces, the rest null.
  function viewOf(g) {
    var S = g.S;
    var D = g.D;
    var inRound = S.screen === 'round' && g.R.length > 0;
    var A = inRound ? Core.answers(g.R[S.round]) : [];
    var mult = g.mult;
    var best = Math.max.apply(null, S.scores);
    return {
      title: Common.str(D.title),
      screen: S.screen,
      round: S.round,
      rounds: g.R.length,
      q: inRound ? g.R[S.round].q : '',
      answers: A.map(function (x, k) {
        return Cards.backShows(S, k) ? { t: x.t, n: x.n * mult } : null;
      }),
      bank: S.bank,
      strikes: S.strikes,
      maxStrikes: D.strikes,
      phase: S.phase,
      turn: S.turn,
      teams: D.teams.map(function (name, i) {
        return { name: name, color: colour(i), score: S.scores[i] };
      }),
      timer: g.timer,
      winners: S.screen === 'end' ? S.scores.map(function (n, i) {
        return n === best ? i : -1;
      }).filter(function (i) {
        return i >= 0;
      }) : []
    };
  }

  // `room` is ROOM as the program filled it for this window; `opts`: poll
  // (this window polls the events: the board), onEvent(ev), beat() (send
  // the state again), onFlag(open) (another window opened or closed the
  // room).
  function init(room, opts) {
    cfg = room;
    o = opts;
    window.addEventListener('storage', function (e) {
      if (e.key !== flagKey() && e.key !== null) return;
      var f = readFlag();
      if (!f && info) {
        forget();
        o.onFlag(false);
      } else if (f && (!info || info.code !== f.code)) {
        o.onFlag(true);
      }
    });
  }

  return {
    TEAM_COLOURS: TEAM_COLOURS,
    colour: colour,
    init: init,
    open: open,
    close: close,
    wasOpen: function () {
      return !!readFlag();
    },
    isOpen: function () {
      return !!info;
    },
    info: function () {
      return info;
    },
    sendState: sendState,
    sendBuzzers: sendBuzzers,
    viewOf: viewOf
  };
})();
