// Documents captured at a scale: "scale" device pixels per editor pixel. The
// editor is shown at its logical size (width / scale CSS px at most) with its
// images at full density, so a 2x demo on a 2x screen is pixel-sharp.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { makeDemo } from '../test-support/fixtures.mjs';
import {
  launch, tempDir, newPage, openDemoText, waitSettled, shot, baseBox, regionDiff, describeDiff,
} from '../test-support/browser.mjs';
import { paintedImage } from '../test-support/png.mjs';
import { COMPONENT_PATH } from '../make-demo-html.mjs';

const COMPONENT = readFileSync(COMPONENT_PATH, 'utf8');
const W = 200;
const H = 100;
/** One-pixel checks: any resampling of the image blurs them. */
const checker = (x, y) => ((x + y) % 2 ? [250, 250, 250] : [10, 10, (x * 3 + y) % 256]);
const LEVEL = {
  name: 'Level', frames: 4, discrete: false, start: 1,
  texts: ['0', '1', '2', '3'],
  rects: [{ x: 20, y: 20, w: 40, h: 30 }],
  paint: (p, k, x, y) => ((x + y + k) % 2 ? [200, 40 * k, 30] : [20, 60, 50 * k]),
};
const make = (scale) => makeDemo({ width: W, height: H, controls: [LEVEL], base: checker, scale });

let browser;
let tmp;
before(async () => { browser = await launch(); tmp = tempDir(); });
after(async () => { await browser?.close(); tmp?.remove(); });

test('"scale": 2 on a 2x screen: half the pixel width in CSS px, every device pixel the document\'s own', async () => {
  const demo = make(2);
  const page = await newPage(browser, { width: 400, height: 700 }, 2);
  await openDemoText(page, tmp.dir, JSON.stringify(demo.doc), 'scale2.html');
  assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
  const box = await baseBox(page);
  assert.deepEqual([box.width, box.height], [W / 2, H / 2], 'editor at its logical size');
  assert.equal((await page.locator('main').boundingBox()).width, W / 2, 'the page is as wide as the editor');

  // The screenshot is in device pixels: the editor starts at twice its CSS position.
  const s = await shot(page);
  const d = regionDiff(s.img, box.x * 2, box.y * 2, demo.baseImage, 0, 0, W, H);
  assert.equal(d.count, 0, `editor at rest vs base image: ${describeDiff(d)}`);

  await page.locator('brelvana-demo').evaluate((el) => el.setFrame('Level', 2));
  const moved = await shot(page);
  const r = LEVEL.rects[0];
  const band = paintedImage(r.w, r.h, (x, y) => LEVEL.paint(0, 2, x, y));
  const e = regionDiff(moved.img, box.x * 2 + r.x, box.y * 2 + r.y, band, 0, 0, r.w, r.h);
  assert.equal(e.count, 0, `moved part vs band 2: ${describeDiff(e)}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('sizing follows "scale"; without it the editor is as wide as its pixels', async () => {
  const SIZES = [
    { scale: undefined, container: 600, expect: W },
    { scale: 1, container: 600, expect: W },
    { scale: 2, container: 600, expect: W / 2 },
    { scale: 1.5, container: 600, expect: W / 1.5 },
    { scale: 2, container: 80, expect: 80 },
    { scale: 2, container: 600, upscale: true, expect: 600 },
  ];
  const page = await newPage(browser, { width: 800, height: 500 });
  for (const size of SIZES) {
    await page.setContent(`<!DOCTYPE html><body style="margin:0">
      <div style="width:${size.container}px"><brelvana-demo ${size.upscale ? 'upscale' : ''}></brelvana-demo></div></body>`);
    await page.addScriptTag({ content: COMPONENT });
    assert.equal(await page.evaluate((doc) => document.querySelector('brelvana-demo').load(doc), make(size.scale).doc), true);
    await waitSettled(page);
    const box = await baseBox(page);
    const label = `scale ${size.scale} in ${size.container} px${size.upscale ? ', upscale' : ''}`;
    assert.ok(Math.abs(box.width - size.expect) < 0.01, `${label}: ${box.width} px wide, expected ${size.expect}`);
    assert.ok(Math.abs(box.height - (box.width * H) / W) < 0.5, `${label}: aspect ratio kept`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});
