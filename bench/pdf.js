'use strict';
// The PDF of the sample game through "/api/pdf", from request to reply, side
// by side with a bare run of the same browser printing the same kit address
// (`--headless=new --print-to-pdf`). Runs alternate, RUNS of each (default
// 5); prints the medians and their ratio.
//
// Needs the release build (PELORIN_BINARY), Debian's Chromium and the fixed
// port free: run it in a network namespace of its own, as `make bench` does.
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const proc = require('../tests/lib/proc.js');
const { CHROMIUM, chromiumWorld, askPdf } = require('../tests/lib/pdf.js');
const { sampleGame } = require('../tests/lib/games.js');

const RUNS = Number(process.env.RUNS || 5);
const BINARY = process.env.PELORIN_BINARY || path.join(__dirname, '..', 'build', 'release', 'pelorin');

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

async function main() {
  const world = chromiumWorld();
  const app = await proc.start(world, { binary: BINARY });
  try {
    await proc.waitForPort(proc.FIXED_PORT);
    const token = await proc.pageToken(proc.FIXED_PORT);
    const body = { name: 'bench', data: sampleGame(), parts: [] };
    // One run of each first, so that neither side pays for a cold disk cache.
    const warm = await askPdf(token, body);
    if (warm.status !== 200) throw new Error(`the program failed: ${JSON.stringify(warm.json)}`);
    const run = world.calls().filter((c) => c.name === 'chromium').pop();
    const kit = run.args[run.args.length - 1].startsWith('http') ? run.args[run.args.length - 1]
      : run.args.find((a) => a.startsWith('http://'));
    const out = path.join(world.root, 'bare.pdf');
    const bareArgs = ['--headless=new', `--print-to-pdf=${out}`, kit];
    if (process.getuid && process.getuid() === 0) bareArgs.push('--no-sandbox');
    const bare = () => {
      const t0 = process.hrtime.bigint();
      spawnSync(CHROMIUM, bareArgs, { stdio: 'ignore', env: world.env });
      const ms = Number(process.hrtime.bigint() - t0) / 1e6;
      if (!fs.existsSync(out) || fs.statSync(out).size < 500) throw new Error('the bare run wrote no PDF');
      fs.rmSync(out);
      return ms;
    };
    bare();

    const api = [];
    const plain = [];
    for (let i = 0; i < RUNS; i++) {
      const t0 = process.hrtime.bigint();
      const r = await askPdf(token, body);
      api.push(Number(process.hrtime.bigint() - t0) / 1e6);
      if (r.status !== 200) throw new Error(`the program failed: ${JSON.stringify(r.json)}`);
      fs.rmSync(r.json.path);
      plain.push(bare());
    }
    const a = median(api);
    const b = median(plain);
    console.log(`pdf: /api/pdf median ${a.toFixed(0)} ms [${api.map((x) => x.toFixed(0)).join(' ')}]`);
    console.log(`pdf: bare browser median ${b.toFixed(0)} ms [${plain.map((x) => x.toFixed(0)).join(' ')}]`);
    console.log(`pdf: ratio ${(a / b).toFixed(2)} (aim: at most 1.10)`);
  } finally {
    await app.kill();
    world.cleanup();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
