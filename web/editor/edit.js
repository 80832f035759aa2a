var Edit = (function () {
  'use strict';

  // Team colours by position (index modulo the list's length).
  var COLORS = ['#f0c04f', '#5aa8ff', '#7ee2a8', '#ff7aa8', '#c792ff', '#ff9f43'];

  var CSS = [
    '.addrow{display:flex;flex-wrap:wrap;gap:8px;margin-top:10px}',
    '.mini{min-height:40px;padding:4px 14px;font-size:14px}',
    '.tlist{display:flex;flex-direction:column;gap:6px;margin-bottom:8px}',
    '.trow{display:grid;grid-template-columns:14px minmax(0,1fr) 40px;gap:8px;align-items:center}',
    '.tdot{width:14px;height:14px;border-radius:50%;box-shadow:0 0 0 2px rgba(255,255,255,.15)}',
    '.trow .x{width:36px;height:36px;font-size:22px}',
    // Few fonts outside East Asian ones have the full-width plus of the
    // labels: the character stays in the text (and the accessible name) and
    // an ordinary plus is drawn in its place.
    '.plus{display:inline-block;font-size:0}',
    '.plus::before{content:"+" / "";font-size:20px;line-height:1;font-weight:700}'
  ].join('\n');

  function dot(i) {
    return COLORS[i % COLORS.length];
  }

  // The editor works on the array that o.list() gives at each event, never on
  // a copy, so the game record's own `teams` list is what changes.
  function teams(box, o) {
    function draw() {
      var list = o.list();
      var canDelete = list.length > o.min;
      var html = '<div class="tlist">';
      list.forEach(function (name, i) {
        var n = i + 1;
        html += '<div class="trow"><span class="tdot" style="background:' + dot(i) + '"></span>' +
          '<input type="text" maxlength="' + o.nameMax + '" data-team="' + i + '" value="' +
          Common.esc(name) + '" aria-label="שם קבוצה ' + n + '">' +
          (canDelete ? '<button type="button" class="x" data-drop="' + i +
            '" aria-label="מחיקת קבוצה ' + n + '">×</button>' : '<span></span>') +
          '</div>';
      });
      html += '</div>';
      if (list.length < o.max) {
        html += '<div class="addrow"><button type="button" class="btn mini" data-more><span class="plus">＋</span> עוד קבוצה</button></div>';
      }
      box.innerHTML = html;
    }

    box.oninput = function (e) {
      var at = e.target.getAttribute('data-team');
      if (at === null) return;
      o.list()[+at] = e.target.value;
      o.onChange(false);
    };

    box.onclick = function (e) {
      var b = e.target.closest('button');
      if (!b || !box.contains(b)) return;
      var list = o.list();
      if (b.hasAttribute('data-drop')) {
        if (list.length <= o.min) return;
        list.splice(+b.getAttribute('data-drop'), 1);
        draw();
        o.onChange(true);
      } else if (b.hasAttribute('data-more')) {
        if (list.length >= o.max) return;
        list.push('קבוצה ' + (list.length + 1));
        draw();
        o.onChange(true);
        var fields = box.querySelectorAll('input[data-team]');
        var last = fields[fields.length - 1];
        last.focus();
        last.select();
      }
    };

    draw();
    return { draw: draw };
  }

  return { COLORS: COLORS, CSS: CSS, teams: teams };
})();
