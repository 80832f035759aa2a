'use strict';
// Moving and deleting round cards, undoing a deletion, and walking the
// preview through the rounds.
const test = require('node:test');
const assert = require('node:assert/strict');
const E = require('./lib/editor');

const world = E.useEditorApp(test);

const questions = (page) => page.locator('#rounds .card [data-f=q]')
  .evaluateAll((els) => els.map((e) => e.value));
const current = (page) => page.locator('#rounds .card')
  .evaluateAll((els) => els.findIndex((e) => e.classList.contains('cur')));
const shownQuestion = (page) => page.locator('#prevBoard .pq').innerText();

test('moving rounds and walking the preview', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  const start = await questions(page);
  assert.equal(start.length, 8);

  // The first round cannot go up and the last cannot go down.
  assert.equal(await page.getByRole('button', { name: 'להזיז את סבב 1 למעלה' }).isDisabled(), true);
  assert.equal(await page.getByRole('button', { name: 'להזיז את סבב 8 למטה' }).isDisabled(), true);

  // The first round moved down becomes round 2 and stays current.
  await page.getByRole('button', { name: 'להזיז את סבב 1 למטה' }).click();
  assert.deepEqual(await questions(page), [start[1], start[0], ...start.slice(2)]);
  assert.equal(await current(page), 1);
  assert.equal(await shownQuestion(page), start[0]);
  assert.equal(await page.locator('#prevPos').innerText(), 'סבב 2 מתוך 8');
  await page.getByRole('button', { name: 'להזיז את סבב 2 למעלה' }).click();
  assert.deepEqual(await questions(page), start);
  assert.equal(await current(page), 0);

  // The preview wraps around at both ends.
  const back = page.getByRole('button', { name: 'הסבב הקודם' });
  const next = page.getByRole('button', { name: 'הסבב הבא' });
  await back.click();
  assert.equal(await current(page), 7);
  assert.equal(await shownQuestion(page), start[7]);
  await next.click();
  assert.equal(await current(page), 0);
  await next.click();
  assert.equal(await shownQuestion(page), start[1]);

  // A focus in a card makes its round current.
  await page.getByLabel('סבב 5 תשובה 2', { exact: true }).focus();
  assert.equal(await current(page), 4);
  assert.equal(await shownQuestion(page), start[4]);
  await E.draftWhere(world.app, (d) => d.data && d.data.rounds[0].q === start[0], 'the draft in the first order');
});

test('deleting rounds, with undo', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  const start = await questions(page);

  // Deleting the last round while it is current makes the new last current.
  await page.getByLabel('השאלה של סבב 8', { exact: true }).focus();
  await page.getByRole('button', { name: 'מחיקת סבב 8' }).click();
  await E.toastSays(page, 'הסבב נמחק.');
  assert.deepEqual(await questions(page), start.slice(0, 7));
  assert.equal(await current(page), 6);
  assert.match(await page.locator('#status').innerText(), /7 סבבים/);
  await page.locator('#toastBtns').getByRole('button', { name: 'ביטול' }).click();
  assert.deepEqual(await questions(page), start, 'undo puts it back at its place');
  assert.equal(await page.locator('#toast').isHidden(), true);
  assert.match(await page.locator('#status').innerText(), /8 סבבים/);

  // A round from the middle, with its answers, comes back whole.
  await page.getByRole('button', { name: 'מחיקת סבב 3' }).click();
  assert.deepEqual(await questions(page), [...start.slice(0, 2), ...start.slice(3)]);
  await E.draftWhere(world.app, (d) => d.data && d.data.rounds.length === 7, 'the draft without it');
  await page.locator('#toastBtns').getByRole('button', { name: 'ביטול' }).click();
  assert.deepEqual(await questions(page), start);
  assert.equal(await page.getByLabel('סבב 3 תשובה 1', { exact: true }).inputValue(), 'דמי חנוכה');
  const draft = await E.draftWhere(world.app, (d) => d.data && d.data.rounds.length === 8, 'the draft with it');
  assert.equal(draft.data.rounds[2].q, start[2]);

  // Deleting every round leaves the empty-list line and an empty preview.
  for (let n = 8; n >= 1; n--) await page.getByRole('button', { name: `מחיקת סבב ${n}` }).click();
  assert.equal(await page.locator('#rounds').innerText(), 'עוד אין סבבים. לוחצים "סבב חדש".');
  assert.equal(await page.locator('#prevBoard').innerText(), 'עוד אין סבבים.');
  assert.equal(await page.locator('#prevNav').isHidden(), true);
  // Undo of the last deletion still works from there.
  await page.locator('#toastBtns').getByRole('button', { name: 'ביטול' }).click();
  assert.deepEqual(await questions(page), [start[0]]);
});

test('narrower windows: the header, the check boxes and the walked-to card', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  for (const width of [1400, 1050, 1000, 640, 600]) {
    await page.setViewportSize({ width, height: 800 });
    // The header's lines of text stay clear of its buttons, and nothing
    // needs scrolling sideways.
    const crossing = await page.evaluate(() => {
      const boxes = (el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        return [...range.getClientRects()];
      };
      const lines = [...document.querySelectorAll('.brand h1, .brand p')].flatMap(boxes);
      const buttons = [...document.querySelectorAll('.top button')].map((b) => [b.id, b.getBoundingClientRect()]);
      const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      return buttons.filter(([, b]) => lines.some((l) => meet(l, b))).map(([id]) => id);
    });
    assert.deepEqual(crossing, [], `${width}: header text under buttons`);
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), true,
      `${width}: no sideways scrolling`);
    // A check box beside a wrapping line keeps its square.
    const squeezed = await page.locator('.check input').evaluateAll((els) => els
      .map((e) => [e.id || e.value, e.getBoundingClientRect()]).filter(([, r]) => r.width < r.height).map(([id]) => id));
    assert.deepEqual(squeezed, [], `${width}: squeezed check boxes`);

    // The card that the preview walks to comes to rest below the sticky
    // header, its head line in sight.
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await page.getByRole('button', { name: 'הסבב הבא' }).click();
    await page.waitForFunction(() => {
      const head = document.querySelector('.top').getBoundingClientRect().bottom;
      return document.querySelector('#rounds .card.cur .chead').getBoundingClientRect().top >= head;
    }, null, { timeout: 5000 }).catch(() => assert.fail(`${width}: the current card stays under the header`));
  }
});
