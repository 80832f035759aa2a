'use strict';
// Worlds for making PDF files through the program: Debian's Chromium for the
// PDF runs, and reading the files back with poppler's tools.
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const proc = require('./proc.js');

const CHROMIUM = '/usr/bin/chromium';

// A world whose browser is Debian's Chromium for PDF runs; every other call
// (the app window at start) goes to the logging xdg-open fake instead, so no
// window opens. PDF runs are logged as "chromium" calls too.
function chromiumWorld() {
  const world = proc.makeWorld({ fakes: proc.TOOLS });
  const log = JSON.stringify(world.log);
  fs.writeFileSync(path.join(world.bin, 'chromium'), `#!${process.execPath}
const { spawnSync } = require('child_process');
const args = process.argv.slice(2);
if (!args.some((a) => a.startsWith('--print-to-pdf='))) {
  const r = spawnSync(${JSON.stringify(path.join(world.bin, 'xdg-open'))}, args, { stdio: 'inherit' });
  process.exit(r.status === null ? 1 : r.status);
}
require('fs').appendFileSync(${log}, JSON.stringify({ name: 'chromium', args, pid: process.pid }) + '\\n');
const r = spawnSync(${JSON.stringify(CHROMIUM)}, args, { stdio: 'ignore' });
process.exit(r.status === null ? 1 : r.status);
`, { mode: 0o755 });
  return world;
}

// The program's "/api/pdf" on the fixed port.
async function askPdf(token, body, timeout = 150000) {
  const reply = await proc.http({
    port: proc.FIXED_PORT, method: 'POST', path: '/api/pdf', timeout,
    headers: { 'X-Token': token, 'Content-Type': 'application/json' },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: reply.status, json: JSON.parse(reply.body) };
}

// The text of each page, with the direction marks pdftotext adds taken out.
function pageTexts(file) {
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file]).toString())[1]);
  const out = [];
  for (let i = 1; i <= pages; i++) {
    const text = execFileSync('pdftotext', ['-f', String(i), '-l', String(i), file, '-']).toString();
    out.push(text.replace(/[\u200e\u200f\u202a-\u202e]/g, ''));
  }
  return out;
}

module.exports = { CHROMIUM, chromiumWorld, askPdf, pageTexts };
