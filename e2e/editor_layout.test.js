'use strict';
// The editor at the window sizes teachers use: nothing clickable under the
// signature badge, the side column whole below the header, fields that show
// their text, and example text that can be read.
const test = require('node:test');
const assert = require('node:assert/strict');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

const SIZES = [[1400, 900], [1366, 768], [1024, 768], [600, 900]];

// Every control of the page that shows inside the window and overlaps the
// badge, named for the message; the badge's own link is not counted.
function underBadge(page) {
  return page.evaluate(() => {
    const sig = document.querySelector('.sig > *').getBoundingClientRect();
    const controls = document.querySelectorAll('button, input, textarea, select, a[href], label');
    const out = [];
    for (const el of controls) {
      if (el.closest('.sig') || el.closest('[hidden]')) continue;
      for (const r of el.getClientRects()) {
        const visible = r.bottom > 0 && r.top < innerHeight && r.width > 0 && r.height > 0;
        if (visible && r.left < sig.right && r.right > sig.left && r.top < sig.bottom && r.bottom > sig.top) {
          out.push(el.id || el.getAttribute('aria-label') || el.textContent.trim().slice(0, 30));
        }
      }
    }
    return out;
  });
}

// A game half written: a long question, eight long answers without points
// (a long list of what is missing), so the side column is at its tallest.
async function halfWritten(page) {
  await E.newGame(page, 'משחק ריק');
  await E.field(page, 'השאלה של סבב 1').fill('מה '.repeat(46) + 'אוכלים?');
  await page.locator('[data-act=addAnswer]').first().click();
  await page.locator('[data-act=addAnswer]').first().click();
  for (let k = 1; k <= 8; k++) await E.field(page, `סבב 1 תשובה ${k}`).fill(`תשובה ארוכה מאוד מספר ${k} בסקר שלנו`);
  await E.field(page, 'השאלה של סבב 1').focus();
}

test('no control lies under the badge at any scroll position, at each size', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  for (const [game, make] of [['the sample', (p) => E.newGame(p, 'משחק מוכן לחנוכה')], ['half written', halfWritten]]) {
    await make(page);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      const end = await page.evaluate(() => document.documentElement.scrollHeight - innerHeight);
      for (let y = 0; y <= end + 100; y += Math.round(height / 3)) {
        await page.evaluate((at) => window.scrollTo(0, at), Math.min(y, end));
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        assert.deepEqual(await underBadge(page), [], `${game}, ${width}x${height} scrolled to ${Math.min(y, end)}`);
      }
    }
  }
});

test('the side column stands whole between the header and the badge, and nothing slides under the header', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  for (const [width, height] of SIZES.slice(0, 2)) {
    await page.setViewportSize({ width, height });
    for (const to of ['top', 'end']) {
      await page.evaluate((where) => window.scrollTo(0, where === 'top' ? 0 : document.documentElement.scrollHeight), to);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const geo = await page.evaluate(() => {
        const side = document.querySelector('.side');
        const head = document.querySelector('.top').getBoundingClientRect();
        const sig = document.querySelector('.sig > *').getBoundingClientRect();
        const outside = Array.from(side.querySelectorAll('button, input, #prevTitle')).filter((el) => {
          const r = el.getBoundingClientRect();
          return r.height > 0 && (r.top < head.bottom || r.bottom > sig.top);
        }).map((el) => el.id || el.value || el.getAttribute('aria-label'));
        return {
          inner: side.scrollHeight > side.clientHeight + 1,
          sticky: getComputedStyle(side).position === 'sticky',
          outside,
        };
      });
      assert.deepEqual(geo, { inner: false, sticky: true, outside: [] }, `${width}x${height} at the ${to}`);
    }
  }
});

test('a long question shows all of its text; a field near its limit says how much room is left', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק ריק');
  for (const [width, height] of [[1400, 900], [600, 900]]) {
    await page.setViewportSize({ width, height });
    const q = E.field(page, 'השאלה של סבב 1');
    await q.fill('מה '.repeat(46) + 'אוכלים?');
    const box = await q.evaluate((el) => ({ all: el.scrollHeight <= el.clientHeight + 1, tall: el.clientHeight }));
    assert.equal(box.all, true, `${width}: the whole question shows`);
    assert.ok(box.tall > 60, `${width}: the field grew to ${box.tall}px`);
  }

  const left = () => page.locator('#left').evaluate((el) => (el.hidden ? '' : el.textContent));
  const answer = E.field(page, 'סבב 1 תשובה 1');
  // [typed length, the note]
  const cases = [[20, ''], [34, 'נשארו עוד 6 תווים.'], [39, 'נשאר עוד תו אחד.'], [40, 'אין עוד מקום: עד 40 תווים.']];
  for (const [length, note] of cases) {
    await answer.fill('');
    await answer.focus();
    await page.keyboard.type('א'.repeat(length));
    assert.equal(await left(), note, `${length} characters`);
  }
  const near = await page.evaluate(() => {
    const f = document.activeElement.getBoundingClientRect();
    const n = document.getElementById('left').getBoundingClientRect();
    return n.top < f.bottom && n.bottom > f.bottom && n.left <= f.left + 1;
  });
  assert.equal(near, true, 'the note sits on the field\'s lower edge');
  await page.keyboard.press('Tab');
  assert.equal(await left(), '', 'leaving the field hides it');
});

function luminance(rgb) {
  const [r, g, b] = rgb.map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

test('example text in the fields reads at 4.5:1 or more on their background', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק ריק');
  // The field's colour laid over the page's night blue, the darkest and the
  // most common ground under it.
  const colours = await page.evaluate(() => ['#title', '[data-f=q]'].map((sel) => {
    const el = document.querySelector(sel);
    const rgba = (s) => s.match(/[\d.]+/g).map(Number);
    const fg = rgba(getComputedStyle(el, '::placeholder').color);
    const bg = rgba(getComputedStyle(el).backgroundColor);
    const night = [7, 19, 49];
    const a = bg.length > 3 ? bg[3] : 1;
    return { fg: fg.slice(0, 3), bg: bg.slice(0, 3).map((v, i) => v * a + night[i] * (1 - a)) };
  }));
  for (const { fg, bg } of colours) {
    const [hi, lo] = [luminance(fg), luminance(bg)].sort((x, y) => y - x);
    assert.ok((hi + 0.05) / (lo + 0.05) >= 4.5, `contrast of ${fg} on ${bg.map(Math.round)}`);
  }
});
