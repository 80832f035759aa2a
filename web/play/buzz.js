var Buzz = (function () {
  'use strict';

  // The buzzers of the players' phones, as the game's stored state keeps
  // them (S.buzz): 'idle', 'armed' (waiting for the first press) or 'won'
  // (the first press came; later ones are still listed, in order). Absent
  // means idle. Kept in the state so that undo, redo, a reload, the host's
  // view and the host's remote all see the same buzzers.
  var STATES = ['idle', 'armed', 'won'];
  // The room holds at most this many players, each listed once an arming.
  var MAX_LIST = 100;
  var MAX_NAME = 24;
  var MAX_MS = 3600000;
  var FLASH_MS = 2600;

  function esc(s) {
    return Common.esc(s);
  }

  function stateOf(b) {
    return b && STATES.indexOf(b.state) >= 0 ? b.state : 'idle';
  }

  // Stored buzzers brought within bounds; none for idle with no list.
  function clean(b, teams) {
    if (!b || typeof b !== 'object') return null;
    var state = stateOf(b);
    var list = (Array.isArray(b.list) ? b.list : []).slice(0, MAX_LIST).filter(function (x) {
      return x && typeof x === 'object';
    }).map(function (x) {
      return {
        name: Common.str(x.name, MAX_NAME),
        team: Common.int(x.team, 0, teams - 1, 0),
        ms: Common.int(x.ms, 0, MAX_MS, 0),
        order: Common.int(x.order, 0, MAX_LIST, 0)
      };
    });
    if (state === 'idle' && !list.length) return null;
    return { state: state, list: list };
  }

  // The arm button's press: armed from idle or after a win (a new list),
  // idle again from armed.
  function pressed(b) {
    return stateOf(b) === 'armed' ? null : { state: 'armed', list: [] };
  }

  // The arming the remote asked for, or null when it is already so.
  function asked(b, want) {
    if (want === 'armed') return stateOf(b) === 'armed' ? undefined : { state: 'armed', list: [] };
    if (want === 'idle') return stateOf(b) === 'armed' ? null : undefined;
    return undefined;
  }

  function entry(ev, teams) {
    var p = ev && ev.player && typeof ev.player === 'object' ? ev.player : {};
    return {
      name: Common.str(p.name, MAX_NAME),
      team: Common.int(p.team, 0, teams - 1, 0),
      ms: Common.int(ev.ms, 0, MAX_MS, 0),
      order: Common.int(ev.order, 0, MAX_LIST, 0)
    };
  }

  // What a buzz event does to the buzzers: 'win' for the first press while
  // armed, 'later' for a later one not yet listed, '' for nothing (a stale
  // event, an arming taken back).
  function kind(b, ev) {
    if (!ev || typeof ev.order !== 'number') return '';
    if (ev.order === 0) return stateOf(b) === 'armed' ? 'win' : '';
    if (stateOf(b) !== 'won' || b.list.length >= MAX_LIST) return '';
    return b.list.some(function (x) { return x.order === ev.order; }) ? '' : 'later';
  }

  function winner(b) {
    return stateOf(b) === 'won' && b.list.length ? b.list[0] : null;
  }

  // The first press on the board, in the round's head: who and for which team.
  function headHTML(b, teams, colour) {
    var w = winner(b);
    if (!w) return '';
    return '<span class="buzzed" style="--tm:' + colour(w.team) + '">🔔 <b>' + esc(w.name) + '</b> · ' +
      esc(teams[w.team]) + '</span>';
  }

  // Every press in order, with its delay after the first: the host's list.
  function listHTML(b, teams) {
    var state = stateOf(b);
    var say = state === 'armed' ? 'הזמזמים פעילים: מחכים ללחיצה הראשונה…' : state === 'won' ?
      'הזמזמים נעצרו אחרי הלחיצה הראשונה.' : 'הזמזמים כבויים.';
    var rows = (b && state !== 'idle' ? b.list : []).map(function (x, i) {
      return '<li><span class="bn">' + (i === 0 ? '🥇' : i + 1 + '.') + '</span> <b>' + esc(x.name) + '</b> (' +
        esc(teams[x.team]) + ')' + (i === 0 ? '' : ' <span class="bms">אחרי ' + x.ms + ' אלפיות שנייה</span>') +
        '</li>';
    }).join('');
    return '<div class="buzzes" aria-live="polite"><h3>🔔 זמזומים</h3><p>' + say + '</p>' +
      (rows ? '<ol>' + rows + '</ol>' : '') + '</div>';
  }

  // The first press shown across the room for a moment.
  function flash(name, team, colour) {
    var layer = document.createElement('div');
    layer.className = 'buzzflash';
    layer.setAttribute('aria-hidden', 'true');
    layer.style.setProperty('--tm', colour);
    layer.innerHTML = '<div><span class="bf1">🔔 ' + esc(name) + '</span><span class="bf2">' + esc(team) +
      '</span></div>';
    document.body.appendChild(layer);
    setTimeout(function () {
      layer.remove();
    }, FLASH_MS);
  }

  return {
    MAX_LIST: MAX_LIST,
    stateOf: stateOf,
    clean: clean,
    pressed: pressed,
    asked: asked,
    entry: entry,
    kind: kind,
    winner: winner,
    headHTML: headHTML,
    listHTML: listHTML,
    flash: flash
  };
})();
