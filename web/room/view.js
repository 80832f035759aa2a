var PhoneView = (function () {
  'use strict';

  // Everything here comes from the network: it reaches the page as text
  // (textContent) or through Common.esc, never as markup of its own.

  // A team the program names without a colour (before the board's first
  // view) gets the one the board gives the team at its place.
  var TEAM_COLOURS = ['#e63946', '#2f8ff0', '#2bb673', '#f4a300'];
  var INK_DARK = '#111';
  var INK_DARK_LUMINANCE = 0.0056;
  var LONG_QUESTION = 70;
  // A countdown that the board's next view puts this close to ours goes on
  // as it is, so a view sent for another reason does not make it jump.
  var TIMER_SLACK = 1;
  var ORDINALS = ['ראשונים', 'שניים', 'שלישיים', 'רביעיים', 'חמישיים', 'שישיים', 'שביעיים', 'שמיניים',
    'תשיעיים', 'עשיריים'];
  var VIBRATE_WON = [90, 50, 180];
  // More strike boxes than this would not fit a phone's line.
  var STRIKE_BOXES_MAX = 10;

  function $(id) {
    return document.getElementById(id);
  }

  function num(v) {
    var n = Number(v);
    return isFinite(n) ? Math.round(n) : 0;
  }

  function list(v) {
    return Array.isArray(v) ? v : [];
  }

  function text(v) {
    return typeof v === 'string' || typeof v === 'number' ? String(v) : '';
  }

  // ---- colours ---------------------------------------------------------

  var probe = null;

  // [r, g, b] of any CSS colour the browser reads, or null.
  function rgbOf(colour) {
    if (typeof colour !== 'string' || !colour || !window.CSS || !CSS.supports('color', colour)) return null;
    if (!probe) {
      probe = document.createElement('span');
      probe.hidden = true;
      document.body.appendChild(probe);
    }
    probe.style.color = '';
    probe.style.color = colour;
    var m = /rgba?\((\d+), (\d+), (\d+)/.exec(getComputedStyle(probe).color);
    return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
  }

  function luminance(rgb) {
    var c = rgb.map(function (v) {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  }

  // The colour of the team at place i as the board gave it (or the board's
  // own for that place when it is no colour at all), and the ink that reads
  // best on it: near-black or white, whichever stands further from it.
  function paint(colour, i) {
    var rgb = rgbOf(colour);
    if (!rgb) {
      colour = TEAM_COLOURS[Math.abs(num(i)) % TEAM_COLOURS.length];
      rgb = rgbOf(colour) || [128, 128, 128];
    }
    var l = luminance(rgb);
    var white = 1.05 / (l + 0.05);
    var black = (l + 0.05) / (INK_DARK_LUMINANCE + 0.05);
    return { colour: colour, ink: black >= white ? INK_DARK : '#fff' };
  }

  function setPaint(el, p, colourVar, inkVar) {
    el.style.setProperty(colourVar, p.colour);
    el.style.setProperty(inkVar, p.ink);
  }

  // ---- words -----------------------------------------------------------

  // The place of a phone's buzz, said to its players (plural, as the page
  // speaks to everyone): 0 is the first.
  function placeText(order) {
    if (order === 0) return 'הראשונים!';
    if (order > 0 && order < ORDINALS.length) return 'הגעתם ' + ORDINALS[order];
    return 'הגעתם במקום ה־' + (order + 1);
  }

  // A player's name and team stand after a colon and in brackets: a name
  // may be of any gender, so no verb agrees with it.
  function firstText(winner, teams) {
    var team = teams[num(winner.team)];
    var name = text(winner.name);
    return 'הלחיצה הראשונה: ' + name + (team && text(team.name) ? ' (' + text(team.name) + ')' : '');
  }

  // ---- the buzz button -------------------------------------------------

  // What the buzz button says and whether it may be pressed, from the buzz
  // state `b` ({state, winner, you}), whether this phone already sent its
  // press, whether the live channel is open, and the board's view `v` (at
  // the end of the game the button's place tells how it ended).
  function buzzLook(b, pressed, online, myTeam, teams, v) {
    if (v && v.screen === 'end') return endLook(v, teams, myTeam);
    var winnerLine = b.winner ? firstText(b.winner, teams) : '';
    var ours = b.winner && num(b.winner.team) === myTeam && b.you !== 0;
    var note = winnerLine + (ours ? ' – הקבוצה שלכם עונה!' : '');
    if (!online) return { cls: '', icon: '📡', text: 'אין חיבור', sub: 'מתחברים שוב…', on: false, note: note };
    if (typeof b.you === 'number' && b.you >= 0) {
      if (b.you === 0) return { cls: 'first', icon: '🥇', text: 'הראשונים!', sub: 'התור שלכם לענות', on: false, note: '' };
      return { cls: 'later', icon: '✋', text: placeText(b.you), sub: '', on: false, note: note };
    }
    // After the first buzz the later ones still count, in order, until the
    // buzzers are armed again or turned off.
    var open = b.state === 'armed' || b.state === 'won';
    if (open && pressed) return { cls: '', icon: '📨', text: 'נשלח…', sub: '', on: false, note: note };
    if (open) {
      var sub = b.state === 'armed' ? 'מהר, לפני כולם' : 'גם לחיצה מאוחרת נרשמת';
      return { cls: 'armed', icon: '🔔', text: 'לחצו!', sub: sub, on: true, note: note };
    }
    return { cls: '', icon: '⏳', text: 'מחכים למנחה…', sub: 'הכפתור יידלק כשאפשר ללחוץ', on: false, note: note };
  }

  function drawBuzz(look) {
    var b = $('buzz');
    b.className = 'buzz' + (look.cls ? ' ' + look.cls : '');
    b.disabled = !look.on;
    $('buzzIcon').textContent = look.icon;
    $('buzzText').textContent = look.text;
    $('buzzSub').textContent = look.sub;
    $('note').textContent = look.note;
  }

  function vibrateWon() {
    try {
      if (navigator.vibrate) navigator.vibrate(VIBRATE_WON);
    } catch (e) {
      // no vibration on this phone
    }
  }

  // ---- the countdown ---------------------------------------------------

  var clock = null;
  var clockTotal = 0;

  function stopClock() {
    if (clock) clock.stop();
    clock = null;
    $('timer').innerHTML = '';
  }

  // t is {left, total} at the moment the board sent it, or null.
  function drawTimer(t) {
    if (!t || typeof t !== 'object') {
      stopClock();
      return;
    }
    var total = Math.max(1, num(t.total));
    var left = Math.max(0, Math.min(total, num(t.left)));
    if (clock && clockTotal === total && Math.abs(clock.left() - left) <= TIMER_SLACK) return;
    stopClock();
    clockTotal = total;
    var tick = function (l) {
      $('timer').innerHTML = Play.timerHTML(Math.max(0, l), total);
    };
    if (left <= 0) {
      tick(0);
      return;
    }
    clock = new Play.Timer(left, tick, function () {});
    clock.start();
  }

  // ---- the board -------------------------------------------------------

  function el(tag, cls, content) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (content !== undefined) e.textContent = content;
    return e;
  }

  function drawAnswers(answers) {
    var box = $('answers');
    box.textContent = '';
    answers.forEach(function (a, i) {
      var li = el('li');
      li.appendChild(el('span', 'an', String(i + 1)));
      if (a && typeof a === 'object') {
        li.appendChild(el('span', 'at', text(a.t)));
        li.appendChild(el('span', 'ap', String(num(a.n))));
      } else {
        li.className = 'shut';
        li.appendChild(el('span', 'vh', 'עוד סגורה'));
      }
      box.appendChild(li);
    });
  }

  function drawStrikes(lit, most) {
    var box = $('strikes');
    box.textContent = '';
    most = Math.max(0, Math.min(STRIKE_BOXES_MAX, most));
    lit = Math.max(0, Math.min(most, lit));
    for (var i = 0; i < most; i++) box.appendChild(el('span', 'strike' + (i < lit ? ' lit' : ''), '✕'));
    box.setAttribute('aria-label', 'פסילות: ' + lit + ' מתוך ' + most);
    box.hidden = most === 0;
  }

  // The teams in the game's order, or from the highest score down when
  // `ranked` (the end of the game).
  function drawScores(teams, turn, mine, ranked) {
    var box = $('scores');
    box.textContent = '';
    var order = teams.map(function (t, i) {
      return i;
    });
    if (ranked) {
      order.sort(function (a, b) {
        return num(teams[b].score) - num(teams[a].score) || a - b;
      });
    }
    order.forEach(function (i) {
      var t = teams[i] && typeof teams[i] === 'object' ? teams[i] : {};
      var li = el('li', (i === mine ? 'mine' : '') + (i === turn ? ' turn' : ''));
      var dot = el('span', 'dot');
      dot.style.setProperty('--c', paint(t.color, i).colour);
      li.appendChild(dot);
      li.appendChild(el('span', 'tn', text(t.name)));
      if (i === turn) li.appendChild(el('span', 'tt', 'בתור'));
      li.appendChild(el('span', 'ts', String(num(t.score))));
      box.appendChild(li);
    });
  }

  // The team whose turn it is, or -1. In a steal the view's turn is the
  // team that played the round: with two teams the other one steals, with
  // more the board does not say which.
  function turnOf(v, teams) {
    if (v.phase === 'done') return -1;
    var turn = num(v.turn);
    if (v.phase !== 'steal') return turn;
    return teams.length === 2 && (turn === 0 || turn === 1) ? 1 - turn : -1;
  }

  function stealText(v, teams) {
    var thief = teams[turnOf(v, teams)];
    return '🕵️ ניסיון גניבה! ' + (thief ? 'הגניבה בידי הקבוצה: ' + text(thief.name) :
      'קבוצה אחרת מתייעצת ונותנת תשובה אחת.');
  }

  // The places of the winning teams on the end screen.
  function winnersOf(v, teams) {
    return list(v.winners).map(num).filter(function (i, k, all) {
      return teams[i] && all.indexOf(i) === k;
    });
  }

  // The end screen's words: the winning team, or a tie.
  function endText(v, teams) {
    var w = winnersOf(v, teams);
    if (w.length === 1) return 'הקבוצה המנצחת: ' + text(teams[w[0]].name);
    if (w.length > 1) return 'תיקו!';
    return 'המשחק נגמר';
  }

  // What the buzz button's place shows once the game is over.
  function endLook(v, teams, myTeam) {
    var w = winnersOf(v, teams);
    var ours = w.indexOf(myTeam) >= 0;
    if (ours && w.length === 1) return { cls: 'first', icon: '🏆', text: 'ניצחתם!', sub: 'כל הכבוד!', on: false, note: '' };
    if (ours) return { cls: 'first', icon: '🤝', text: 'תיקו!', sub: 'ביחד במקום הראשון', on: false, note: '' };
    return { cls: '', icon: '🏁', text: 'המשחק נגמר', sub: endText(v, teams), on: false, note: '' };
  }

  // Draws the game screen: `me` is {name, team}; `teams` the game's teams
  // as the join offered them (the view's own list wins where it has one).
  function draw(v, me, joinTeams) {
    v = v && typeof v === 'object' ? v : {};
    var teams = list(v.teams).length ? list(v.teams) : joinTeams;
    var mine = num(me.team);
    var team = teams[mine] || {};
    setPaint(document.documentElement, paint(team.color, mine), '--ta', '--ink');
    $('myTeam').textContent = text(team.name);
    $('myName').textContent = text(me.name);
    $('myScore').textContent = String(num(team.score));

    var screen = v.screen === 'round' || v.screen === 'end' ? v.screen : 'intro';
    var q = $('q');
    q.className = '';
    if (screen === 'round') {
      $('roundNo').innerHTML = 'סבב <b>' + Common.esc(num(v.round) + 1) + '</b> מתוך ' + Common.esc(num(v.rounds));
      q.textContent = text(v.q);
      if (text(v.q).length > LONG_QUESTION) q.className = 'long';
    } else if (screen === 'end') {
      $('roundNo').textContent = 'המשחק נגמר';
      q.textContent = text(v.title);
    } else {
      $('roundNo').textContent = text(v.title);
      q.textContent = 'המשחק עוד רגע מתחיל';
      q.className = 'wait';
    }
    drawTimer(screen === 'round' ? v.timer : null);

    $('roundBox').hidden = screen !== 'round';
    if (screen === 'round') {
      $('bank').textContent = String(num(v.bank));
      drawStrikes(num(v.strikes), num(v.maxStrikes));
      $('phase').textContent = v.phase === 'steal' ? stealText(v, teams) : '';
      drawAnswers(list(v.answers));
    }
    drawScores(teams, screen === 'round' ? turnOf(v, teams) : -1, mine, screen === 'end');
  }

  return {
    paint: paint,
    buzzLook: buzzLook,
    drawBuzz: drawBuzz,
    vibrateWon: vibrateWon,
    stopClock: stopClock,
    draw: draw
  };
})();
