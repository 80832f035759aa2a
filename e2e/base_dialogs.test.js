'use strict';
// Dialogs, the message strip and the busy veil of the program window.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useApp, openEditor } = require('./lib/app');

const world = useApp(test, { files: { 'prefs.json': '{"accepted": true}' } });

const shown = (page, id) => page.evaluate((i) => !document.getElementById(i).hidden, id);
const focused = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);

async function fresh(options) {
  const opened = await openEditor(world.browser, world.app, options);
  // Wait until the state reply has been handled, so nothing the start does
  // lands in the middle of a test.
  await opened.page.waitForFunction(() => document.readyState === 'complete');
  return opened.page;
}

test('Escape and backdrop clicks close the ask dialog over the about box, one at a time', async (t) => {
  const page = await fresh();
  t.after(() => page.context().close());
  await page.evaluate(() => {
    const b = document.createElement('button');
    b.id = 'opener';
    b.textContent = 'opener';
    document.body.prepend(b);
    b.focus();
    Base.showAbout(false);
  });
  assert.equal(await page.locator('#aboutX').isVisible(), true, 'normal mode has its close button');
  assert.equal(await shown(page, 'firstRun'), false);
  // Without the maker's site the box has no update button: its close
  // button is the first it can focus.
  await page.waitForFunction(() => document.activeElement.id === 'aboutX');

  await page.evaluate(() => {
    window.asked = 0;
    Base.ask('למחוק?', 'המשחק יימחק.', '', () => window.asked++);
  });
  assert.equal(await page.textContent('#askYes'), 'כן', 'empty label falls back');
  await page.waitForFunction(() => document.activeElement.id === 'askYes');

  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'askDlg'), false);
  assert.equal(await shown(page, 'about'), true, 'the box underneath stays');
  assert.equal(await focused(page), 'aboutX', 'focus goes back into the about box');

  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'about'), false);
  assert.equal(await focused(page), 'opener');

  // Backdrop clicks: the ask dialog closes, the about box never does.
  await page.evaluate(() => Base.showAbout(false));
  await page.evaluate(() => Base.ask('שאלה', 'טקסט', '🗑 מחיקה', () => window.asked++));
  assert.equal(await page.textContent('#askYes'), '🗑 מחיקה');
  await page.mouse.click(8, 8);
  assert.equal(await shown(page, 'askDlg'), false);
  assert.equal(await shown(page, 'about'), true);
  await page.mouse.click(8, 8);
  assert.equal(await shown(page, 'about'), true);
  assert.equal(await page.evaluate(() => window.asked), 0, 'closing is not confirming');

  // The confirm button closes and then runs the action; "ביטול" only closes.
  await page.evaluate(() => Base.ask('שאלה', 'טקסט', 'להמשיך', () => window.asked++));
  await page.click('#askYes');
  assert.equal(await shown(page, 'askDlg'), false);
  assert.equal(await page.evaluate(() => window.asked), 1);
  await page.evaluate(() => Base.ask('שאלה', 'טקסט', 'להמשיך', () => window.asked++));
  await page.click('#askDlg .foot [data-close]');
  assert.equal(await shown(page, 'askDlg'), false);
  assert.equal(await page.evaluate(() => window.asked), 1);

  await page.click('#aboutX');
  assert.equal(await shown(page, 'about'), false);
  // Closing a closed dialog changes nothing.
  await page.evaluate(() => Base.close('about'));
  assert.equal(await shown(page, 'about'), false);
});

test('the message strip: replacement, timers, buttons and the error look', async (t) => {
  const page = await fresh({ before: (p) => p.clock.install() });
  t.after(() => page.context().close());
  await page.clock.pauseAt(Date.now() + 60000);
  const strip = () => page.evaluate(() => ({
    shown: !Base.$('toast').hidden,
    text: Base.$('toastText').textContent,
    buttons: [...Base.$('toastBtns').children].map((b) => b.textContent),
    bad: Base.$('toast').classList.contains('bad'),
  }));

  // [what is shown, how long it must stay, what it looks like]
  const cases = [
    ['no buttons', () => Base.toast('נשמר.'), 5000,
      { shown: true, text: 'נשמר.', buttons: [], bad: false }],
    ['buttons as pairs', () => Base.toast('הסבב נמחק.', [['ביטול', () => {}]]), 12000,
      { shown: true, text: 'הסבב נמחק.', buttons: ['ביטול'], bad: false }],
    ['buttons as records, error look', () => Base.toast('שגיאה', [{ label: 'א', run() {} }, { label: 'ב', run() {} }], true), 12000,
      { shown: true, text: 'שגיאה', buttons: ['א', 'ב'], bad: true }],
    ['markup stays text', () => Base.toast('<b>x</b>'), 5000,
      { shown: true, text: '<b>x</b>', buttons: [], bad: false }],
  ];
  for (const [name, show, stays, look] of cases) {
    await page.evaluate(show);
    assert.deepEqual(await strip(), look, name);
    await page.clock.runFor(stays - 1);
    assert.equal((await strip()).shown, true, `${name}: still shown at ${stays - 1} ms`);
    await page.clock.runFor(1);
    assert.equal((await strip()).shown, false, `${name}: hidden at ${stays} ms`);
  }

  // A newer message replaces text, buttons, look and timer of the shown one.
  await page.evaluate(() => Base.toast('ראשונה', [['כפתור', () => {}]], true));
  await page.clock.runFor(11000);
  await page.evaluate(() => Base.toast('שנייה'));
  assert.deepEqual(await strip(), { shown: true, text: 'שנייה', buttons: [], bad: false });
  await page.clock.runFor(4999);
  assert.equal((await strip()).shown, true, 'the old 12 s timer does not hide the new message');
  await page.clock.runFor(1);
  assert.equal((await strip()).shown, false);

  // A button hides the strip first, then runs its action.
  await page.evaluate(() => {
    window.seen = null;
    Base.toast('עם כפתור', [['לתיקייה', () => {
      window.seen = Base.$('toast').hidden;
    }]]);
  });
  await page.click('#toastBtns .btn');
  assert.equal(await page.evaluate(() => window.seen), true);

  // The close button and Escape hide it, and its timer goes with it.
  await page.evaluate(() => Base.toast('סגירה'));
  await page.click('#toastX');
  assert.equal((await strip()).shown, false);
  await page.evaluate(() => Base.toast('אסקייפ'));
  await page.keyboard.press('Escape');
  assert.equal((await strip()).shown, false);
});

test('the busy veil shows its text, covers the page, and an empty text hides it', async (t) => {
  const page = await fresh();
  t.after(() => page.context().close());
  const veil = () => page.evaluate(() => {
    const top = document.elementFromPoint(innerWidth / 2, 40);
    return { shown: !Base.$('busy').hidden, text: Base.$('busyText').textContent,
      covers: !!top && !!top.closest('#busy') };
  });
  const cases = [
    ['text', 'שומרים...', { shown: true, text: 'שומרים...', covers: true }],
    ['empty', '', { shown: false, text: 'רגע...', covers: false }],
    ['another text', 'מכינים את ה-PDF...', { shown: true, text: 'מכינים את ה-PDF...', covers: true }],
    ['absent', undefined, { shown: false, text: 'רגע...', covers: false }],
  ];
  for (const [name, text, want] of cases) {
    await page.evaluate((x) => Base.busy(x), text);
    assert.deepEqual(await veil(), want, name);
  }
});

test('the shared look: hidden wins over a class display, and reduced motion stops animation', async (t) => {
  const page = await fresh();
  t.after(() => page.context().close());
  const look = () => page.evaluate(() => {
    Base.toast('תנועה');
    const s = (id) => getComputedStyle(Base.$(id));
    return {
      overlayHidden: s('askDlg').display,
      busyHidden: s('busy').display,
      toastAnimation: s('toast').animationName,
      spinner: getComputedStyle(document.querySelector('.spin')).animationName,
      layers: ['askDlg', 'toast', 'busy'].map((id) => Number(s(id).zIndex)),
      // top, right, bottom, left, whatever the page's direction
      padding: ['toast', 'news'].map((id) => ['Top', 'Right', 'Bottom', 'Left']
        .map((side) => s(id)[`padding${side}`]).join(' ')),
    };
  });
  const cases = [
    ['motion allowed', 'no-preference', { toastAnimation: 'toast-in', spinner: 'spin' }],
    ['reduced motion', 'reduce', { toastAnimation: 'none', spinner: 'none' }],
  ];
  for (const [name, reducedMotion, want] of cases) {
    await page.emulateMedia({ reducedMotion });
    assert.deepEqual(await look(), {
      overlayHidden: 'none', busyHidden: 'none', layers: [40, 60, 70],
      padding: ['10px 10px 10px 20px', '10px 12px 10px 18px'], ...want,
    }, name);
  }
});
