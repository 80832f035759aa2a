var RoomPanel = (function () {
  'use strict';

  // The room's panel over the game: on the board, the code that the players'
  // phones scan and the address in short, the room's code and who joined;
  // on the host's view, the code of the host's own remote. The board never
  // draws the remote's address.
  var QUIET = 4; // modules of white around the code, as readers expect
  var QR_LEVEL = 'M';

  function esc(s) {
    return Common.esc(s);
  }

  function $(id) {
    return document.getElementById(id);
  }

  // The code of `text` as SVG: one square a dark module, edges kept crisp
  // at any size.
  function qrSVG(text, label) {
    var qr = qrcode(0, QR_LEVEL);
    qr.addData(text, 'Byte');
    qr.make();
    var n = qr.getModuleCount();
    var size = n + 2 * QUIET;
    var d = '';
    for (var r = 0; r < n; r++) {
      for (var c = 0; c < n; c++) {
        if (qr.isDark(r, c)) d += 'M' + (c + QUIET) + ' ' + (r + QUIET) + 'h1v1h-1z';
      }
    }
    return '<svg class="qr" viewBox="0 0 ' + size + ' ' + size + '" shape-rendering="crispEdges" role="img"' +
      ' aria-label="' + esc(label) + '"><rect width="' + size + '" height="' + size + '" fill="#fff"/>' +
      '<path d="' + d + '" fill="#000"/></svg>';
  }

  // "483920" as "483 920": read aloud and typed in halves.
  function spaced(code) {
    var s = Common.str(code);
    return s.length === 6 ? s.slice(0, 3) + ' ' + s.slice(3) : s;
  }

  function countsHTML(players, teams) {
    var online = (players || []).filter(function (p) {
      return p && p.online !== false;
    });
    var rows = teams.map(function (name, i) {
      var n = online.filter(function (p) {
        return p.team === i;
      }).length;
      return '<li><span class="rdot" style="background:' + Room.colour(i) + '"></span><span class="rtn">' +
        esc(name) + '</span> <b>' + n + '</b></li>';
    }).join('');
    var total = online.length;
    return '<p class="rjoined">' + (total === 0 ? 'עוד אין טלפונים בחדר.' : total === 1 ? 'טלפון אחד בחדר:' :
      total + ' טלפונים בחדר:') + '</p><ul class="rteams">' + rows + '</ul>';
  }

  function shell(inner) {
    return '<div class="dlg rdlg" role="dialog" aria-modal="true" aria-labelledby="roomT"><button class="x"' +
      ' type="button" data-close="roomDlg" aria-label="הסתרה">×</button>' + inner + '</div>';
  }

  function foot(closing) {
    return '<div class="foot"><button class="btn" type="button" data-close="roomDlg">הסתרה (Q)</button>' +
      (closing ? '<button id="roomCloseBtn" class="btn btn--bad" type="button">✖ סגירת החדר</button>' : '') +
      '</div>';
  }

  function boardHTML(info, teams) {
    return shell('<div class="rcols"><div class="rqr">' + qrSVG(info.join, 'קוד QR להצטרפות לחדר') +
      '</div><div class="rtext"><h2 id="roomT">📱 מצטרפים מהטלפון</h2><p class="rsay">סורקים את הקוד במצלמה של' +
      ' הטלפון, או נכנסים לכתובת:</p><p class="rurl" dir="ltr">' + esc(info.short) + '</p><p class="rsay">' +
      'קוד החדר:</p><p class="rcode" dir="ltr">' + esc(spaced(info.code)) + '</p><div id="roomCounts">' +
      countsHTML(info.players, teams) + '</div></div></div>' + foot(true));
  }

  function hostHTML(info) {
    return shell('<div class="rcols"><div class="rqr">' + qrSVG(info.remote, 'קוד QR לשלט של המנחה') +
      '</div><div class="rtext"><h2 id="roomT">📱 השלט של המנחה</h2><p class="rwarn">הקוד הזה הוא לטלפון של' +
      ' המנחה בלבד: מי שסורק אותו רואה את כל התשובות. לא מציגים אותו לכיתה.</p><p class="rsay">בטלפון יופיע' +
      ' מסך המנחה, וכל מה שעושים בו מופיע על הלוח.</p><p class="rsay">קוד החדר לשחקנים:</p><p class="rcode"' +
      ' dir="ltr">' + esc(spaced(info.code)) + '</p></div></div>' + foot(true));
  }

  function messageHTML(title, text, again) {
    return shell('<h2 id="roomT">' + esc(title) + '</h2><p class="rsay">' + esc(text) + '</p><div class="foot">' +
      (again ? '<button id="roomAgainBtn" class="btn btn--gold" type="button">📱 לפתוח חדר</button>' : '') +
      '<button class="btn" type="button" data-close="roomDlg">סגירה</button></div>');
  }

  function el() {
    var box = $('roomDlg');
    if (!box) {
      box = document.createElement('div');
      box.id = 'roomDlg';
      box.className = 'overlay';
      box.hidden = true;
      document.body.appendChild(box);
    }
    return box;
  }

  function show(html) {
    var box = el();
    box.innerHTML = html;
    box.hidden = false;
  }

  function hide() {
    el().hidden = true;
  }

  function shown() {
    return !el().hidden && !!el().innerHTML;
  }

  function players(list, teams) {
    var box = $('roomCounts');
    if (box) box.innerHTML = countsHTML(list, teams);
  }

  return {
    qrSVG: qrSVG,
    board: function (info, teams) {
      show(boardHTML(info, teams));
    },
    host: function (info) {
      show(hostHTML(info));
    },
    message: function (title, text, again) {
      show(messageHTML(title, text, again));
    },
    hide: hide,
    shown: shown,
    players: players,
    el: el
  };
})();
