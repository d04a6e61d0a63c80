// A real brelvana-probe output folder, named by BRELVANA_DEMO_DIR: the page made
// from it shows, at load, each part's start band exactly where the part sits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch, tempDir, newPage, waitSettled, shot, baseBox } from '../test-support/browser.mjs';

const DIR = process.env.BRELVANA_DEMO_DIR;
const SCRIPT = fileURLToPath(new URL('../make-demo-html.mjs', import.meta.url));
/** Per-channel tolerance for colour handling differences between the PNG and the screen. */
const TOLERANCE = 2;

test('real output folder: every part shows its start band at load', { skip: DIR ? false : 'BRELVANA_DEMO_DIR not set' }, async () => {
  assert.ok(existsSync(path.join(DIR, 'demo.json')), `${DIR} has a demo.json`);
  const doc = JSON.parse(readFileSync(path.join(DIR, 'demo.json'), 'utf8'));
  assert.equal(doc.format, 'brelvana-demo-v1');
  const tmp = tempDir();
  const out = path.join(tmp.dir, 'demo.html');
  const r = spawnSync(process.execPath, [SCRIPT, DIR, out], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);

  const browser = await launch();
  try {
    const page = await newPage(browser, { width: Math.ceil(doc.width) + 200, height: Math.ceil(doc.height) + 300 });
    await page.goto(pathToFileURL(out).href);
    await waitSettled(page);
    assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
    assert.deepEqual(await page.locator('brelvana-demo').evaluate((el) => el.problems), [], 'no control left static');
    const box = await baseBox(page);
    assert.equal(box.width, doc.width, 'shown at natural size');

    // The pixel at the centre of each part's start band, decoded by the browser from the sprite itself.
    const expected = await page.evaluate(async (controls) => {
      const out = [];
      for (const c of controls) {
        for (const p of c.parts) {
          const img = new Image();
          img.src = p.sprite;
          await img.decode();
          const band = img.naturalHeight / c.frames;
          const cx = Math.floor(img.naturalWidth / 2);
          const cy = Math.floor(band / 2);
          const cv = document.createElement('canvas');
          cv.width = img.naturalWidth;
          cv.height = img.naturalHeight;
          const ctx = cv.getContext('2d');
          ctx.drawImage(img, 0, 0);
          const d = ctx.getImageData(cx, c.start * band + cy, 1, 1).data;
          out.push({ name: c.name, cx, cy, rgb: [d[0], d[1], d[2]], alpha: d[3] });
        }
      }
      return out;
    }, doc.controls);

    const s = await shot(page);
    let i = 0;
    let compared = 0;
    for (const c of doc.controls) {
      for (const p of c.parts) {
        const e = expected[i++];
        const x = box.x + Math.round(p.x * doc.width) + e.cx;
        const y = box.y + Math.round(p.y * doc.height) + e.cy;
        const got = s.px(x, y);
        if (e.alpha === 255) {
          const off = got.map((v, k) => Math.abs(v - e.rgb[k]));
          assert.ok(off.every((v) => v <= TOLERANCE), `${e.name}: screen ${got} vs sprite start band ${e.rgb} at part centre`);
          compared++;
        }
      }
    }
    if (doc.controls.length) assert.ok(compared > 0, 'at least one opaque part centre compared');
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    await browser.close();
    tmp.remove();
  }
});
