var Common = (function () {
  'use strict';

  // Key order is the order of the editor's theme picker.
  var THEMES = {
    chanukah: { name: 'חנוכה', a: '#f0c04f', b: '#0b1d49', c: '#1a4fc4', ink: '#0b1d49', paper: '#fffaf0' },
    purim: { name: 'פורים', a: '#ff8a3d', b: '#3b0f5c', c: '#8e2bd1', ink: '#3b0f5c', paper: '#fff7f2' },
    pesach: { name: 'פסח', a: '#d9a441', b: '#5a1020', c: '#a3263c', ink: '#5a1020', paper: '#fffaf3' },
    torah: { name: 'תורה ופרשה', a: '#e6c27a', b: '#2a1b0e', c: '#7a4a1f', ink: '#2a1b0e', paper: '#fffbf3' },
    kids: { name: 'ילדים', a: '#ffd23f', b: '#0d3b66', c: '#ee4266', ink: '#0d3b66', paper: '#fffdf2' },
    general: { name: 'כללי', a: '#38d39f', b: '#06283d', c: '#1363a8', ink: '#06283d', paper: '#f6fbff' }
  };
  var FALLBACK_THEME = 'general';

  // Own keys only: a key such as "constructor" must not find Object's members.
  function isTheme(key) {
    return typeof key === 'string' && Object.prototype.hasOwnProperty.call(THEMES, key);
  }

  function themeOf(key) {
    return THEMES[isTheme(key) ? key : FALLBACK_THEME];
  }

  // The text form: missing and null are empty, anything else is String(v).
  // A value without any text form (an object without a prototype) is empty
  // too, so that the callers that must never fail do not.
  function text(v) {
    if (v === undefined || v === null) return '';
    try {
      return String(v);
    } catch (e) {
      return '';
    }
  }

  var HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

  function esc(s) {
    return text(s).replace(/[&<>"']/g, function (ch) {
      return HTML_ESCAPES[ch];
    });
  }

  // Lengths are UTF-16 code units, so a cut may split a surrogate pair.
  function str(v, max) {
    var s = text(v);
    return typeof max === 'number' && s.length > max ? s.slice(0, Math.max(0, max)) : s;
  }

  // Leading white space and one sign, then digits up to the first non-digit.
  // Nothing readable gives def as it is; a reading is clamped to lo..hi.
  function int(v, lo, hi, def) {
    var m = /^\s*([+-]?)(\d+)/.exec(text(v));
    if (!m) return def;
    var n = Number(m[2]);
    if (m[1] === '-') n = -n;
    n = Math.min(hi, Math.max(lo, n));
    return n + 0; // no negative zero
  }

  // mulberry32; a state of 0 starts as 1 so that seed 0 is not degenerate.
  // Every step keeps 32 bits: Math.imul keeps the low half of a product and
  // the bitwise operators reduce sums modulo 2^32.
  function rng(seed) {
    var s;
    try {
      s = Number(seed) >>> 0;
    } catch (e) {
      s = 0; // a value that has no number form at all, such as a symbol
    }
    if (s === 0) s = 1;
    return function () {
      s = (s + 0x6d2b79f5) >>> 0;
      var t = s;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  function shuffle(list, r) {
    var out = Array.prototype.slice.call(list);
    for (var i = out.length - 1; i > 0; i--) {
      var j = Math.floor(r() * (i + 1));
      var tmp = out[i];
      out[i] = out[j];
      out[j] = tmp;
    }
    return out;
  }

  function newSeed() {
    return Math.floor(Math.random() * 2147483647) + 1;
  }

  // ---- theme pictures ------------------------------------------------------
  // Each picture lives in a 80 x 76 box: `lines` are stroked 3 wide in the
  // accent colour and never filled, `solid` shapes are filled with it.

  function r1(x) {
    return Math.round(x * 10) / 10;
  }

  // A closed star outline with `points` tips, the first tip straight up.
  function starPath(cx, cy, outer, inner, points) {
    var d = '';
    for (var k = 0; k < points * 2; k++) {
      var rad = k % 2 ? inner : outer;
      var ang = -Math.PI / 2 + (k * Math.PI) / points;
      d += (k ? 'L' : 'M') + r1(cx + rad * Math.cos(ang)) + ' ' + r1(cy + rad * Math.sin(ang));
    }
    return '<path d="' + d + 'Z"/>';
  }

  // A flame whose round bottom sits at (x, y) and whose tip points up.
  function flame(x, y) {
    return (
      '<path d="M' + x + ' ' + (y - 8) + 'C' + (x + 1) + ' ' + (y - 5) + ' ' + (x + 3.2) + ' ' + (y - 3.5) + ' ' +
      (x + 3.2) + ' ' + (y - 1.5) + 'A3.2 3.2 0 0 1 ' + (x - 3.2) + ' ' + (y - 1.5) + 'C' + (x - 3.2) + ' ' +
      (y - 3.5) + ' ' + (x - 1) + ' ' + (y - 5) + ' ' + x + ' ' + (y - 8) + 'Z"/>'
    );
  }

  function chanukah() {
    var lines = '<path d="M40 24V66M28 67H52M33 72H47M30 67L33 72M50 67L47 72M36 36H44"/>';
    var solid = flame(40, 19);
    // Four nested arms, 8 apart, so the nine lights stand at equal spacing.
    for (var w = 8; w <= 32; w += 8) {
      var bottom = 38 + w * 0.65;
      lines += '<path d="M' + (40 - w) + ' 36Q' + (40 - w) + ' ' + bottom + ' 40 ' + bottom + 'Q' + (40 + w) + ' ' +
        bottom + ' ' + (40 + w) + ' 36"/>';
      lines += '<path d="M' + (40 - w) + ' 36V29M' + (40 + w) + ' 36V29"/>';
      solid += flame(40 - w, 25) + flame(40 + w, 25);
    }
    return { lines: lines, solid: solid };
  }

  function purim() {
    return {
      lines:
        '<path d="M12 46C20 37 32 37 40 43C48 37 60 37 68 46C71 57 63 66 53 66C47 66 43 61 40 58C37 61 33 66 ' +
        '27 66C17 66 9 57 12 46Z"/>' +
        '<circle cx="27" cy="51" r="5"/><circle cx="53" cy="51" r="5"/>' +
        '<path d="M12 46C4 42 3 34 10 32C16 30 17 37 12 38C6 39 4 30 8 23C10 19 10 16 9 13"/>' +
        '<path d="M68 46C76 42 77 34 70 32C64 30 63 37 68 38C74 39 76 30 72 23C70 19 70 16 71 13"/>',
      solid: '<circle cx="9" cy="12" r="3.5"/><circle cx="71" cy="12" r="3.5"/>'
    };
  }

  function pesach() {
    return {
      lines:
        '<path d="M25 10H55C55 28 49 38 40 38C31 38 25 28 25 10Z"/><path d="M27 20H53"/>' +
        '<path d="M40 38V62M29 68H51M32 68Q40 60 48 68"/>' +
        '<rect x="3" y="54" width="19" height="15" rx="3"/><rect x="58" y="54" width="19" height="15" rx="3"/>',
      solid:
        '<circle cx="9.5" cy="61.5" r="1.8"/><circle cx="15.5" cy="61.5" r="1.8"/>' +
        '<circle cx="64.5" cy="61.5" r="1.8"/><circle cx="70.5" cy="61.5" r="1.8"/>'
    };
  }

  function torah() {
    // Lines of writing run right to left, so the short last line keeps to the right.
    return {
      lines:
        '<path d="M14 10V66M66 10V66"/><rect x="20" y="14" width="40" height="48" rx="1.5"/>' +
        '<path d="M14 14H20M14 62H20M60 14H66M60 62H66"/>' +
        '<path d="M27 25H53M27 33H53M27 41H53M38 49H53"/>',
      solid:
        '<circle cx="14" cy="6" r="4"/><circle cx="14" cy="70" r="4"/>' +
        '<circle cx="66" cy="6" r="4"/><circle cx="66" cy="70" r="4"/>'
    };
  }

  function kids() {
    return {
      lines:
        '<circle cx="21" cy="55" r="14"/><path d="M8 51C16 55 26 55 34 51M21 41C27 48 27 62 21 69"/>' +
        '<path d="M61 8L73 68H49Z"/>' +
        starPath(22, 21, 15, 6.2, 5),
      solid: ''
    };
  }

  function general() {
    return {
      lines:
        '<path d="M31 50C31 42 22 38 22 28A18 18 0 1 1 58 28C58 38 49 42 49 50Z"/>' +
        '<path d="M31 57H49M34 64H46"/><path d="M35 50V42L40 36L45 42V50"/>',
      solid: starPath(67, 13, 10, 2.6, 4) + starPath(10, 32, 6.5, 1.8, 4)
    };
  }

  var PICTURES = {
    chanukah: chanukah,
    purim: purim,
    pesach: pesach,
    torah: torah,
    kids: kids,
    general: general
  };

  function art(theme, size) {
    var width = Number(size) || 80;
    var height = width * 0.95; // written as the language writes the product, unrounded
    var open =
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 80 76" width="' + width + '" height="' + height +
      '" aria-hidden="true">';
    if (!isTheme(theme)) return open + '</svg>';
    var colour = themeOf(theme).a;
    var pic = PICTURES[theme]();
    return (
      open +
      '<g fill="none" stroke="' + colour + '" stroke-width="3" stroke-linecap="round" stroke-linejoin="round">' +
      pic.lines + '</g>' +
      (pic.solid ? '<g fill="' + colour + '" stroke="none">' + pic.solid + '</g>' : '') +
      '</svg>'
    );
  }

  // A page element's style takes custom properties only through setProperty;
  // a plain style object (an element made outside a page) takes them as members.
  function themeVars(el, theme) {
    var t = themeOf(theme);
    var style = el.style;
    var set =
      typeof style.setProperty === 'function'
        ? function (name, value) {
            style.setProperty(name, value);
          }
        : function (name, value) {
            style[name] = value;
          };
    set('--ta', t.a);
    set('--tb', t.b);
    set('--tc', t.c);
  }

  // A text run of a Word document: the look object gains its text.
  function R(value, o) {
    var run = o || {};
    run.text = text(value);
    return run;
  }

  // ---- packed games --------------------------------------------------------
  // A light XOR scramble over UTF-8 so that answers are not readable at a
  // glance in a page's source. It is not encryption: the reader ships with it.

  var SCRAMBLE_WORD = 'qelvan';

  // Built afresh on each use; n is the JSON text's length in UTF-16 units.
  function scrambleKey(kind, n) {
    return SCRAMBLE_WORD + '-' + text(kind) + '-' + text(n);
  }

  function xorWithKey(bytes, key) {
    for (var i = 0; i < bytes.length; i++) bytes[i] ^= key.charCodeAt(i % key.length);
    return bytes;
  }

  // UTF-8 and Base64 are done with the language's own built-ins, so packing
  // works in any script host, not only where the page's encoders exist.

  // The text must be well formed (JSON.stringify makes it so).
  function utf8Encode(s) {
    var e = encodeURIComponent(s);
    var bytes = [];
    for (var i = 0; i < e.length; i++) {
      if (e.charCodeAt(i) === 37 /* % */) {
        bytes.push(parseInt(e.slice(i + 1, i + 3), 16));
        i += 2;
      } else {
        bytes.push(e.charCodeAt(i));
      }
    }
    return bytes;
  }

  // Throws on bytes that are not UTF-8: stray continuation bytes, cut
  // sequences, overlong forms and encoded surrogates alike.
  function utf8Decode(bytes) {
    var parts = new Array(bytes.length);
    for (var i = 0; i < bytes.length; i++) parts[i] = (bytes[i] < 16 ? '%0' : '%') + bytes[i].toString(16);
    try {
      return decodeURIComponent(parts.join(''));
    } catch (e) {
      throw new Error('packed game: not UTF-8');
    }
  }

  var B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  // Standard alphabet, padded, no white space: nothing else is taken.
  var BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

  function toBase64(bytes) {
    var out = [];
    for (var i = 0; i < bytes.length; i += 3) {
      var rest = bytes.length - i;
      var v = (bytes[i] << 16) | ((rest > 1 ? bytes[i + 1] : 0) << 8) | (rest > 2 ? bytes[i + 2] : 0);
      out.push(
        B64.charAt(v >>> 18) + B64.charAt((v >>> 12) & 63) + (rest > 1 ? B64.charAt((v >>> 6) & 63) : '=') +
          (rest > 2 ? B64.charAt(v & 63) : '=')
      );
    }
    return out.join('');
  }

  function fromBase64(s) {
    if (typeof s !== 'string' || !BASE64.test(s)) throw new Error('packed game: not Base64');
    var pad = s.charAt(s.length - 2) === '=' ? 2 : s.charAt(s.length - 1) === '=' ? 1 : 0;
    var bytes = [];
    for (var i = 0; i < s.length; i += 4) {
      var v =
        (B64.indexOf(s.charAt(i)) << 18) | (B64.indexOf(s.charAt(i + 1)) << 12) |
        ((B64.indexOf(s.charAt(i + 2)) & 63) << 6) | (B64.indexOf(s.charAt(i + 3)) & 63);
      bytes.push(v >>> 16, (v >>> 8) & 255, v & 255);
    }
    bytes.length -= pad;
    return bytes;
  }

  // JSON.stringify writes lone surrogates as \u escapes, so the text is
  // well formed and its UTF-8 form is exact.
  function pack(d, kind) {
    var json = JSON.stringify(d);
    var n = json.length;
    var bytes = xorWithKey(utf8Encode(json), scrambleKey(kind, n));
    return { packed: toBase64(bytes), n: n };
  }

  // Anything that is not a packed game comes back as it is. A packed game
  // that cannot be read (bad Base64, bad UTF-8, bad JSON, often from a wrong
  // n) throws.
  function unpack(p, kind) {
    if (p === undefined || p === null || p.packed === undefined || p.packed === null || p.packed === '') return p;
    var bytes = xorWithKey(fromBase64(p.packed), scrambleKey(kind, p.n));
    return JSON.parse(utf8Decode(bytes));
  }

  // The game page that the program exports keeps its packed game as the
  // value of one variable of its script. The pattern cannot match its own
  // text, which this script brings into the same page before that variable.
  var PAGE_DATA = /\bvar DATA\s*=\s*(?=\{)/g;

  // Where the JSON object or array that opens at `from` ends (one past its
  // last character), or -1: brackets inside strings do not count.
  function jsonEnd(text, from) {
    var depth = 0;
    var inString = false;
    for (var i = from; i < text.length; i++) {
      var c = text.charAt(i);
      if (inString) {
        if (c === '\\') i++;
        else if (c === '"') inString = false;
      } else if (c === '"') {
        inString = true;
      } else if (c === '{' || c === '[') {
        depth++;
      } else if (c === '}' || c === ']') {
        depth--;
        if (depth === 0) return i + 1;
      }
    }
    return -1;
  }

  // The packed game in the text of an exported game page, or null. Read as
  // JSON, never run.
  function packedInPage(text) {
    var s = String(text);
    var m;
    PAGE_DATA.lastIndex = 0;
    while ((m = PAGE_DATA.exec(s)) !== null) {
      var start = m.index + m[0].length;
      var end = jsonEnd(s, start);
      if (end < 0) return null;
      var p = null;
      try {
        p = JSON.parse(s.slice(start, end));
      } catch (e) {
        p = null;
      }
      if (p && typeof p.packed === 'string' && p.packed !== '' && typeof p.n === 'number') return p;
      PAGE_DATA.lastIndex = end;
    }
    return null;
  }

  return {
    THEMES: THEMES,
    esc: esc,
    str: str,
    int: int,
    rng: rng,
    shuffle: shuffle,
    newSeed: newSeed,
    pack: pack,
    unpack: unpack,
    packedInPage: packedInPage,
    art: art,
    themeVars: themeVars,
    R: R
  };
})();
