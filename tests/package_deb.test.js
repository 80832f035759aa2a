'use strict';
// The Debian package of the release build, read back from its own files:
// game files have a MIME type that shared-mime-info takes, the menu entry
// opens one with the program, and the copyright file names the licence in
// machine-readable form. Building the package runs lintian, which must pass.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');
const RELEASE = process.env.PELORIN_RELEASE_BINARY ||
  path.join(ROOT, 'build', 'release', 'pelorin');
const MIME = 'application/x-pelorin-survey';

test('the package registers game files and opens them with the program', (t) => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-deb-'));
  t.after(() => fs.rmSync(out, { recursive: true, force: true }));
  const made = execFileSync('bash', ['scripts/package-deb.sh', path.dirname(RELEASE), out],
    { cwd: ROOT, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  const deb = made.split('\n').find((l) => l.endsWith('.deb'));
  assert.ok(deb && fs.existsSync(deb), made);
  const root = path.join(out, 'root');
  execFileSync('dpkg-deb', ['-x', deb, root]);

  // shared-mime-info builds its database from the package's file beside the
  // system's own and then knows the glob.
  const mime = path.join(out, 'mime');
  fs.mkdirSync(path.join(mime, 'packages'), { recursive: true });
  fs.copyFileSync('/usr/share/mime/packages/freedesktop.org.xml', path.join(mime, 'packages', 'freedesktop.org.xml'));
  fs.copyFileSync(path.join(root, 'usr/share/mime/packages/pelorin.xml'), path.join(mime, 'packages', 'pelorin.xml'));
  execFileSync('update-mime-database', [mime], { stdio: ['ignore', 'pipe', 'pipe'] });
  const globs = fs.readFileSync(path.join(mime, 'globs2'), 'utf8').split('\n');
  assert.ok(globs.some((l) => l.endsWith(`:${MIME}:*.survey`)), 'the glob is in the database');
  assert.match(fs.readFileSync(path.join(mime, 'subclasses'), 'utf8'), new RegExp(`^${MIME} application/json$`, 'm'));

  const entry = fs.readFileSync(path.join(root, 'usr/share/applications/pelorin.desktop'), 'utf8');
  assert.match(entry, /^Exec=pelorin %f$/m, 'the entry takes one file');
  assert.match(entry, new RegExp(`^MimeType=${MIME};$`, 'm'));

  const copyright = fs.readFileSync(path.join(root, 'usr/share/doc/pelorin/copyright'), 'utf8');
  assert.match(copyright, /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/$/m);
  assert.match(copyright, /^Files: \*\nCopyright: 2026 Pelorin developers\nLicense: Expat$/m);
  const licence = fs.readFileSync(path.join(ROOT, 'LICENSE'), 'utf8');
  const grant = licence.slice(licence.indexOf('Permission is hereby granted')).split('\n')[0];
  assert.ok(copyright.includes(` ${grant}`), 'the Expat text is the LICENSE file\'s');

  // A build without the maker's site names no home page.
  const control = execFileSync('dpkg-deb', ['-f', deb], { encoding: 'utf8' });
  const site = fs.readFileSync(path.join(path.dirname(RELEASE), 'site-url'), 'utf8').trim();
  if (site) assert.match(control, new RegExp(`^Homepage: ${site.replace(/\/$/, '')}$`, 'm'));
  else assert.doesNotMatch(control, /^Homepage:/m);
});
