var UIKit = (function () {
  'use strict';

  var DRAFT_DELAY_MS = 700;
  var STATUS_MAX_PROBLEMS = 20;
  var THEME_ART_SIZE = 40;
  var FILE_BAD = 'הקובץ הזה לא מתאים לתוכנה.';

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

  // The words of a refusal (Base.api fails with a plain Error holding the
  // program's Hebrew sentence); a fault of the page's own script shows the
  // general sentence, never the script's English.
  function message(err) {
    if (err && err.name === 'Error' && err.message) return err.message;
    if (typeof err === 'string' && err) return err;
    return 'משהו לא הצליח. נסו שוב.';
  }

  function isObject(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  }

  function copyOf(d) {
    return JSON.parse(JSON.stringify(d));
  }

  // REQUIRES: Base and Common are loaded; the page holds the elements that the
  // shell wires by id. Returns at once; the first game is drawn when the state
  // reply arrives.
  function run(desc) {
    var $ = Base.$;
    var S = { D: desc.sample(), id: '', folder: desc.folder, timer: 0 };
    // Until the first load the page holds only the sample: posting that as
    // the draft would overwrite the game and the link kept on disk.
    var loaded = false;
    var shownList = [];
    var shownStatus = null;

    function bad(err) {
      Base.toast(message(err), null, true);
    }

    function ignore() {}

    function postDraft() {
      if (!loaded) return;
      Base.api('/api/draft', { id: S.id, data: S.D }).catch(ignore);
    }

    // Redrawn on every key stroke: the box is touched only when its text
    // changes, so typing does not lay out the side column again each time.
    function drawStatus() {
      var box = $('status');
      var p = desc.problems(S.D);
      var summary = Common.esc(desc.summary(S.D));
      var cls = 'status';
      var html;
      if (!p.list.length) {
        var tip = desc.advice ? desc.advice(S.D) : '';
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
      if (html !== shownStatus) {
        box.innerHTML = html;
        shownStatus = html;
      }
    }

    function update(redraw) {
      if (redraw) desc.fill(S.D, update);
      desc.preview(S.D);
      drawStatus();
      clearTimeout(S.timer);
      S.timer = setTimeout(postDraft, DRAFT_DELAY_MS);
    }

    function load(game, id) {
      S.D = desc.normalize(game);
      S.id = typeof id === 'string' ? id : '';
      loaded = true;
      desc.fill(S.D, update);
      update();
    }

    function name() {
      return String(S.D.title || desc.noun).trim();
    }

    function checkedParts() {
      return Array.prototype.map.call($('parts').querySelectorAll('input[type=checkbox]:checked'),
        function (box) { return box.value; });
    }

    function withParts(go) {
      var parts = checkedParts();
      if (!parts.length) {
        Base.toast('סמנו לפחות חלק אחד להדפסה.', null, true);
        return;
      }
      go(parts);
    }

    function ready(go, word) {
      var blocking = desc.minReady(S.D);
      if (blocking) {
        Base.toast(blocking, null, true);
        return;
      }
      var list = desc.problems(S.D).list;
      if (!list.length) {
        go();
        return;
      }
      var more = list.length > 1 ? ' (ועוד ' + (list.length - 1) + ')' : '';
      Base.ask('עוד חסרים כמה דברים', list[0] + more + ' ' + word + ' בכל זאת?', 'להמשיך', go);
    }

    function withBusy(text, promise) {
      Base.busy(text);
      return promise.then(function (reply) {
        Base.busy('');
        return reply;
      }, function (err) {
        Base.busy('');
        bad(err);
        throw err;
      });
    }

    function openFolder() {
      Base.api('/api/folder', {}).catch(ignore);
    }

    function saved(what) {
      Base.toast(what + ' נשמר בתיקייה "' + S.folder + '".', [{ label: '📁 לתיקייה', run: openFolder }]);
    }

    function play() {
      ready(function () {
        Base.api('/api/play', { data: desc.pack(desc.clean(S.D)) }).catch(bad);
      }, 'לשחק');
    }

    function exportGame() {
      ready(function () {
        var body = { name: name(), data: desc.pack(desc.clean(S.D)) };
        withBusy('שומרים...', Base.api('/api/export', body)).then(function () {
          saved(desc.exportWhat);
        }, ignore);
      }, 'לשמור');
    }

    function print() {
      withParts(function (parts) {
        ready(function () {
          Base.api('/api/print', { data: desc.clean(S.D), parts: parts }).catch(bad);
        }, 'להדפיס');
      });
    }

    function pdf() {
      withParts(function (parts) {
        ready(function () {
          var body = { name: name(), data: desc.clean(S.D), parts: parts };
          withBusy('מכינים את ה-PDF...', Base.api('/api/pdf', body)).then(function () {
            saved('ה-PDF');
          }, ignore);
        }, 'לשמור');
      });
    }

    function docx() {
      withParts(function (parts) {
        ready(function () {
          var fileName = name();
          Base.busy('מכינים את קובץ ה-Word...');
          // Anything the page's own steps throw ends here too, so the cover
          // never stays up.
          Promise.resolve().then(function () {
            var game = desc.clean(S.D);
            return desc.prepare ? desc.prepare(game, parts) : game;
          }).then(function (game) {
            return Base.api('/api/docx', { name: fileName, doc: desc.kitDoc(game, parts) });
          }).then(function () {
            Base.busy('');
            saved('קובץ ה-Word');
          }, function (err) {
            Base.busy('');
            bad(err);
          });
        }, 'לשמור');
      });
    }

    function save() {
      var copy = copyOf(S.D);
      copy._summary = desc.summary(S.D);
      Base.api('/api/save', { id: S.id, data: copy }).then(function (reply) {
        if (typeof reply.id === 'string') S.id = reply.id;
        postDraft();
        Base.toast('נשמר ב"' + desc.mine + '".');
      }, bad);
    }

    function shownTitle(item) {
      return item.title || desc.noun + ' בלי שם';
    }

    function shortDate(text) {
      var when = new Date(text);
      return isNaN(when.getTime()) ? '' : when.toLocaleDateString('he-IL');
    }

    function drawList(list) {
      shownList = Array.isArray(list) ? list : [];
      var box = $('itemList');
      if (!shownList.length) {
        box.innerHTML = '<li class="empty">עוד אין כאן כלום. לוחצים על "שמירה" והמשחק יופיע כאן.</li>';
        return;
      }
      box.innerHTML = shownList.map(function (item) {
        var title = shownTitle(item);
        return '<li class="item"><div class="itxt"><b>' + Common.esc(title) + '</b><small>' +
          Common.esc(item.summary || '') + ' · ' + Common.esc(shortDate(item.updated)) +
          '</small></div><button type="button" class="btn btn--gold" data-open="' + Common.esc(item.id) +
          '">פתיחה</button><button type="button" class="x" data-del="' + Common.esc(item.id) +
          '" aria-label="מחיקת ' + Common.esc(title) + '">🗑</button></li>';
      }).join('');
    }

    function showList() {
      Base.open('itemsDlg');
      Base.api('/api/saved').then(drawList, function () { drawList([]); });
    }

    function openSaved(item) {
      Base.api('/api/load', { id: item.id }).then(function (game) {
        load(game, item.id);
        Base.close('itemsDlg');
        Base.toast('נפתח.');
      }, bad);
    }

    function deleteSaved(item) {
      var text = '"' + shownTitle(item) + '" יימחק מ"' + desc.mine + '".';
      Base.ask('למחוק?', text, '🗑 מחיקה', function () {
        Base.api('/api/delete', { id: item.id }).then(function (list) {
          if (item.id === S.id) S.id = '';
          drawList(list);
        }, bad);
      });
    }

    function saveFile() {
      var copy = copyOf(S.D);
      copy._app = desc.appId;
      Base.api('/api/itemfile', { name: name(), data: copy }).then(function () {
        Base.toast('הקובץ נשמר בתיקייה "' + S.folder + '".');
      }, bad);
    }

    function chooseFile() {
      var input = $('fileInput');
      input.value = '';
      input.click();
    }

    function openFile(file) {
      file.text().then(function (text) {
        var game = JSON.parse(text);
        if (!isObject(game) || game.kind !== desc.kind) throw new Error(FILE_BAD);
        load(game);
        Base.close('itemsDlg');
        Base.toast('הקובץ נפתח. כדי שיופיע ב"' + desc.mine + '", לחצו על "שמירה".');
      }).catch(function () {
        Base.toast(FILE_BAD, null, true);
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

    function drawNewOptions() {
      $('newPick').innerHTML = desc.newOptions.map(function (o, i) {
        return '<button type="button" data-new="' + i + '"><span class="ico">' + Common.esc(o.icon) +
          '</span>' + Common.esc(o.label) + '<small>' + Common.esc(o.small) + '</small></button>';
      }).join('');
    }

    function pickNew(i) {
      var option = desc.newOptions[i];
      Base.close('newDlg');
      load(option.make());
      if (option.msg) {
        Base.toast(option.msg);
      } else if ($('title')) {
        $('title').focus();
      }
    }

    function wire() {
      drawParts();
      drawNewOptions();
      $('playBtn').addEventListener('click', play);
      $('exportBtn').addEventListener('click', exportGame);
      $('printBtn').addEventListener('click', print);
      $('pdfBtn').addEventListener('click', pdf);
      $('docxBtn').addEventListener('click', docx);
      $('folderBtn').addEventListener('click', openFolder);
      $('saveBtn').addEventListener('click', save);
      $('newBtn').addEventListener('click', function () { Base.open('newDlg'); });
      $('newPick').addEventListener('click', function (e) {
        var b = e.target.closest('button[data-new]');
        if (b) pickNew(+b.getAttribute('data-new'));
      });
      $('itemsBtn').addEventListener('click', showList);
      $('itemList').addEventListener('click', function (e) {
        var b = e.target.closest('button');
        if (!b) return;
        var opens = b.hasAttribute('data-open');
        if (!opens && !b.hasAttribute('data-del')) return;
        var id = b.getAttribute(opens ? 'data-open' : 'data-del');
        var item = shownList.filter(function (it) { return String(it.id) === id; })[0];
        if (item) (opens ? openSaved : deleteSaved)(item);
      });
      $('fileSave').addEventListener('click', saveFile);
      $('fileOpen').addEventListener('click', chooseFile);
      $('fileInput').addEventListener('change', function () {
        var file = this.files && this.files[0];
        if (file) openFile(file);
      });
      $('aboutBtn').addEventListener('click', function () { Base.showAbout(false); });
      document.addEventListener('keydown', function (e) {
        if ((e.ctrlKey || e.metaKey) && (e.key === 's' || e.key === 'ד')) {
          e.preventDefault();
          save();
        }
      });
      window.addEventListener('pagehide', postDraft);
    }

    wire();
    Base.start(desc.about).then(function (state) {
      if (state && state.folder) S.folder = state.folder;
      var draft = state && state.draft;
      if (isObject(draft) && isObject(draft.data) && draft.data.kind === desc.kind) {
        load(draft.data, draft.id);
      } else {
        load(desc.sample());
      }
    }, function (err) {
      load(desc.sample());
      bad(err);
    });

    return { update: update, get: function () { return S.D; } };
  }

  return { run: run, themes: themes };
})();
