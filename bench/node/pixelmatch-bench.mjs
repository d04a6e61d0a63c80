// Times pixelmatch on the raw RGBA pairs that brelvana-bench wrote: median of several runs.
//   node pixelmatch-bench.mjs <folder> <width> <height>
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import pixelmatch from 'pixelmatch';

const [folder, width, height] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];

for (const pair of ['real', 'synthetic']) {
  const a = join(folder, `${pair}-a.rgba`), b = join(folder, `${pair}-b.rgba`);
  if (!existsSync(a)) continue;
  const one = readFileSync(a), two = readFileSync(b);
  const out = new Uint8Array(width * height * 4);
  const times = [];
  for (let i = 0; i < 11; ++i) {
    const start = process.hrtime.bigint();
    pixelmatch(one, two, out, width, height, { threshold: 0.1 });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((x, y) => x - y);
  const label = `${pair} pair, ${width} x ${height}`;
  console.log(`${'pixelmatch'.padEnd(34)} ${times[5].toFixed(3).padStart(10)} ms   ${label}`);
}
