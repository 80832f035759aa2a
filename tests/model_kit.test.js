'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { CORE_JS, load, plain } = require('./lib/core.js');

const { Core, Common } = load();

function round(q, answers) {
  return { q, a: answers.map(([t, n]) => ({ t, n })) };
}

const R1 = round('מה אוכלים בחנוכה?', [['לביבות', '28'], ['סופגניות', '42']]);
const R2 = round('במה משחקים?', [['סביבון', '50'], ['קלפים', '17'], ['', '9']]);
const R3 = round('מה נותנים?', [['דמי חנוכה', '45'], ['ספרים', '']]);

function game(fields) {
  return Object.assign(Core.blank(), { title: 'חנוכה', audience: 'לכל המשפחה', rounds: [R1, R2, R3] }, fields);
}

// What a reader of the body sees: the sections in order, and per section
// its header texts and the texts of its rows, markup stripped.
function sections(body) {
  return [...body.matchAll(/<section class="kit-sec" data-part="(\w+)">([\s\S]*?)<\/section>/g)].map((m) => m[1]);
}

function sectionHtml(body, id) {
  const m = new RegExp(`<section class="kit-sec" data-part="${id}">([\\s\\S]*?)</section>`).exec(body);
  assert.ok(m, `section ${id} is in the body`);
  return m[1];
}

function texts(html, tag) {
  return [...html.matchAll(new RegExp(`<${tag}[^>]*>([\\s\\S]*?)</${tag}>`, 'g'))].map((m) =>
    m[1].replace(/<[^>]*>/g, '|').replace(/\|+/g, '|').replace(/^\||\|$/g, ''));
}

test('PARTS and CREDIT', () => {
  assert.deepEqual(plain(Core.PARTS).map((p) => p.id), ['host', 'survey', 'score', 'guide']);
  const site = siteUrl();
  const credit = 'הוכן בחינם בתוכנה "Pelorin" של Zelvane';
  // A build without the maker's site names no address at all.
  assert.equal(Core.CREDIT, site ? credit + ' · ' + new URL(site).hostname : credit);
});

// The site address of the build that wrote the core script, as the build
// wrote it beside the program (empty for a build without one).
function siteUrl() {
  return fs.readFileSync(path.join(path.dirname(CORE_JS), '..', 'site-url'), 'utf8').trim();
}

test('section choice and order', () => {
  const ALL = ['host', 'survey', 'score', 'guide'];
  const cases = [
    ['no selection', undefined, ALL],
    ['null', null, ALL],
    ['an empty list', [], ALL],
    ['all four backwards', ['guide', 'score', 'survey', 'host'], ALL],
    ['guide and host', ['guide', 'host'], ['host', 'guide']],
    ['score alone', ['score'], ['score']],
    ['unknown ids only', ['rules', 'HOST', ''], []],
    ['unknown ids beside known ones, and a repeat', ['x', 'survey', 'survey', 'toString'], ['survey']],
    ['not a list', 'host', ALL],
    ['the ink saving alone', ['inkSaving'], ALL],
    ['the ink saving beside a section', ['score', 'inkSaving'], ['score']],
  ];
  for (const [name, parts, want] of cases) {
    const kit = Core.kitParts(game(), parts);
    assert.deepEqual(sections(kit.body), want, name);
    assert.equal(kit.title, 'חנוכה', name);
    assert.ok(kit.css.includes('@page'), `${name}: the style sheet is set`);
  }
  assert.equal(Core.kitParts(game(), ['nothing']).body, '');
  // Sections are joined with a line feed, and only the first has no break.
  assert.equal(Core.kitParts(game(), null).body.split('\n<section').length, 4);
});

test('the host guide: cards, answers from most points, numbering of playable rounds', () => {
  const d = game({
    doubleLast: false,
    rounds: [round('', [['a', '1'], ['b', '2']]), R1, round('one answer', [['a', '1'], ['', '2']]), R2, R3],
  });
  const host = sectionHtml(Core.kitParts(d, ['host']).body, 'host');
  assert.deepEqual(texts(host, 'h2'), ['סבב 1: מה אוכלים בחנוכה?', 'סבב 2: במה משחקים?', 'סבב 3: מה נותנים?']);
  assert.deepEqual(texts(host, 'tr'), [
    '1|סופגניות|42', '2|לביבות|28',
    '1|סביבון|50', '2|קלפים|17',
    '1|דמי חנוכה|45', '2|ספרים|0',
  ]);
  assert.match(host, /<div class="kit-sub">מדריך למנחה · לכל המשפחה · 3 סבבים · 2 קבוצות<\/div>/);
});

test('the doubled round', () => {
  const MARK = '<span class="kit-x2">נקודות כפולות!</span>';
  const cases = [
    // [name, record fields, marked headings (by playable number), points of each card]
    ['three playable rounds', {}, [3], [[42, 28], [50, 17], [90, 0]]],
    ['the last round is not playable', { rounds: [R1, R2, R3, round('', [['a', '5'], ['b', '5']])] }, [3],
      [[42, 28], [50, 17], [90, 0]]],
    ['two playable rounds', { rounds: [R1, R2] }, [2], [[42, 28], [100, 34]]],
    ['one playable round', { rounds: [round('q', [['a', '1']]), R2] }, [], [[50, 17]]],
    ['doubleLast off', { doubleLast: false }, [], [[42, 28], [50, 17], [45, 0]]],
  ];
  for (const [name, fields, marked, pts] of cases) {
    const host = sectionHtml(Core.kitParts(game(fields), ['host']).body, 'host');
    const cards = host.split('<div class="kit-card">').slice(1);
    assert.equal(cards.length, pts.length, name);
    cards.forEach((card, i) => {
      assert.equal(card.includes(MARK), marked.includes(i + 1), `${name}: mark on round ${i + 1}`);
      const got = [...card.matchAll(/<td class="kit-pts">(\d+)<\/td>/g)].map((m) => Number(m[1]));
      assert.deepEqual(got, pts[i], `${name}: points of round ${i + 1}`);
    });
  }
});

test('survey form, score table and instructions', () => {
  const d = game({ teams: ['אדומים', 'כחולים', 'ירוקים'], rounds: [R1, round('no', [['a', '1']]), R2] });
  const body = Core.kitParts(d, null).body;
  const survey = sectionHtml(body, 'survey');
  assert.deepEqual(texts(survey, 'h2'), ['1. מה אוכלים בחנוכה?', '2. במה משחקים?']);
  assert.equal(survey.split('<div class="kit-line"></div>').length, 3);
  assert.match(survey, /מעבירים את הטופס לכמה שיותר אנשים, סופרים כמה ענו כל תשובה, ומכניסים לתוכנה\.<\/p>$/);

  const score = sectionHtml(body, 'score');
  assert.deepEqual(texts(score, 'tr'), ['סבב|אדומים|כחולים|ירוקים', '1', '2', 'סה״כ']);
  assert.equal(score.match(/<td><\/td>/g).length, 3 * 3, 'an empty cell per team in every row');

  const guide = sectionHtml(body, 'guide');
  assert.deepEqual(texts(guide, 'h2'), ['איך משחקים', 'טיפים למנחה']);
  const [rules, tips] = guide.split('<ul>');
  assert.deepEqual(texts(rules, 'li'), plain(Core.rules(Core.normalize(d)).map(Common.esc)));
  assert.deepEqual(texts(tips, 'li'), [
    'אפשר לשחק עם המחשב והמקרן: המנחה חושף תשובות ומסמן פסילות, והניקוד מתעדכן לבד.',
    'בלי מחשב: המנחה מחזיק את המדריך, ועל לוח כותבים מספרים 1 עד 8 ומגלים תשובה כשמנחשים אותה.',
    'רוצים סקר אמיתי? מדפיסים את &quot;טופס הסקר&quot;, מחלקים למשפחה, לכיתה או לבית הכנסת, וסופרים.',
    'תשובה דומה (&quot;סופגנייה&quot; ו&quot;סופגניות&quot;) נחשבת אותה תשובה. המנחה מחליט.',
  ]);
});

test('a game without playable rounds gives header bands, and the score table keeps its frame', () => {
  const body = Core.kitParts(game({ rounds: [round('q', [['a', '1']])] }), null).body;
  assert.deepEqual(sections(body), ['host', 'survey', 'score', 'guide']);
  assert.ok(!body.includes('kit-card') && !body.includes('kit-q'));
  assert.deepEqual(texts(sectionHtml(body, 'score'), 'tr'), ['סבב|קבוצה א|קבוצה ב', 'סה״כ']);
  assert.match(body, /מדריך למנחה · לכל המשפחה · 0 סבבים · 2 קבוצות/);
});

test('an empty title and audience', () => {
  const kit = Core.kitParts(game({ title: '', audience: '' }), null);
  assert.equal(kit.title, 'Pelorin');
  assert.deepEqual(texts(kit.body, 'h1'), ['Pelorin', 'Pelorin', 'Pelorin', 'Pelorin']);
  assert.match(kit.body, /<div class="kit-sub">מדריך למנחה · 3 סבבים · 2 קבוצות<\/div>/);
  // Anything at all is read as a game.
  assert.equal(Core.kitParts(null, null).title, 'Pelorin');
  assert.equal(Core.kitParts('<b>', ['host']).body.split('<section').length, 2);
});

test('every user text is escaped', () => {
  // Short enough for a team name.
  const bad = (s) => `<i>${s}</i> & <script>x</script>`;
  const d = game({
    title: bad('t'), audience: bad('a'), teams: [bad('1'), bad('2')],
    rounds: [round(bad('q'), [[bad('x'), '3'], ['&amp;', '2']]), R2],
  });
  const kit = Core.kitParts(d, null);
  assert.equal(kit.title, bad('t'), 'the title is text; the page sets it as text');
  const markup = kit.body.match(/<\/?[a-z0-9]+/g);
  for (const tag of markup) assert.ok(!['<i', '</i', '<script', '</script'].includes(tag), `no ${tag} tag`);
  const escaped = (s) => `&lt;i&gt;${s}&lt;/i&gt; &amp; &lt;script&gt;x&lt;/script&gt;`;
  for (const s of ['t', 'a', '1', '2', 'q', 'x']) assert.ok(kit.body.includes(escaped(s)), `${s} escaped`);
  assert.ok(kit.body.includes('&amp;amp;'), 'an entity written by the user stays as typed');
});

test('the style sheet takes the theme colours: bands filled, or outlined when saving ink', () => {
  // [theme, band colour, accent, ink]
  const cases = [
    ['purim', '#3b0f5c', '#ff8a3d', '#3b0f5c'],
    ['general', '#06283d', Common.THEMES.general.a, '#06283d'],
    ['no such theme', '#0b1d49', Common.THEMES.chanukah.a, '#0b1d49'],
  ];
  for (const [theme, b, a, ink] of cases) {
    const filled = Core.kitCSS({ theme });
    assert.match(filled, new RegExp(`\\.kit-head \\{[^}]*background: ${b}; color: #fff;`), `${theme}: band`);
    assert.match(filled, new RegExp(`\\.kit-head h1 \\{[^}]*color: ${a};`), `${theme}: title on the band`);
    assert.match(filled, new RegExp(`\\.kit-card h2 \\{[^}]*background: ${b}; color: #fff;`), `${theme}: round band`);
    assert.match(filled, new RegExp(`\\.kit-score th \\{[^}]*background: ${b}; color: #fff;`), `${theme}: score head`);
    assert.equal(Core.kitParts({ theme }, null).css, filled);
    assert.equal(Core.kitParts({ theme }, ['host', 'score']).css, filled);

    const outlined = Core.kitCSS({ theme }, true);
    assert.match(outlined, new RegExp(`\\.kit-head \\{[^}]*border: 2px solid ${b};[^}]*background: #fff;`), `${theme}: outline`);
    assert.match(outlined, new RegExp(`\\.kit-head h1 \\{[^}]*color: ${ink};`), `${theme}: dark title`);
    assert.match(outlined, new RegExp(`\\.kit-card h2 \\{[^}]*border-bottom: 1.5px solid ${b};`), `${theme}: round heading`);
    // Saving ink, toner goes on text and thin lines only: no rule has a
    // coloured background, and no text is white.
    const fills = outlined.match(/background: [^;]+;/g);
    assert.deepEqual([...new Set(fills)], ['background: #fff;'], `${theme}: fills`);
    assert.doesNotMatch(outlined, /[^-]color: #fff/, `${theme}: no white text`);
    assert.equal(Core.kitParts({ theme }, [Core.INK_SAVING, 'host']).css, outlined);
    // Only the look differs.
    const common = (css) => css.split('\n').filter((rule) => !/^\.kit-(head|card h2|card \.kit-x2|score th)[ {]/.test(rule));
    assert.deepEqual(common(outlined), common(filled), `${theme}: the rest is the same`);
  }
  const css = Core.kitCSS(game());
  assert.match(css, /@page \{ size: A4; margin: 12mm 12mm 16mm 12mm;/);
  const credit = /@bottom-center \{ content: "((?:[^"\\]|\\.)*)";/.exec(css);
  assert.ok(credit, 'the credit line is in the bottom margin');
  assert.equal(credit[1].replace(/\\(.)/g, '$1'), Core.CREDIT);
  assert.match(css, /print-color-adjust: exact/);
  assert.match(css, /\.kit-sec \+ \.kit-sec \{ break-before: page;/);
  assert.match(css, /\.kit-card \{ break-inside: avoid;/);
});
