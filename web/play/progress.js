var Progress = (function () {
  'use strict';

  // One record a game in storage: where it stands, its undo history and a
  // print of the game it was saved for, so that the same game edited in the
  // editor finds its record again and another game never does.
  var PREFIX = 'zelvane-survey:';
  var GAME_PREFIX = PREFIX + 'game:';
  var FORMAT = 2;
  // Records kept in storage; beyond it the one used longest ago goes.
  var MAX_GAMES = 40;
  // Keys tried after a game's own key is taken by another game's record.
  var MAX_KEY_TRIES = 50;

  // 32-bit FNV-1a over the text's code units.
  function fnv1a(text) {
    var h = 0x811c9dc5;
    for (var i = 0; i < text.length; i++) {
      h ^= text.charCodeAt(i);
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return ('0000000' + h.toString(16)).slice(-8);
  }

  function plain(s) {
    return Common.str(s).replace(/\s+/g, ' ').trim();
  }

  function answerTexts(round) {
    return Core.answers(round).map(function (x) {
      return plain(x.t);
    });
  }

  // The print of a game: its title, and for each round a hash of its
  // question and one of its set of answers. `cur` keeps the answers of round
  // `at` in their order on the board, so that open cards can be found again
  // after an edit.
  function printOf(title, rounds, teams, at) {
    return {
      title: fnv1a(plain(title)),
      teams: teams,
      q: rounds.map(function (r) {
        return fnv1a(plain(r.q));
      }),
      a: rounds.map(function (r) {
        return fnv1a(answerTexts(r).slice().sort().join('\n'));
      }),
      cur: rounds[at] ? answerTexts(rounds[at]) : []
    };
  }

  function isPrint(p) {
    return !!p && typeof p === 'object' && Array.isArray(p.q) && Array.isArray(p.a) && typeof p.teams === 'number';
  }

  // How many of this game's rounds the printed game also has, by the same
  // question or by the same answers; none when the titles or the team
  // counts differ.
  function shared(print, other) {
    if (!isPrint(other) || other.teams !== print.teams || other.title !== print.title) return 0;
    var n = 0;
    for (var i = 0; i < print.q.length; i++) {
      if (other.q.indexOf(print.q[i]) >= 0 || other.a.indexOf(print.a[i]) >= 0) n++;
    }
    return n;
  }

  // The same game, edited: the same title and team count, and at least half
  // of the rounds of the longer of the two kept their question or their
  // answers (a typo mended, points changed, an answer or a round added or
  // taken away). A game renamed counts as another game.
  function alike(print, other) {
    var n = shared(print, other);
    return n > 0 && 2 * n >= Math.max(print.q.length, other.q.length);
  }

  // Another storage in place of the window's (the host's remote keeps a
  // mirror of the board's); the same calls as localStorage.
  var own = null;

  function useStorage(s) {
    own = s;
  }

  function storage() {
    if (own) return own;
    try {
      return window.localStorage;
    } catch (e) {
      return null;
    }
  }

  function read(key) {
    var ls = storage();
    try {
      var text = ls ? ls.getItem(key) : null;
      return text === null ? null : JSON.parse(text);
    } catch (e) {
      return null;
    }
  }

  function write(key, value) {
    var ls = storage();
    try {
      if (ls) ls.setItem(key, JSON.stringify(value));
      return true;
    } catch (e) {
      return false; // storage full or turned off: the game goes on without it
    }
  }

  function remove(key) {
    var ls = storage();
    try {
      if (ls) ls.removeItem(key);
    } catch (e) {
      // as above
    }
  }

  function isRecord(r) {
    return !!r && typeof r === 'object' && r.v === FORMAT && isPrint(r.print);
  }

  function recordKeys() {
    var ls = storage();
    var out = [];
    try {
      for (var i = 0; ls && i < ls.length; i++) {
        var k = ls.key(i);
        if (k && k.indexOf(GAME_PREFIX) === 0) out.push(k);
      }
    } catch (e) {
      // no storage: no records
    }
    return out.sort();
  }

  // The key of this game's record: the stored record most like it (the one
  // used last among equals), else a key of its own that no other game holds.
  // Both views of a game, reading one storage, come to the same key.
  // `own` is derived from the game's packed text; `legacy` is where older
  // versions kept this exact game's progress, taken over when found.
  function find(print, own, legacy) {
    var best = null;
    var bestShare = 0;
    var bestAt = -1;
    recordKeys().forEach(function (k) {
      var r = read(k);
      if (!isRecord(r) || !alike(print, r.print)) return;
      var share = shared(print, r.print) / Math.max(print.q.length, r.print.q.length);
      var at = typeof r.at === 'number' ? r.at : 0;
      if (share > bestShare || (share === bestShare && at > bestAt)) {
        best = k;
        bestShare = share;
        bestAt = at;
      }
    });
    if (best) return best;
    var key = GAME_PREFIX + own;
    for (var i = 1; i <= MAX_KEY_TRIES && read(key) !== null; i++) key = GAME_PREFIX + own + '-' + i;
    var old = legacy ? read(legacy) : null;
    if (old !== null) {
      write(key, { v: FORMAT, print: print, at: Date.now(), state: old, past: [], future: [], undos: 0 });
      remove(legacy);
    }
    return key;
  }

  // Drops the records used longest ago beyond the number kept.
  function prune(keep) {
    var all = recordKeys().map(function (k) {
      var r = read(k);
      return { k: k, at: r && typeof r.at === 'number' ? r.at : 0 };
    });
    if (all.length <= MAX_GAMES) return;
    all.sort(function (x, y) {
      return x.at - y.at;
    });
    for (var i = 0; i < all.length - MAX_GAMES; i++) if (all[i].k !== keep) remove(all[i].k);
  }

  // Where the open cards of a record's round stand on the board of the game
  // as it is now: the same answer text where it is still there, else the
  // same place where the board still has one.
  function remapOpen(open, before, now) {
    var out = [];
    open.forEach(function (k) {
      var text = typeof k === 'number' ? before[k] : undefined;
      var at = text === undefined ? -1 : now.indexOf(text);
      if (at < 0 && typeof k === 'number' && k >= 0 && k < now.length) at = k;
      if (at >= 0 && out.indexOf(at) < 0) out.push(at);
    });
    return out;
  }

  // Where round `round` of the printed game `was` stands in the game of
  // print `now`: the round with its question, else with its answers, else
  // the same place.
  function placeOf(was, round, now) {
    if (!isPrint(was) || typeof round !== 'number' || round % 1 !== 0 || round < 0) return round;
    var at = now.q.indexOf(was.q[round]);
    if (at < 0) at = now.a.indexOf(was.a[round]);
    return at < 0 ? round : at;
  }

  return {
    PREFIX: PREFIX,
    GAME_PREFIX: GAME_PREFIX,
    MAX_GAMES: MAX_GAMES,
    fnv1a: fnv1a,
    useStorage: useStorage,
    printOf: printOf,
    alike: alike,
    find: find,
    read: read,
    write: write,
    isRecord: isRecord,
    prune: prune,
    remapOpen: remapOpen,
    placeOf: placeOf
  };
})();
