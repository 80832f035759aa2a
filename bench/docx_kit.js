'use strict';
// The Word file of a full game's kit (20 rounds of 8 answers, four teams, all
// four sections), built side by side by our writer (makeDocx, through
// bench/docx_make) and by the npm package "docx" in node from the same
// document model: median build time of RUNS builds each, and the file sizes.
//   PELORIN_CORE_JS=build/release/web/core.js DOCX_MAKE=build/release/docx_make node bench/docx_kit.js
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const docx = require('docx');
const { fullGame, wordRequest } = require('./kit_games.js');

const NPM_VERSION = JSON.parse(fs.readFileSync(path.join(path.dirname(require.resolve('docx')), '..', 'package.json'), 'utf8')).version;
const RUNS = Number(process.env.RUNS || 50);
const ROOT = path.resolve(__dirname, '..');
const DOCX_MAKE = process.env.DOCX_MAKE || path.join(ROOT, 'build', 'release', 'docx_make');

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// The same document with the npm package: the model's blocks, with the
// looks our writer gives them (right to left, Arial, the same sizes,
// spacing, borders, widths, heights and keeps, and the footer line).
function npmDocument(doc) {
  const TABLE = 10200;
  const run = (r, size) => new docx.TextRun({
    text: r.text || '', bold: !!r.b, color: /^[0-9A-Fa-f]{6}$/.test(r.color || '') ? r.color : undefined,
    size: 2 * (r.size >= 1 && r.size <= 96 ? r.size : size), font: 'Arial', rightToLeft: true,
  });
  const para = (runs, o) => new docx.Paragraph({
    bidirectional: true, heading: o.heading, keepNext: !!o.keep,
    alignment: o.align === 'center' ? docx.AlignmentType.CENTER : undefined,
    spacing: { before: 0, after: o.after * 20 },
    children: (runs || []).map((r) => run(r, o.size)),
  });
  const line = { style: docx.BorderStyle.SINGLE, size: 6, space: 0, color: '9A9A9A' };
  const children = [];
  for (const b of doc.blocks) {
    if (b.t === 'h1') children.push(para(b.runs, { heading: docx.HeadingLevel.HEADING_1, size: 22, after: 8, align: b.align }));
    else if (b.t === 'h2') children.push(para(b.runs, { heading: docx.HeadingLevel.HEADING_2, size: 15, after: 6, align: b.align }));
    else if (b.t === 'p') children.push(para(b.runs, { size: 12, after: b.space || 6, keep: b.keep, align: b.align }));
    else if (b.t === 'break') children.push(new docx.Paragraph({ bidirectional: true, children: [new docx.PageBreak()] }));
    else if (b.t === 'table') {
      const cols = Math.max(...b.rows.map((r) => r.length));
      const widths = Array.from({ length: cols }, (_, i) => ((b.widths || [])[i] > 0 ? b.widths[i] * 102 : Math.floor(TABLE / cols)));
      const rows = b.rows.map((row, j) => new docx.TableRow({
        cantSplit: true, tableHeader: !!b.head && j === 0,
        height: b.height > 0 ? { value: b.height * 20, rule: docx.HeightRule.ATLEAST } : undefined,
        children: widths.map((w, i) => new docx.TableCell({
          width: { size: w, type: docx.WidthType.DXA },
          children: ((row[i] && row[i].paras) || [[]]).map((p) =>
            para(p, { size: 11, after: 2, keep: b.keep && j < b.rows.length - 1 })),
        })),
      }));
      children.push(new docx.Table({
        visuallyRightToLeft: true, layout: docx.TableLayoutType.FIXED,
        width: { size: TABLE, type: docx.WidthType.DXA }, columnWidths: widths,
        borders: { top: line, left: line, bottom: line, right: line, insideHorizontal: line, insideVertical: line },
        margins: { top: 60, bottom: 60, left: 100, right: 100 },
        rows,
      }));
      children.push(para([], { size: 12, after: 4 }));
    }
  }
  return new docx.Document({
    title: doc.title, creator: 'Pelorin · Zelvane',
    styles: { default: { document: { run: { font: 'Arial', size: 24 } } } },
    sections: [{
      properties: { page: { size: { width: 11906, height: 16838 }, margin: { top: 850, right: 850, bottom: 850, left: 850, header: 400, footer: 400 } } },
      footers: { default: new docx.Footer({ children: [para([{ text: doc.credit, color: '7A7A86', size: 9 }], { size: 9, after: 0, align: 'center' })] }) },
      children,
    }],
  });
}

async function main() {
  const request = wordRequest(fullGame());
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pelorin-docx-bench-'));
  const requestFile = path.join(work, 'request.json');
  fs.writeFileSync(requestFile, JSON.stringify(request));

  const ours = JSON.parse(execFileSync(DOCX_MAKE, [requestFile, path.join(work, 'ours.docx'), String(RUNS)], { encoding: 'utf8' }));

  const times = [];
  let bytes;
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    bytes = await docx.Packer.toBuffer(npmDocument(request.doc));
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  fs.writeFileSync(path.join(work, 'npm.docx'), bytes);
  const npm = { medianMs: median(times), bytes: bytes.length };

  console.log(`Word file of a full game's kit (20 rounds x 8 answers, four sections), median of ${RUNS} builds`);
  console.log(`  makeDocx (ours)   ${ours.medianMs.toFixed(2).padStart(8)} ms  ${String(ours.bytes).padStart(7)} bytes`);
  console.log(`  npm docx ${NPM_VERSION}      ${npm.medianMs.toFixed(2).padStart(8)} ms  ${String(npm.bytes).padStart(7)} bytes`);
  console.log(`  ours is ${(npm.medianMs / ours.medianMs).toFixed(1)}x faster, ${(100 * ours.bytes / npm.bytes).toFixed(0)}% of the size`);
  console.log(`  files: ${work}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
