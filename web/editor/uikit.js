var UIKit = (function () {
  'use strict';

  var DRAFT_DELAY_MS = 700;
  var LEFT_DRAFT_KEY = 'pelorin.leftDraft';
  var STATUS_MAX_PROBLEMS = 20;
  var THEME_ART_SIZE = 40;
  // Says which files open; a left-to-right mark keeps each extension's dot
  // before its name in the right-to-left line.
  var FILE_BAD = 'אפשר לפתוח כאן קובץ לעריכה (\u200e.survey) או קובץ משחק לשליחה (\u200e.html) שנשמרו בתוכנה.';

  function themes(box, current) {
    var html = '';
    Object.keys(Common.THEMES).forEach(function (key) {
      var t = Common.THEMES[key];
      html += '<label class="theme" style="--tb:' + Common.esc(t.b) + '">' +
        '<input type="radio" name="theme" value="' + Common.esc(key) + '"' +
        (key === current ? ' checked' : '') + '>' + Common.art(key, THEME_ART_SIZE) +
        '<span>' + Common.esc(t.name) + '</span></label>';
    });
    box.innerHTML = html;
  }

  function isObject(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  }

  function copyOf(d) {
    return JSON.parse(JSON.stringify(d));
  }

  function ignore() {}

  // Each part below takes the shell `ui`, wires its own buttons and gives the
  // calls the other parts need. ui.D is the working game, ui.id the saved
  // game it belongs to ('' for none).

  // The status box beside the preview, redrawn on every key stroke: it is
  // touched only when its text changes, so typing does not lay out the side
  // column again each time.
  function statusPart(ui) {
    var desc = ui.desc;
    var shown = null;

    function draw() {
      var box = Base.$('status');
      var p = desc.problems(ui.D);
      var summary = Common.esc(desc.summary(ui.D));
      var cls = 'status';
      var html;
      if (!p.list.length) {
        var tip = desc.advice ? desc.advice(ui.D) : '';
        cls = 'status ok';
        html = '<div>✔ הכול מוכן · ' + summary + '</div>' +
          (tip ? '<div class="adv">💡 ' + Common.esc(tip) + '</div>' : '');
      } else {
        html = '<b>' + summary + '</b><br>עוד חסר:<ul>' +
          p.list.slice(0, STATUS_MAX_PROBLEMS).map(function (s) {
            return '<li>' + Common.esc(s) + '</li>';
          }).join('') + '</ul>';
      }
      if (box.className !== cls) box.className = cls;
      if (html !== shown) {
        box.innerHTML = html;
        shown = html;
        // A list longer than the box scrolls, and the keyboard can scroll it.
        box.tabIndex = box.scrollHeight > box.clientHeight ? 0 : -1;
      }
    }

    return { draw: draw };
  }

  // The working game goes to the program a moment after the last change, and
  // once more when the page goes away.
  function draftPart(ui) {
    var timer = 0;

    // Until the first load the page holds only the sample: posting that as
    // the draft would overwrite the game and the link kept on disk.
    function post() {
      if (!ui.loaded) return;
      Base.api('/api/draft', { id: ui.id, data: ui.D }).catch(ignore);
    }

    function later() {
      clearTimeout(timer);
      timer = setTimeout(post, DRAFT_DELAY_MS);
    }

    // The last post may still be on its way when a reloaded page asks for
    // the state, so the tab keeps its own copy for the page that follows.
    function leave() {
      if (!ui.loaded) return;
      clearTimeout(timer);
      var text = JSON.stringify({ id: ui.id, data: ui.D });
      try {
        sessionStorage.setItem(LEFT_DRAFT_KEY, text);
      } catch (e) {
        // Too big for the tab's storage: the post alone carries it.
      }
      Base.api('/api/draft', text, true).catch(ignore);
    }

    // The copy that the page before this one left in the tab, once.
    function takeLeft() {
      var left = null;
      try {
        left = JSON.parse(sessionStorage.getItem(LEFT_DRAFT_KEY) || 'null');
        sessionStorage.removeItem(LEFT_DRAFT_KEY);
      } catch (e) {
        left = null;
      }
      return left;
    }

    window.addEventListener('pagehide', leave);
    // A page brought back from the browser's cache goes on as it was.
    window.addEventListener('pageshow', function (e) {
      if (e.persisted) takeLeft();
    });
    return { post: post, later: later, takeLeft: takeLeft };
  }

  // "שמירה" into the saved games, by button and by Ctrl+S.
  function savingPart(ui) {
    var desc = ui.desc;

    // Resolves once the game is saved; a refusal is shown and rejects.
    function save() {
      var copy = copyOf(ui.D);
      var kept = JSON.stringify(ui.D);
      copy._summary = desc.summary(ui.D);
      return Base.api('/api/save', { id: ui.id, data: copy }).then(function (reply) {
        if (typeof reply.id === 'string') ui.id = reply.id;
        ui.changes.keep(kept);
        ui.draft.post();
        Base.toast('נשמר ב"' + desc.mine + '".');
      }, function (err) {
        Base.fail(err);
        throw err;
      });
    }

    Base.$('saveBtn').addEventListener('click', function () { save().catch(ignore); });
    // The page's shortcuts wait while a dialog is open.
    document.addEventListener('keydown', function (e) {
      if ((e.ctrlKey || e.metaKey) && (e.key === 's' || e.key === 'ד')) {
        e.preventDefault();
        if (!Base.dialogShown()) save().catch(ignore);
      }
    });
    return { save: save };
  }

  // Whether the working game holds changes that no saved game holds: it is
  // compared with what was last saved or opened. Replacing such a game asks
  // first, and the header shows quietly that there are changes.
  function changesPart(ui) {
    var desc = ui.desc;
    var $ = Base.$;
    var kept = null;
    var go = null;

    function unsaved() {
      return ui.loaded && JSON.stringify(ui.D) !== kept && !(desc.empty && desc.empty(ui.D));
    }

    function show() {
      var mark = $('unsaved');
      var on = unsaved();
      if (mark.hidden === on) mark.hidden = !on;
    }

    // REQUIRES: text is JSON.stringify of a game as the editor holds it, or
    // null when no saved game holds any of it.
    function keep(text) {
      kept = text;
      show();
    }

    // Runs `replace` now when nothing would be lost, else after the user
    // chooses so in the dialog; its safe choice, focused first, keeps the work.
    function beforeReplacing(replace) {
      if (!unsaved()) {
        replace();
        return;
      }
      go = replace;
      Base.open('unsavedDlg');
    }

    function answer(save) {
      var replace = go;
      go = null;
      Base.close('unsavedDlg');
      if (!replace) return;
      if (save) ui.saving.save().then(replace, ignore);
      else replace();
    }

    $('unsavedSave').addEventListener('click', function () { answer(true); });
    $('unsavedDrop').addEventListener('click', function () { answer(false); });
    return { keep: keep, kept: function () { return kept; }, show: show, unsaved: unsaved, beforeReplacing: beforeReplacing };
  }

  // The saved games dialog: its list, opening and deleting.
  function listPart(ui) {
    var desc = ui.desc;
    var $ = Base.$;
    var shown = [];

    function shownTitle(item) {
      return item.title || desc.noun + ' בלי שם';
    }

    // The date and the time of day: saves of one day with one title differ.
    function shortDate(text) {
      var when = new Date(text);
      if (isNaN(when.getTime())) return '';
      return when.toLocaleDateString('he-IL') + ' ' +
        when.toLocaleTimeString('he-IL', { hour: '2-digit', minute: '2-digit' });
    }

    function draw(list) {
      shown = Array.isArray(list) ? list : [];
      var box = $('itemList');
      if (!shown.length) {
        box.innerHTML = '<li class="empty">עוד אין כאן כלום. לוחצים על "שמירה" והמשחק יופיע כאן.</li>';
        return;
      }
      box.innerHTML = shown.map(function (item) {
        var title = shownTitle(item);
        return '<li class="item"><div class="itxt"><b>' + Common.esc(title) + '</b><small>' +
          Common.esc(item.summary || '') + ' · ' + Common.esc(shortDate(item.updated)) +
          '</small></div><button type="button" class="btn btn--gold" data-open="' + Common.esc(item.id) +
          '">פתיחה</button><button type="button" class="x" data-del="' + Common.esc(item.id) +
          '" aria-label="מחיקת ' + Common.esc(title) + '">🗑</button></li>';
      }).join('');
    }

    function show() {
      Base.open('itemsDlg');
      Base.api('/api/saved').then(draw, function () { draw([]); });
    }

    function open(item) {
      Base.api('/api/load', { id: item.id }).then(function (game) {
        ui.changes.beforeReplacing(function () {
          ui.load(game, item.id, true);
          Base.close('itemsDlg');
          Base.toast('נפתח.');
        });
      }, Base.fail);
    }

    function remove(item) {
      var text = '"' + shownTitle(item) + '" יימחק מ"' + desc.mine + '".';
      Base.ask('למחוק?', text, '🗑 מחיקה', function () {
        Base.api('/api/delete', { id: item.id }).then(function (list) {
          if (item.id === ui.id) ui.id = '';
          draw(list);
        }, Base.fail);
      });
    }

    $('itemsBtn').addEventListener('click', show);
    $('itemList').addEventListener('click', function (e) {
      var b = e.target.closest('button');
      if (!b) return;
      var opens = b.hasAttribute('data-open');
      if (!opens && !b.hasAttribute('data-del')) return;
      var id = b.getAttribute(opens ? 'data-open' : 'data-del');
      var item = shown.filter(function (it) { return String(it.id) === id; })[0];
      if (item) (opens ? open : remove)(item);
    });
    return { show: show };
  }

  // Game files for editing elsewhere: writing one, and opening one.
  function filesPart(ui) {
    var desc = ui.desc;
    var $ = Base.$;

    function save() {
      var copy = copyOf(ui.D);
      copy._app = desc.appId;
      Base.api('/api/itemfile', { name: ui.name(), data: copy }).then(function () {
        Base.toast('הקובץ נשמר בתיקייה "' + ui.folder + '".');
      }, Base.fail);
    }

    function choose() {
      var input = $('fileInput');
      input.value = '';
      input.click();
    }

    // The game in a file's text: a game file as the program writes it, or
    // the game page it exports, read back whole. Null for anything else.
    function gameIn(text) {
      var game = null;
      try {
        game = JSON.parse(text);
      } catch (e) {
        game = null;
      }
      if (game !== null) return isObject(game) && game.kind === desc.kind ? game : null;
      var packed = Common.packedInPage(text);
      if (!packed) return null;
      try {
        return desc.unpack(packed);
      } catch (e) {
        return null;
      }
    }

    function open(file) {
      file.text().then(function (text) {
        var game = gameIn(text);
        if (!game) throw new Error(FILE_BAD);
        ui.changes.beforeReplacing(function () {
          ui.load(game, '', true);
          Base.close('itemsDlg');
          Base.toast('הקובץ נפתח. כדי שיופיע ב"' + desc.mine + '", לחצו על "שמירה".');
        });
      }).catch(function () {
        Base.fail(FILE_BAD);
      });
    }

    $('fileSave').addEventListener('click', save);
    $('fileOpen').addEventListener('click', choose);
    $('fileInput').addEventListener('change', function () {
      var file = this.files && this.files[0];
      if (file) open(file);
    });
    return { open: open };
  }

  // A game file opened from the desktop: the program read it and keeps it
  // for the first editor window that asks, which opens it as a picked file
  // is opened (asking first when the working game has unsaved changes).
  // Windows ask when they start and whenever they get the focus back.
  function openedPart(ui) {
    function take() {
      Base.api('/api/opened', {}).then(function (reply) {
        if (typeof reply.error === 'string') {
          Base.fail(reply.error);
        } else if (typeof reply.text === 'string') {
          var name = typeof reply.name === 'string' ? reply.name : '';
          ui.files.open({ name: name, text: function () { return Promise.resolve(reply.text); } });
        }
      }, ignore);
    }
    window.addEventListener('focus', function () {
      if (ui.loaded) take();
    });
    return { take: take };
  }

  // Playing on the screen, the game file to send, and the print kit as
  // printout, PDF and Word.
  function outputsPart(ui) {
    var desc = ui.desc;
    var $ = Base.$;

    function checkedParts() {
      return Array.prototype.map.call($('parts').querySelectorAll('input[type=checkbox]:checked'),
        function (box) { return box.value; });
    }

    // The ink saving travels to the kit in the selection, after the parts.
    function withParts(go) {
      var parts = checkedParts();
      if (!parts.length) {
        Base.fail('סמנו לפחות חלק אחד להדפסה.');
        return;
      }
      var ink = $('inkSaving');
      go(parts, ink && ink.checked ? parts.concat([desc.inkSaving]) : parts);
    }

    function ready(go, word) {
      var blocking = desc.minReady(ui.D);
      if (blocking) {
        Base.fail(blocking);
        return;
      }
      var list = desc.problems(ui.D).list;
      if (!list.length) {
        go();
        return;
      }
      var more = list.length > 1 ? ' (ועוד ' + (list.length - 1) + ')' : '';
      Base.ask('עוד חסרים כמה דברים', list[0] + more + ' ' + word + ' בכל זאת?', 'להמשיך', go);
    }

    // Anything the steps throw or the program refuses ends here too, so the
    // cover never stays up.
    function underCover(text, steps, what) {
      Base.busy(text);
      Promise.resolve().then(steps).then(function () {
        Base.busy('');
        saved(what);
      }, function (err) {
        Base.busy('');
        Base.fail(err);
      });
    }

    function openFolder() {
      Base.api('/api/folder', {}).catch(ignore);
    }

    function saved(what) {
      Base.toast(what + ' נשמר בתיקייה "' + ui.folder + '".', [{ label: '📁 לתיקייה', run: openFolder }]);
    }

    function play() {
      ready(function () {
        Base.api('/api/play', { data: desc.pack(desc.clean(ui.D)) }).catch(Base.fail);
      }, 'לשחק');
    }

    function exportGame() {
      ready(function () {
        var body = { name: ui.name(), data: desc.pack(desc.clean(ui.D)) };
        underCover('שומרים...', function () { return Base.api('/api/export', body); }, desc.exportWhat);
      }, 'לשמור');
    }

    function print() {
      withParts(function (parts, selection) {
        ready(function () {
          Base.api('/api/print', { data: desc.clean(ui.D), parts: selection }).catch(Base.fail);
        }, 'להדפיס');
      });
    }

    function pdf() {
      withParts(function (parts, selection) {
        ready(function () {
          var body = { name: ui.name(), data: desc.clean(ui.D), parts: selection };
          underCover('מכינים את ה-PDF...', function () { return Base.api('/api/pdf', body); }, 'ה-PDF');
        }, 'לשמור');
      });
    }

    function docx() {
      withParts(function (parts, selection) {
        ready(function () {
          var fileName = ui.name();
          underCover('מכינים את קובץ ה-Word...', function () {
            var game = desc.clean(ui.D);
            if (desc.prepare) game = desc.prepare(game, parts);
            return Promise.resolve(game).then(function (prepared) {
              return Base.api('/api/docx', { name: fileName, doc: desc.kitDoc(prepared, selection) });
            });
          }, 'קובץ ה-Word');
        }, 'לשמור');
      });
    }

    function drawParts() {
      var box = $('parts');
      (desc.parts || []).forEach(function (part) {
        var label = document.createElement('label');
        label.className = 'check';
        label.innerHTML = '<input type="checkbox" value="' + Common.esc(part.id) + '" checked> ' +
          Common.esc(part.name) + ' <small>' + Common.esc(part.hint) + '</small>';
        box.appendChild(label);
      });
    }

    // The ink saving is remembered with the preferences as soon as it
    // changes; a failed save leaves the box as the user set it.
    function showPrefs(prefs) {
      var ink = $('inkSaving');
      if (ink) ink.checked = !!(prefs && prefs.inkSaving === true);
    }

    drawParts();
    if ($('inkSaving')) {
      $('inkSaving').addEventListener('change', function () {
        Base.api('/api/prefs', { inkSaving: this.checked }).catch(Base.fail);
      });
    }
    $('playBtn').addEventListener('click', play);
    $('exportBtn').addEventListener('click', exportGame);
    $('printBtn').addEventListener('click', print);
    $('pdfBtn').addEventListener('click', pdf);
    $('docxBtn').addEventListener('click', docx);
    $('folderBtn').addEventListener('click', openFolder);
    return { showPrefs: showPrefs };
  }

  // The new game dialog: one button for each of desc.newOptions.
  function newGamePart(ui) {
    var desc = ui.desc;
    var $ = Base.$;

    function pick(i) {
      var option = desc.newOptions[i];
      ui.changes.beforeReplacing(function () {
        Base.close('newDlg');
        ui.load(option.make(), '', true);
        if (option.msg) {
          Base.toast(option.msg);
        } else if ($('title')) {
          $('title').focus();
        }
      });
    }

    $('newPick').innerHTML = desc.newOptions.map(function (o, i) {
      return '<button type="button" data-new="' + i + '"><span class="ico">' + Common.esc(o.icon) +
        '</span>' + Common.esc(o.label) + '<small>' + Common.esc(o.small) + '</small></button>';
    }).join('');
    $('newBtn').addEventListener('click', function () { Base.open('newDlg'); });
    $('newPick').addEventListener('click', function (e) {
      var b = e.target.closest('button[data-new]');
      if (b) pick(+b.getAttribute('data-new'));
    });
    return {};
  }

  // REQUIRES: Base and Common are loaded; the page holds the elements that the
  // parts wire by id. Returns at once; the first game is drawn when the state
  // reply arrives.
  function run(desc) {
    var ui = {
      desc: desc,
      D: desc.sample(),
      id: '',
      folder: desc.folder,
      loaded: false,
      name: function () {
        return String(ui.D.title || desc.noun).trim();
      },
      load: load
    };

    function update(redraw) {
      if (redraw) desc.fill(ui.D, update);
      desc.preview(ui.D);
      ui.status.draw();
      ui.changes.show();
      ui.draft.later();
    }

    // `opened`: the game is as saved or as a file holds it, so it has no
    // changes of its own yet.
    function load(game, id, opened) {
      ui.D = desc.normalize(game);
      ui.id = typeof id === 'string' ? id : '';
      ui.loaded = true;
      if (opened) ui.changes.keep(JSON.stringify(ui.D));
      desc.fill(ui.D, update);
      update();
    }

    // The draft of the last session: its changes are those that its saved
    // game lacks, or, unlinked, all that the sample lacks. Until the saved
    // game is read it counts as saved.
    function resume(draft) {
      var id = typeof draft.id === 'string' ? draft.id : '';
      var base = JSON.stringify(desc.normalize(id ? draft.data : desc.sample()));
      ui.changes.keep(base);
      load(draft.data, id);
      if (!id) return;
      Base.api('/api/load', { id: id }).then(function (game) {
        if (ui.changes.kept() === base) ui.changes.keep(JSON.stringify(desc.normalize(game)));
      }, function () {
        if (ui.changes.kept() === base) ui.changes.keep(null);
      });
    }

    ui.status = statusPart(ui);
    ui.draft = draftPart(ui);
    ui.changes = changesPart(ui);
    ui.saving = savingPart(ui);
    ui.list = listPart(ui);
    ui.files = filesPart(ui);
    ui.opened = openedPart(ui);
    ui.outputs = outputsPart(ui);
    ui.newGame = newGamePart(ui);
    Base.$('aboutBtn').addEventListener('click', function () { Base.showAbout(false); });

    // After the first-run terms the keyboard starts at the game's title.
    var afterTerms = {
      firstRunDone: function () {
        if (Base.$('title')) Base.$('title').focus();
      }
    };
    // A draft of a game of this kind.
    function fits(draft) {
      return isObject(draft) && isObject(draft.data) && draft.data.kind === desc.kind;
    }

    var left = ui.draft.takeLeft();
    Base.start(desc.about, afterTerms).then(function (state) {
      if (state && state.folder) ui.folder = state.folder;
      ui.outputs.showPrefs(state && state.prefs);
      var draft = state && state.draft;
      // What this tab held as it reloaded is never older than the draft read.
      if (fits(left)) {
        resume(left);
        ui.draft.post();
      } else if (fits(draft)) {
        resume(draft);
      } else {
        load(desc.sample(), '', true);
      }
      ui.opened.take();
    }, function (err) {
      if (fits(left)) {
        resume(left);
      } else {
        load(desc.sample(), '', true);
      }
      Base.fail(err);
    });

    return { update: update, get: function () { return ui.D; } };
  }

  return { run: run, themes: themes };
})();
