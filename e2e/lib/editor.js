'use strict';
// What the editor's browser tests share on top of lib/app.js: an editor page
// whose first game is drawn, the requests the page sent, the message strip,
// and the draft and saved games on disk.

const fs = require('node:fs');
const path = require('node:path');
const { startApp, launchBrowser, openPage, waitFor, useApp, recordRequests, sentTo, nthSent, fetchCount } = require('./app');

const ACCEPTED = { 'prefs.json': '{"accepted": true}' };

// The program with the terms accepted, plus any other data-folder files;
// `args` is its command line.
function startEditorApp(files = {}, args = []) {
  return startApp({ files: { ...ACCEPTED, ...files }, args });
}

// useApp for the editor: the program with the terms accepted.
function useEditorApp(test, files = {}) {
  return useApp(test, { files: { ...ACCEPTED, ...files } });
}

// An editor page whose first game has been drawn; `sent` records its requests.
async function openEditorPage(browser, app, options) {
  const opened = await openPage(browser, app, options);
  await drawn(opened.page);
  return opened;
}

// The first game is drawn once the status box has its text.
function drawn(page) {
  return page.waitForFunction(() => document.getElementById('status').textContent !== '');
}

// Waits for the message strip to be shown with `text` (exact, or a RegExp).
async function toastSays(page, text, { bad } = {}) {
  await page.waitForFunction(
    ([t, isRe]) => {
      const strip = document.getElementById('toast');
      const shown = document.getElementById('toastText').textContent;
      return !strip.hidden && (isRe ? new RegExp(t).test(shown) : shown === t);
    },
    [text instanceof RegExp ? text.source : text, text instanceof RegExp],
  );
  if (bad !== undefined) {
    const isBad = await page.evaluate(() => document.getElementById('toast').classList.contains('bad'));
    if (isBad !== bad) throw new Error(`toast "${text}" should ${bad ? '' : 'not '}look bad`);
  }
}

function readJson(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    return null;
  }
}

const draftOf = (app) => readJson(path.join(app.dataDir, 'draft.json'));

// Waits until draft.json passes `match`, and gives it.
function draftWhere(app, match, what = 'the draft') {
  return waitFor(() => {
    const d = draftOf(app);
    return d && match(d) ? d : null;
  }, what);
}

// The saved games on disk: { id: content }.
function savedOnDisk(app) {
  const dir = path.join(app.dataDir, 'saved');
  const out = {};
  let names = [];
  try {
    names = fs.readdirSync(dir);
  } catch (e) {
    return out;
  }
  for (const n of names) {
    if (n.endsWith('.json')) out[n.slice(0, -5)] = readJson(path.join(dir, n));
  }
  return out;
}

// A field of the round cards by its exact accessible name.
const field = (page, name) => page.getByLabel(name, { exact: true });

const valueOf = (page, selector) => page.locator(selector).inputValue();

// Chooses "משחק ריק" or "משחק מוכן לחנוכה" in the new-game dialog, going on
// without saving when the game on the page has unsaved changes.
async function newGame(page, label) {
  await page.click('#newBtn');
  await page.locator('#newPick button', { hasText: label }).click();
  // The question, when there is one, is shown by the click itself.
  if (await page.locator('#unsavedDlg').isVisible()) await page.click('#unsavedDrop');
}

module.exports = {
  startEditorApp,
  useEditorApp,
  launchBrowser,
  openEditorPage,
  recordRequests,
  fetchCount,
  drawn,
  toastSays,
  draftOf,
  draftWhere,
  savedOnDisk,
  sentTo,
  nthSent,
  field,
  valueOf,
  newGame,
  waitFor,
};
