'use strict';
// The print kit from the editor: the chosen sections reach the print window,
// which shows the kit as a sheet, prints itself once and closes after the
// dialog; the PDF button gives a file in the output folder and its message.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const axe = require('axe-core');
const E = require('./lib/editor');
const proc = require('../tests/lib/proc');

const world = E.useEditorApp(test);

// Clock control, and a print dialog that only records when it was asked for.
async function fakePrintDialog(target) {
  await target.clock.install();
  await target.addInitScript(() => {
    window.loadedAt = Date.now();
    window.printedAt = [];
    window.print = () => window.printedAt.push(Date.now());
  });
}

// The print window as the program opens it: a window of its own, which the
// browser lets close itself (a tab that the user navigated could not).
async function openPrintWindow(context, url) {
  await fakePrintDialog(context);
  const opener = await context.newPage();
  const [kit] = await Promise.all([
    context.waitForEvent('page'),
    opener.evaluate((u) => { window.open(u); }, url),
  ]);
  await kit.waitForLoadState();
  return kit;
}

test('print opens the kit of the chosen sections, which prints itself and closes', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  const boxes = page.locator('#parts input[type=checkbox]');
  assert.deepEqual(await boxes.evaluateAll((els) => els.map((e) => e.value)), ['host', 'survey', 'score', 'guide']);
  await boxes.nth(1).uncheck();
  await boxes.nth(3).uncheck();
  await page.click('#printBtn');
  assert.deepEqual((await E.nthSent(sent, '/api/print')).body.parts, ['host', 'score']);

  const win = await E.waitFor(() => world.app.calls().find((c) => c.args.some((a) => /\/kit\?auto=1&job=/.test(a))),
    'the print window');
  const url = win.args.find((a) => a.startsWith('--app=')).slice('--app='.length);
  assert.match(url, new RegExp(`^${world.app.origin}/kit\\?auto=1&job=[0-9a-f]{20}$`));
  assert.ok(win.args.includes('--window-size=1000,800'));

  const context = await world.browser.newContext({ viewport: { width: 1000, height: 800 } });
  const alive = [];
  context.on('request', (r) => {
    if (new URL(r.url()).pathname === '/alive') alive.push(r.method());
  });
  const kit = await openPrintWindow(context, url);
  assert.equal(await kit.title(), 'Pelorin: חנוכה · ערכה להדפסה');
  assert.deepEqual(await kit.locator('section').evaluateAll((s) => s.map((x) => x.dataset.part)), ['host', 'score']);
  assert.equal(await kit.locator('.kit-card').count(), 8);
  // On screen the kit is a white A4 sheet on a grey-blue desk.
  const look = await kit.evaluate(() => {
    const body = getComputedStyle(document.body);
    return { desk: getComputedStyle(document.documentElement).backgroundColor, sheet: body.backgroundColor,
      width: document.body.getBoundingClientRect().width, shadow: body.boxShadow };
  });
  assert.equal(look.desk, 'rgb(143, 151, 171)');
  assert.equal(look.sheet, 'rgb(255, 255, 255)');
  assert.ok(Math.abs(look.width - 210 * 96 / 25.4) < 1, `sheet ${look.width} px wide`);
  assert.match(look.shadow, /rgba\(0, 0, 0, 0\.35\) 0px 6px 24px/);

  await kit.clock.runFor(6000);
  const [loaded, printed] = await kit.evaluate(() => [window.loadedAt, window.printedAt]);
  assert.equal(printed.length, 1);
  assert.ok(printed[0] - loaded >= 500, `printed ${printed[0] - loaded} ms after load`);
  assert.ok(alive.length >= 1 && alive.every((m) => m === 'GET'), `heartbeat ${alive}`);
  assert.equal(await kit.evaluate(() => window.printedAt.length), 1, 'printed once');

  const closed = new Promise((resolve) => kit.on('close', resolve));
  await kit.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await kit.clock.runFor(150);
  assert.equal(kit.isClosed(), false, 'not at once');
  await kit.clock.runFor(100);
  await closed;
  await context.close();
});

test('the kit without auto=1 does not print, and an unknown job is a 404', async (t) => {
  const { page, sent } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  await E.newGame(page, 'משחק מוכן לחנוכה');
  const printWindows = () => world.app.calls().filter((c) => c.args.some((a) => /\/kit\?auto=1&job=/.test(a)));
  const before = printWindows().length;
  await page.click('#printBtn');
  await E.nthSent(sent, '/api/print');
  const win = await E.waitFor(() => printWindows()[before], 'the print window');
  const job = /job=([0-9a-f]{20})/.exec(win.args.join(' '))[1];

  for (const query of [`job=${job}`, `job=${job}&auto=10`, `xauto=1&job=${job}`]) {
    const kit = await page.context().newPage();
    await fakePrintDialog(kit);
    await kit.goto(`${world.app.origin}/kit?${query}`);
    await kit.clock.runFor(2000);
    assert.equal(await kit.evaluate(() => window.printedAt.length), 0, query);
    assert.equal(await kit.locator('section').count(), 4, `${query}: all four sections`);
    await kit.close();
  }

  // The whole kit, all four sections, passes every rule that axe runs by default.
  const kit = await page.context().newPage();
  await kit.goto(`${world.app.origin}/kit?job=${job}`);
  await kit.addScriptTag({ content: axe.source });
  const found = await kit.evaluate(() => window.axe.run(document).then((r) => r.violations.map((v) => ({
    rule: v.id,
    nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 5),
  }))));
  assert.deepEqual(found, []);
  await kit.close();
  const gone = await proc.http({ port: world.app.port, path: '/kit?job=00000000000000000000' });
  assert.equal(gone.status, 404);
});

// A browser for the PDF runs that writes a file of 2000 bytes; other runs
// only log their call.
function pdfWritingFake(log) {
  return `#!${process.execPath}
const fs = require('fs');
const args = process.argv.slice(2);
fs.appendFileSync(${JSON.stringify(log)}, JSON.stringify({ name: 'pdf', args, pid: process.pid }) + '\\n');
const out = args.find((a) => a.startsWith('--print-to-pdf='));
if (out) fs.writeFileSync(out.slice('--print-to-pdf='.length), Buffer.concat([Buffer.from('%PDF-1.7\\n'), Buffer.alloc(1991, 0x20)]));
`;
}

test('PDF: the file appears in the output folder and opens; a failed run says so', async (t) => {
  const { page } = await E.openEditorPage(world.browser, world.app);
  t.after(() => page.context().close());
  const bin = world.app.dirs.bin;
  const browser = path.join(bin, proc.BROWSERS[0]);
  const original = fs.readFileSync(browser);
  t.after(() => fs.writeFileSync(browser, original, { mode: 0o755 }));
  await E.newGame(page, 'משחק מוכן לחנוכה');

  // The logging fake writes nothing: the run failed.
  await page.click('#pdfBtn');
  await E.toastSays(page, 'שמירת ה-PDF לא הצליחה. אפשר להשתמש ב"הדפסה" ולבחור שם "שמירה כ-PDF".', { bad: true });

  fs.writeFileSync(browser, pdfWritingFake(world.app.dirs.log), { mode: 0o755 });
  await page.click('#pdfBtn');
  await E.toastSays(page, /^ה-PDF נשמר בתיקייה "/, { bad: false });
  const file = path.join(world.app.dirs.home, 'Documents', 'Pelorin', 'Pelorin חנוכה.pdf');
  const opened = await world.app.waitForCall((c) => c.name === 'xdg-open' && c.args[0].endsWith('.pdf'), 'the PDF opened');
  assert.equal(opened.args[0], file);
  assert.equal(fs.statSync(file).size, 2000);
});
