// A real brelvana-probe output folder made at scale 2, named by
// BRELVANA_DEMO_DIR_2X (the example plug-in probed with "echelle" 2): on a
// screen of two device pixels per CSS pixel the page shows the editor at its
// own size, 600 CSS px wide, and at rest exactly as base.png, pixel for pixel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch, tempDir, newPage, waitSettled, shot, baseBox, regionDiff, describeDiff } from '../test-support/browser.mjs';
import { decodePng } from '../test-support/png.mjs';

const DIR = process.env.BRELVANA_DEMO_DIR_2X;
const SCRIPT = fileURLToPath(new URL('../make-demo-html.mjs', import.meta.url));

test('real output at scale 2: the editor at its own size, sharp, and base.png at rest', { skip: DIR ? false : 'BRELVANA_DEMO_DIR_2X not set' }, async () => {
  const doc = JSON.parse(readFileSync(path.join(DIR, 'demo.json'), 'utf8'));
  assert.equal(doc.scale, 2);
  const basePng = decodePng(readFileSync(path.join(DIR, 'base.png')));
  const tmp = tempDir();
  const out = path.join(tmp.dir, 'demo.html');
  const r = spawnSync(process.execPath, [SCRIPT, DIR, out], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);

  const browser = await launch();
  try {
    const page = await newPage(browser, { width: doc.width / 2 + 200, height: doc.height / 2 + 300 }, 2);
    await page.goto(pathToFileURL(out).href);
    await waitSettled(page);
    assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
    await page.mouse.move(1, 1);

    const box = await baseBox(page);
    assert.equal(box.width, doc.width / 2, 'the editor is as wide as at 1x, in CSS pixels');
    assert.equal(box.height, doc.height / 2);

    const s = await shot(page);
    assert.equal(s.img.width % 2, 0);
    const d = regionDiff(s.img, box.x * 2, box.y * 2, basePng, 0, 0, doc.width, doc.height);
    assert.equal(d.count, 0, `page at rest vs base.png, device pixel for pixel: ${describeDiff(d)}`);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    tmp.remove();
  }
});
