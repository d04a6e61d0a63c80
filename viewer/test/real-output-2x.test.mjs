// A real brelvana-probe output folder made at scale 2, named by
// BRELVANA_DEMO_DIR_2X (the example plug-in probed with "echelle" 2): on a
// screen of two device pixels per CSS pixel the page shows the editor at its
// own size, 600 CSS px wide, and at rest exactly as base.png, pixel for pixel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, tempDir, newPage, waitSettled, shot, baseBox, regionDiff, describeDiff } from '../test-support/browser.mjs';
import { readRealDemo } from '../test-support/real-demo.mjs';

const DIR = process.env.BRELVANA_DEMO_DIR_2X;

test('real output at scale 2: the editor at its own size, sharp, and base.png at rest', { skip: DIR ? false : 'BRELVANA_DEMO_DIR_2X not set' }, async () => {
  const tmp = tempDir();
  let browser;
  try {
    const { doc, basePng, pageUrl } = readRealDemo(DIR, tmp.dir);
    assert.equal(doc.scale, 2);
    browser = await launch();
    const page = await newPage(browser, { width: doc.width / 2 + 200, height: doc.height / 2 + 300 }, 2);
    await page.goto(pageUrl);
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
    await browser?.close();
    tmp.remove();
  }
});
