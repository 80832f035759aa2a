'use strict';
// Saving into "המשחקים שלי", staying linked to the saved game across a
// reload and a new start of the program, opening and deleting from the list.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const E = require('./lib/editor');

let browser;
test.before(async () => {
  browser = await E.launchBrowser();
});
test.after(async () => {
  if (browser) await browser.close();
});

const SAVED = 'נשמר ב"המשחקים שלי".';
const ID = /^[0-9a-f]{20}$/;

// Ctrl with the S key on a Hebrew layout, where the key's value is "ד".
async function pressHebrewCtrlS(page) {
  const cdp = await page.context().newCDPSession(page);
  const key = { key: 'ד', code: 'KeyS', windowsVirtualKeyCode: 83, modifiers: 2 };
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...key });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
  await cdp.detach();
}

async function listed(page) {
  await page.click('#itemsBtn');
  await page.locator('#itemsDlg').waitFor();
  await page.waitForFunction(() => document.querySelector('#itemList li'));
  return page.locator('#itemList li').allInnerTexts();
}

test('save, reload, start again, open and delete', async (t) => {
  const app = await E.startEditorApp();
  t.after(() => app.stop());
  let { page, sent } = await E.openEditorPage(browser, app);

  // With no draft the sample is shown, and written as the draft.
  assert.equal(await page.locator('#title').inputValue(), 'Pelorin: חנוכה');
  await E.draftWhere(app, (d) => d.id === '' && d.data && d.data.title === 'Pelorin: חנוכה');
  assert.deepEqual(await listed(page), ['עוד אין כאן כלום. לוחצים על "שמירה" והמשחק יופיע כאן.']);
  await page.keyboard.press('Escape');

  await page.fill('#title', 'החידון של סבתא');
  await page.click('#saveBtn');
  await E.toastSays(page, SAVED, { bad: false });
  const first = await E.nthSent(sent, '/api/save', 1);
  assert.equal(first.body.id, '');
  assert.equal(first.body.data._summary, '8 סבבים · 2 קבוצות');
  assert.equal(first.body.data.title, 'החידון של סבתא');
  const [id] = Object.keys(E.savedOnDisk(app));
  assert.match(id, ID);
  // The draft carries the link at once, not only after the timer.
  await E.draftWhere(app, (d) => d.id === id, 'the linked draft');

  // Ctrl+S and Ctrl+ד save again into the same entry.
  await page.fill('#audience', 'לנכדים');
  await page.keyboard.press('Control+s');
  assert.equal((await E.nthSent(sent, '/api/save', 2)).body.id, id);
  await pressHebrewCtrlS(page);
  assert.equal((await E.nthSent(sent, '/api/save', 3)).body.id, id);
  // The request is out; its write may still be on the way.
  await E.waitFor(() => {
    const saved = E.savedOnDisk(app)[id];
    return saved && saved.audience === 'לנכדים';
  }, 'the saved change');
  assert.deepEqual(Object.keys(E.savedOnDisk(app)), [id]);
  assert.equal('_summary' in (await E.draftWhere(app, (d) => d.id === id)).data, false,
    'the draft never carries the summary');

  const [entry] = await listed(page);
  // The date and the time of day of the last save.
  const saved = fs.statSync(path.join(app.dataDir, 'saved', `${id}.json`)).mtime;
  const when = await page.evaluate((ms) => {
    const d = new Date(ms);
    return `${d.toLocaleDateString('he-IL')} ${d.toLocaleTimeString('he-IL', { hour: '2-digit', minute: '2-digit' })}`;
  }, saved.getTime());
  assert.match(when, /\d{1,2}:\d{2}$/);
  assert.equal(entry.replace(/\s+/g, ' ').trim(), `החידון של סבתא 8 סבבים · 2 קבוצות · ${when} פתיחה 🗑`);
  assert.equal(await page.getByRole('button', { name: 'מחיקת החידון של סבתא' }).count(), 1);
  assert.equal(await page.locator('#itemList .btn--gold').getAttribute('data-open'), id, 'the button carries the id');
  await page.keyboard.press('Escape');

  // A change made just before a reload is kept: the page posts its draft as
  // it unloads.
  await page.fill('#audience', 'לכל הנכדים');
  await page.reload();
  await E.drawn(page);
  assert.equal(await page.locator('#audience').inputValue(), 'לכל הנכדים');
  await page.click('#saveBtn');
  assert.equal((await E.nthSent(sent, '/api/save', 4)).body.id, id, 'still linked after a reload');
  await E.toastSays(page, SAVED);
  await page.context().close();

  // A new start of the program on the same data folder finds the same game,
  // linked to the same entry.
  await app.kill();
  const files = { 'draft.json': fs.readFileSync(path.join(app.dataDir, 'draft.json'), 'utf8') };
  files[`saved/${id}.json`] = fs.readFileSync(path.join(app.dataDir, 'saved', `${id}.json`), 'utf8');
  const again = await E.startEditorApp(files);
  t.after(() => again.stop());
  ({ page, sent } = await E.openEditorPage(browser, again));
  assert.equal(await page.locator('#title').inputValue(), 'החידון של סבתא');
  assert.equal(await page.locator('#audience').inputValue(), 'לכל הנכדים');
  await page.fill('#title', 'החידון של סבתא 2');
  await page.click('#saveBtn');
  assert.equal((await E.nthSent(sent, '/api/save', 1)).body.id, id);
  await E.toastSays(page, SAVED);

  // Opening from the list replaces the game and keeps the link; unsaved
  // changes are given up only when the user says so.
  await page.fill('#title', 'שינוי שלא נשמר');
  await listed(page);
  await page.locator('#itemList').getByRole('button', { name: 'פתיחה' }).click();
  await page.click('#unsavedDrop');
  await E.toastSays(page, 'נפתח.');
  assert.equal(await page.locator('#itemsDlg').isHidden(), true);
  assert.equal(await page.locator('#title').inputValue(), 'החידון של סבתא 2');
  assert.deepEqual((await E.nthSent(sent, '/api/load', 1)).body, { id });

  // Deleting the linked entry asks first, leaves the game in the editor, and
  // unlinks it: the next save makes a new entry.
  await listed(page);
  await page.getByRole('button', { name: 'מחיקת החידון של סבתא 2' }).click();
  assert.equal(await page.locator('#askTitle').innerText(), 'למחוק?');
  assert.equal(await page.locator('#askText').innerText(), '"החידון של סבתא 2" יימחק מ"המשחקים שלי".');
  await page.locator('#askYes').click();
  await page.waitForFunction(() => document.querySelector('#itemList li.empty'));
  assert.deepEqual(E.savedOnDisk(again), {});
  assert.equal(await page.locator('#title').inputValue(), 'החידון של סבתא 2');
  await page.keyboard.press('Escape');
  await page.click('#saveBtn');
  const fresh = await E.nthSent(sent, '/api/save', 2);
  assert.equal(fresh.body.id, '');
  await E.toastSays(page, SAVED);
  const ids = Object.keys(E.savedOnDisk(again));
  assert.equal(ids.length, 1);
  assert.notEqual(ids[0], id);
});

test('deleting another entry keeps the link; a new game drops it', async (t) => {
  const app = await E.startEditorApp();
  t.after(() => app.stop());
  const { page, sent } = await E.openEditorPage(browser, app);

  await page.fill('#title', 'ראשון');
  await page.click('#saveBtn');
  await E.toastSays(page, SAVED);
  const firstId = Object.keys(E.savedOnDisk(app))[0];
  await E.newGame(page, 'משחק מוכן לחנוכה');
  await page.fill('#title', 'שני');
  await page.click('#saveBtn');
  assert.equal((await E.nthSent(sent, '/api/save', 2)).body.id, '', 'a new game is not linked');
  await E.toastSays(page, SAVED);
  const secondId = Object.keys(E.savedOnDisk(app)).find((i) => i !== firstId);

  const entries = await listed(page);
  assert.equal(entries.length, 2);
  assert.match(entries[0], /^שני/, 'newest first');
  await page.getByRole('button', { name: 'מחיקת ראשון' }).click();
  await page.locator('#askYes').click();
  await page.waitForFunction(() => document.querySelectorAll('#itemList li').length === 1);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+s');
  assert.equal((await E.nthSent(sent, '/api/save', 3)).body.id, secondId);
});

test('a saved game without a title is listed by the noun', async (t) => {
  const app = await E.startEditorApp();
  t.after(() => app.stop());
  const { page } = await E.openEditorPage(browser, app);
  await page.fill('#title', '');
  await page.click('#saveBtn');
  await E.toastSays(page, SAVED);
  const [entry] = await listed(page);
  assert.match(entry, /^Pelorin בלי שם/);
  assert.equal(await page.getByRole('button', { name: 'מחיקת Pelorin בלי שם' }).count(), 1);
});

test('a draft that is not a game of this kind is replaced by the sample', async () => {
  const drafts = [
    ['another kind', { id: '', data: { kind: 'quiz', title: 'חידון' } }],
    ['no data', { id: '0123456789abcdef0123' }],
    ['not an object', 7],
  ];
  for (const [what, draft] of drafts) {
    // One program at a time: a second one would hand its window over.
    const app = await E.startEditorApp({ 'draft.json': JSON.stringify(draft) });
    try {
      const { page } = await E.openEditorPage(browser, app);
      assert.equal(await page.locator('#title').inputValue(), 'Pelorin: חנוכה', what);
      const written = await E.draftWhere(app, (d) => d.data && d.data.kind === 'survey',
        `${what}: the sample as draft`);
      assert.equal(written.id, '', what);
      assert.equal(written.data.rounds.length, 8, what);
      await page.context().close();
    } finally {
      await app.stop();
    }
  }
});

test('a page left before its first game arrives leaves the draft on disk alone', async (t) => {
  const kept = { id: '0123456789abcdef0123', data: { kind: 'survey', title: 'עבודה שלא נשמרה' } };
  const app = await E.startEditorApp({ 'draft.json': JSON.stringify(kept) });
  t.after(() => app.stop());
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  t.after(() => context.close());
  const page = await context.newPage();
  const sent = await E.recordRequests(page);
  const drafts = () => E.sentTo(sent, '/api/draft').map((r) => r.body);
  // The first state reply never comes; the page is reloaded while it waits.
  let held = false;
  await page.route('**/api/state', (route) => {
    if (held) return route.continue();
    held = true;
    return undefined;
  });
  await page.goto(app.url);
  await E.waitFor(() => held, 'the first state request');
  await page.reload();
  await E.drawn(page);
  assert.equal(await page.locator('#title').inputValue(), 'עבודה שלא נשמרה');
  // The reloaded page writes its own draft 700 ms after drawing the game.
  await E.waitFor(() => drafts().length > 0, 'the reloaded page\'s draft');
  assert.deepEqual(drafts().map((d) => [d.id, d.data.title]), [[kept.id, kept.data.title]],
    'the sample of the unloaded page was not sent as the draft');
});

test('a change made just before a reload survives the loss of the draft sent on leaving', async (t) => {
  const app = await E.startEditorApp();
  t.after(() => app.stop());
  const { page } = await E.openEditorPage(browser, app);
  await E.draftWhere(app, (d) => d.data && d.data.title === 'Pelorin: חנוכה');
  // The draft that the page sends as it unloads never reaches the program.
  let lost = 0;
  await page.route('**/api/draft', (route) => {
    if (!lost && (route.request().postData() || '').includes('קהל שהלך לאיבוד')) {
      lost += 1;
      return route.abort();
    }
    return route.continue();
  });
  await page.fill('#audience', 'קהל שהלך לאיבוד');
  await page.reload();
  await E.drawn(page);
  assert.equal(lost, 1, 'the draft sent on leaving was dropped');
  assert.equal(await page.locator('#audience').inputValue(), 'קהל שהלך לאיבוד');
  // The reloaded page hands the tab's copy on as the draft at once.
  await E.draftWhere(app, (d) => d.id === '' && d.data.audience === 'קהל שהלך לאיבוד');
});

test('a failed state call says why and starts with the sample', async (t) => {
  const app = await E.startEditorApp({
    'draft.json': JSON.stringify({ id: '', data: { kind: 'survey', title: 'לא נקרא' } }),
  });
  t.after(() => app.stop());
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  t.after(() => context.close());
  const page = await context.newPage();
  await page.route('**/api/state', (route) => route.fulfill({ status: 400, json: { error: 'תקלה בהפעלה' } }));
  await page.goto(app.url);
  await E.drawn(page);
  await E.toastSays(page, 'תקלה בהפעלה', { bad: true });
  assert.equal(await page.locator('#title').inputValue(), 'Pelorin: חנוכה');
  assert.equal(await page.locator('#about').isHidden(), true);
});

test('entries that the program cannot open or delete say so and change nothing', async (t) => {
  // Put into the saved folder by hand: names that are not ids.
  const app = await E.startEditorApp({
    'saved/notes.json': JSON.stringify({ title: 'הערות', _summary: 'ביד' }),
    'saved/a"b.json': 'not json',
  });
  t.after(() => app.stop());
  const { page, sent } = await E.openEditorPage(browser, app);
  await page.fill('#title', 'המשחק שלי');
  const entries = await listed(page);
  assert.equal(entries.length, 2);

  const open = (title) => page.locator('#itemList li', { hasText: title })
    .getByRole('button', { name: 'פתיחה' }).click();
  const remove = async (title) => {
    await page.getByRole('button', { name: `מחיקת ${title}` }).click();
    await page.click('#askYes');
  };
  // [action, the entry's shown title, request, the id it carries]
  const cases = [
    [open, 'הערות', '/api/load', 'notes'],
    [open, 'Pelorin בלי שם', '/api/load', 'a"b'],
    [remove, 'הערות', '/api/delete', 'notes'],
  ];
  for (const [act, title, apiPath, id] of cases) {
    const what = `${apiPath} ${title}`;
    const before = E.sentTo(sent, apiPath).length;
    await act(title);
    assert.deepEqual((await E.nthSent(sent, apiPath, before + 1)).body, { id }, what);
    await E.toastSays(page, 'לא נמצא', { bad: true });
    assert.equal(await page.locator('#itemsDlg').isVisible(), true, `${what}: the list stays`);
    assert.equal(await page.locator('#title').inputValue(), 'המשחק שלי', what);
    assert.equal(await page.locator('#itemList li').count(), 2);
    // Clear the strip for the next case; on a slow machine it may have
    // closed by itself already, so the click goes to the button as it is.
    await page.locator('#toastX').dispatchEvent('click');
  }
});
