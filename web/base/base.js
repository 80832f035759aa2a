var TOKEN = "__TOKEN__";
var Base = (function () {
  'use strict';

  // Filled in by the build with the maker's site address; empty in a build
  // without one, which then shows no site and asks none.
  var SITE = '%%PELORIN_SITE_URL%%';
  var NO_SITE_PRIVACY = 'התוכנה לא פונה לשום אתר ולא שולחת שום מידע עליכם או על המחשב.';
  var NO_UPDATES = 'בגרסה הזאת אין בדיקת עדכונים.';
  var HEARTBEAT_MS = 5000;
  var TOAST_MS = 5000;
  var TOAST_WITH_BUTTONS_MS = 12000;
  var FOCUS_DELAY_MS = 30;
  var QUIET_CHECK_DELAY_MS = 1500;

  var NO_REPLY = 'התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.';
  var FAILED = 'משהו לא הצליח. נסו שוב.';
  var KEEPALIVE_MAX_BYTES = 60 * 1024;

  var toastTimer = null;
  var focusStack = [];
  // The dialogs shown through open(), the last on top, and what the top one
  // made inert behind it.
  var shownDialogs = [];
  var madeInert = [];
  // Stay usable under a dialog: a message may need its buttons, and the busy
  // veil covers the dialog too.
  var ABOVE_DIALOGS = ['toast', 'busy'];
  var news = null;
  var heartbeat = null;

  function $(id) {
    return document.getElementById(id);
  }

  function noop() {}

  // What the program or the page says to the user about a failure. Only a
  // refusal carries words meant for the user; any other error is a fault of
  // the page itself, and its words (English, for developers) stay unseen.
  function refusal(text) {
    var err = new Error(text);
    err.name = 'Refusal';
    return err;
  }

  function failText(why) {
    if (typeof why === 'string' && why) return why;
    if (why && why.name === 'Refusal' && why.message) return why.message;
    return FAILED;
  }

  // The one way a failure reaches the user: a refusal of the program, a
  // sentence of the page's own, or the general sentence for anything else.
  function fail(why) {
    toast(failText(why), null, true);
  }

  // Resolves with the parsed reply (an empty object when the body is not
  // JSON); rejects with a refusal whose message is the text to show the user.
  // A body may come already as JSON text. With `leaving`, a small request
  // outlives the page that sends it.
  function api(path, body, leaving) {
    var hasBody = body !== undefined && body !== null;
    var init = {
      method: hasBody ? 'POST' : 'GET',
      headers: { 'X-Token': TOKEN, 'Content-Type': 'application/json' },
      cache: 'no-store'
    };
    if (hasBody) init.body = typeof body === 'string' ? body : JSON.stringify(body);
    // The browser lets a page leave behind only 64 KiB of bodies in all.
    if (leaving && hasBody && init.body.length < KEEPALIVE_MAX_BYTES &&
        new TextEncoder().encode(init.body).length < KEEPALIVE_MAX_BYTES) {
      init.keepalive = true;
    }
    return fetch(path, init).then(function (res) {
      // A body cut off half-way means the program went away mid-reply.
      return res.text().then(function (text) {
        var data;
        try {
          data = JSON.parse(text);
        } catch (e) {
          data = {};
        }
        if (res.status < 200 || res.status > 299) {
          var msg = data && typeof data.error === 'string' && data.error ? data.error : FAILED;
          throw refusal(msg);
        }
        return data;
      }, function () {
        throw refusal(NO_REPLY);
      });
    }, function () {
      throw refusal(NO_REPLY);
    });
  }

  function link(url) {
    api('/api/link', { url: url }).catch(noop);
  }

  function button(label, cls) {
    var b = document.createElement('button');
    b.type = 'button';
    b.className = cls;
    b.textContent = label;
    return b;
  }

  function hideToast() {
    clearTimeout(toastTimer);
    toastTimer = null;
    $('toast').hidden = true;
  }

  // Each button is a pair [label, action]; {label, run} is taken as well.
  function toast(text, buttons, bad) {
    var strip = $('toast');
    var row = $('toastBtns');
    $('toastText').textContent = text == null ? '' : String(text);
    row.textContent = '';
    var list = Array.isArray(buttons) ? buttons : [];
    list.forEach(function (item) {
      var label = Array.isArray(item) ? item[0] : item && item.label;
      var action = Array.isArray(item) ? item[1] : item && (item.run || item.action);
      var b = button(label == null ? '' : String(label), 'btn');
      b.addEventListener('click', function () {
        hideToast();
        if (typeof action === 'function') action();
      });
      row.appendChild(b);
    });
    strip.classList.toggle('bad', bad === true);
    strip.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(hideToast, list.length ? TOAST_WITH_BUTTONS_MS : TOAST_MS);
  }

  function busy(text) {
    var shown = text != null && String(text) !== '';
    $('busyText').textContent = shown ? String(text) : 'רגע...';
    $('busy').hidden = !shown;
  }

  function canFocus(el) {
    return !el.disabled && el.getClientRects().length > 0;
  }

  // A field marked data-first takes the focus when it is shown; else the
  // first field or button that is not a close button.
  function focusInto(box) {
    if (box.hidden) return;
    var marked = box.querySelectorAll('[data-first]');
    var pick = null;
    for (var m = 0; m < marked.length && !pick; m++) {
      if (canFocus(marked[m])) pick = marked[m];
    }
    var fields = box.querySelectorAll(
      'input:not([type="hidden"]), textarea, select, button:not(.x)');
    for (var i = 0; i < fields.length && !pick; i++) {
      if (canFocus(fields[i])) pick = fields[i];
    }
    if (!pick) {
      var buttons = box.querySelectorAll('button');
      for (var j = 0; j < buttons.length && !pick; j++) {
        if (canFocus(buttons[j])) pick = buttons[j];
      }
    }
    if (pick) pick.focus();
  }

  function topDialog() {
    return shownDialogs.length ? shownDialogs[shownDialogs.length - 1] : null;
  }

  // Everything beside the top dialog takes neither the pointer, the keys nor
  // the focus; elements that were inert before are left as they are.
  function holdBehind() {
    madeInert.forEach(function (el) {
      el.inert = false;
    });
    madeInert = [];
    var top = topDialog();
    if (!top) return;
    Array.prototype.forEach.call(document.body.children, function (el) {
      if (el === top || el.inert || ABOVE_DIALOGS.indexOf(el.id) >= 0 || el.tagName === 'SCRIPT') return;
      el.inert = true;
      madeInert.push(el);
    });
  }

  function tabStops(box) {
    var all = box.querySelectorAll('a[href], button, input, select, textarea, [tabindex]');
    return Array.prototype.filter.call(all, function (el) {
      return el.tabIndex >= 0 && !(el.type === 'hidden') && canFocus(el) && !el.closest('[hidden]');
    });
  }

  // Tab and Shift+Tab go round the top dialog's own fields and buttons.
  function keepTabInside(ev) {
    var top = topDialog();
    if (ev.key !== 'Tab' || !top) return;
    var stops = tabStops(top);
    if (!stops.length) {
      ev.preventDefault();
      return;
    }
    var at = stops.indexOf(document.activeElement);
    var next = null;
    if (ev.shiftKey && at <= 0) next = stops[stops.length - 1];
    else if (!ev.shiftKey && (at < 0 || at === stops.length - 1)) next = stops[0];
    if (next) {
      ev.preventDefault();
      next.focus();
    }
  }

  function dialogShown() {
    return shownDialogs.length > 0;
  }

  function open(id) {
    var box = $(id);
    if (!box) return;
    // Opening a shown dialog again must not leave a second entry on the
    // focus stack, or a later close would hand the focus to the wrong place.
    if (box.hidden) {
      focusStack.push(document.activeElement);
      box.hidden = false;
      shownDialogs.push(box);
      holdBehind();
    }
    setTimeout(function () {
      focusInto(box);
    }, FOCUS_DELAY_MS);
  }

  function close(id) {
    var box = $(id);
    if (!box || box.hidden) return;
    box.hidden = true;
    var at = shownDialogs.indexOf(box);
    if (at >= 0) shownDialogs.splice(at, 1);
    holdBehind();
    var back = focusStack.pop();
    if (back && back !== document.body && typeof back.focus === 'function' &&
        document.contains(back)) {
      back.focus();
    }
  }

  function ask(title, text, yes, run) {
    $('askTitle').textContent = title == null ? '' : String(title);
    $('askText').textContent = text == null ? '' : String(text);
    var yesBtn = $('askYes');
    yesBtn.textContent = yes ? String(yes) : 'כן';
    yesBtn.onclick = function () {
      close('askDlg');
      if (typeof run === 'function') run();
    };
    open('askDlg');
  }

  function showAbout(first) {
    $('firstRun').hidden = !first;
    $('aboutX').hidden = !!first;
    $('startBtn').disabled = !$('agree').checked;
    open('about');
  }

  function showNews() {
    var strip = $('news');
    if (!strip) return;
    var ads = news && Array.isArray(news.ads) ? news.ads : null;
    if (!ads || !ads.length) {
      strip.hidden = true;
      strip.textContent = '';
      return;
    }
    var ad = ads[0] && typeof ads[0] === 'object' ? ads[0] : {};
    strip.textContent = '';
    strip.classList.add('news');

    var icon = document.createElement('span');
    icon.className = 'news__icon';
    icon.setAttribute('aria-hidden', 'true');
    icon.textContent = '📣';
    strip.appendChild(icon);

    var para = document.createElement('p');
    if (ad.title) {
      var title = document.createElement('b');
      title.textContent = String(ad.title);
      para.appendChild(title);
      para.appendChild(document.createTextNode(' '));
    }
    para.appendChild(document.createTextNode(ad.text == null ? '' : String(ad.text)));
    strip.appendChild(para);

    if (ad.link) {
      var go = button(ad.label ? String(ad.label) : 'לפרטים', 'btn btn--gold');
      go.addEventListener('click', function () {
        link(String(ad.link));
      });
      strip.appendChild(go);
    }

    var x = button('×', 'x');
    x.setAttribute('aria-label', 'סגירת ההודעה');
    x.addEventListener('click', function () {
      api('/api/adseen', { id: ad.id }).catch(noop);
      if (news && Array.isArray(news.ads)) news.ads.shift();
      showNews();
    });
    strip.appendChild(x);
    strip.hidden = false;
  }

  // The loud check reports in the about box; the quiet one speaks only when
  // there is something new.
  function checkUpdates(loud) {
    var line = $('updText');
    if (loud) {
      line.textContent = 'בודקים...';
      line.hidden = false;
    }
    return api('/api/news').then(function (reply) {
      news = reply;
      var newer = reply.newer === true;
      var latest = reply.latest == null ? '' : String(reply.latest);
      var download = function () {
        link(reply.url);
      };
      if (loud) {
        if (reply.error === true) {
          line.textContent = 'לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט.';
        } else if (newer) {
          line.textContent = 'יש גרסה חדשה: ' + latest + (reply.notes ? '. ' + reply.notes : '');
        } else {
          line.textContent = 'יש לכם את הגרסה החדשה ביותר.';
        }
        if (newer) {
          line.appendChild(document.createElement('br'));
          var get = button('⬇ להורדת הגרסה החדשה', 'btn btn--gold');
          get.addEventListener('click', download);
          line.appendChild(get);
        }
      } else if (newer) {
        toast('יש גרסה חדשה של התוכנה (' + latest + '). העבודות השמורות יישארו.',
              [['⬇ להורדה', download]]);
      }
      showNews();
    }, function () {
      if (loud) line.textContent = 'לא הצלחנו לבדוק עכשיו.';
    });
  }

  function beat() {
    fetch('/alive', { cache: 'no-store' }).catch(noop);
  }

  function start(aboutText, ready) {
    $('aboutText').textContent = aboutText == null ? '' : String(aboutText);
    if (heartbeat === null) heartbeat = setInterval(beat, HEARTBEAT_MS);
    return api('/api/state').then(function (state) {
      $('startBtn').onclick = function () {
        api('/api/accept', {}).catch(noop);
        close('about');
        if (ready && typeof ready.firstRunDone === 'function') ready.firstRunDone();
      };
      var prefs = state && state.prefs;
      if (!prefs || prefs.accepted !== true) showAbout(true);
      if (SITE) {
        setTimeout(function () {
          checkUpdates(false);
        }, QUIET_CHECK_DELAY_MS);
      }
      return state;
    });
  }

  document.addEventListener('click', function (ev) {
    var target = ev.target;
    if (!(target instanceof Element)) return;
    var closer = target.closest('[data-close]');
    if (closer) {
      close(closer.getAttribute('data-close'));
      return;
    }
    // Only a click on the backdrop itself lands here: the dialog box
    // covers the rest. The about box ignores it on purpose.
    if (target.classList.contains('overlay')) {
      if (target.id !== 'about') close(target.id);
      return;
    }
    var a = target.closest('a[href]');
    if (a && a.href.indexOf('https://') === 0) {
      ev.preventDefault();
      link(a.href);
    }
  });

  document.addEventListener('keydown', keepTabInside);
  document.addEventListener('keydown', function (ev) {
    if (ev.key !== 'Escape') return;
    var shown = Array.prototype.filter.call(document.querySelectorAll('.overlay'), function (o) {
      return !o.hidden;
    });
    var top = topDialog() || shown[shown.length - 1];
    if (top && !(top.id === 'about' && !$('firstRun').hidden)) {
      close(top.id);
      ev.preventDefault();
      ev.stopPropagation();
      return;
    }
    if (!$('toast').hidden) hideToast();
  });

  $('toastX').addEventListener('click', hideToast);
  $('aboutX').addEventListener('click', function () {
    close('about');
  });
  $('agree').addEventListener('change', function () {
    $('startBtn').disabled = !$('agree').checked;
  });
  if (SITE) {
    $('siteBtn').addEventListener('click', function () {
      link(SITE);
    });
    $('updBtn').addEventListener('click', function () {
      checkUpdates(true);
    });
  } else {
    $('aboutFoot').hidden = true;
    $('privacyNet').textContent = NO_SITE_PRIVACY;
    $('updText').textContent = NO_UPDATES;
    $('updText').hidden = false;
  }

  return {
    $: $,
    api: api,
    fail: fail,
    failText: failText,
    toast: toast,
    busy: busy,
    open: open,
    close: close,
    dialogShown: dialogShown,
    ask: ask,
    showAbout: showAbout,
    start: start
  };
})();
