// A real brelvana-probe output folder, named by BRELVANA_PANELS_DEMO_DIR: a run of
// the fixture with two alike panels of level knobs (panels_layout.h), where each
// knob of the lower panel has one part that takes in its neighbouring dials.
// Moving a knob, then the neighbour whose part covers it, leaves the first knob
// showing its own frame, and the pointer on a dial takes that dial's control.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, tempDir, newPage, waitSettled, shot, baseBox, frameOf } from '../test-support/browser.mjs';
import { TOLERANCE, readRealDemo, partRect, band, findControl, layoutConstants } from '../test-support/real-demo.mjs';

const DIR = process.env.BRELVANA_PANELS_DEMO_DIR;
const SKIP = DIR ? false : 'BRELVANA_PANELS_DEMO_DIR not set';
/** A part leaves to what lies under it the pixels its frames change by no more than the probe's noise limit. */
const PIXEL_TOLERANCE = 14;
const LAYOUT = layoutConstants('panels_layout.h');

/** The dial of a knob of the lower panel, in editor pixels. */
function lowerDial(knob) {
  const d = LAYOUT.knobDiameter;
  return { x: LAYOUT.knobCentreX[knob] - d / 2, y: LAYOUT.panelTop[1] + LAYOUT.knobTop, w: d, h: d };
}

function intersection(a, b) {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  return { x, y, w: Math.min(a.x + a.w, b.x + b.w) - x, h: Math.min(a.y + a.h, b.y + b.h) - y };
}

const rgbAt = (img, x, y) => {
  const i = (y * img.width + x) * 4;
  return [img.data[i], img.data[i + 1], img.data[i + 2]];
};
const near = (a, b, tolerance) => a.every((v, ch) => Math.abs(v - b[ch]) <= tolerance);

let browser;
let tmp;
let doc;
let pageUrl;
before(async () => {
  if (!DIR) return;
  tmp = tempDir();
  ({ doc, pageUrl } = readRealDemo(DIR, tmp.dir));
  browser = await launch();
});
after(async () => {
  await browser?.close();
  tmp?.remove();
});

async function open() {
  const page = await newPage(browser, { width: doc.width + 200, height: doc.height + 300 });
  await page.goto(pageUrl);
  await waitSettled(page);
  assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
  return page;
}

test('real output: moving Lower Level 1, then Lower Level 2 whose part covers its dial, leaves Level 1 showing its frame', { skip: SKIP }, async () => {
  const moved = findControl(doc, 'Lower Level 1');
  const covering = findControl(doc, 'Lower Level 2');
  assert.equal(covering.c.parts.length, 1);
  const over = partRect(doc, covering.c.parts[0]);
  const shared = intersection(lowerDial(0), over);
  assert.ok(shared.w > 0 && shared.h > 0, 'Lower Level 2\'s part covers part of Level 1\'s dial');
  const movedPart = moved.c.parts[0];
  const movedRect = partRect(doc, movedPart);
  const movedFrame = moved.c.frames - 1;
  const coveringFrame = 0;
  const movedBand = band(moved.c, movedPart, movedFrame);
  const coveringBand = band(covering.c, covering.c.parts[0], coveringFrame);

  // Level 1 at its top frame looks unlike the covering part's picture of it, which shows it at its default.
  let telling = 0;
  for (let y = shared.y; y < shared.y + shared.h; y++) {
    for (let x = shared.x; x < shared.x + shared.w; x++) {
      const own = rgbAt(movedBand, x - movedRect.x, y - movedRect.y);
      if (!near(own, rgbAt(coveringBand, x - over.x, y - over.y), PIXEL_TOLERANCE)) telling++;
    }
  }
  assert.ok(telling > 20, `${telling} pixels of the shared dial tell the two pictures apart`);

  const page = await open();
  await page.locator('brelvana-demo').evaluate((el, [a, fa, b, fb]) => { el.setFrame(a, fa); el.setFrame(b, fb); },
    [moved.i, movedFrame, covering.i, coveringFrame]);
  await page.mouse.move(1, 1);
  const box = await baseBox(page);
  const s = await shot(page);
  const wrong = [];
  for (let y = shared.y; y < shared.y + shared.h; y++) {
    for (let x = shared.x; x < shared.x + shared.w; x++) {
      const want = rgbAt(movedBand, x - movedRect.x, y - movedRect.y);
      const got = s.px(box.x + x, box.y + y);
      if (!near(got, want, PIXEL_TOLERANCE + TOLERANCE)) wrong.push(`(${x}, ${y}) ${got} instead of ${want}`);
    }
  }
  assert.deepEqual(wrong.slice(0, 5), [], `${wrong.length} pixels of Level 1's dial do not show its frame ${movedFrame}`);

  // The covering control's own dial shows its frame (the dial's foot, where nothing changes, lies outside its part).
  const ownDial = intersection(lowerDial(1), over);
  let mismatched = 0;
  for (let y = ownDial.y; y < ownDial.y + ownDial.h; y++) {
    for (let x = ownDial.x; x < ownDial.x + ownDial.w; x++) {
      if (!near(s.px(box.x + x, box.y + y), rgbAt(coveringBand, x - over.x, y - over.y), PIXEL_TOLERANCE + TOLERANCE)) mismatched++;
    }
  }
  assert.equal(mismatched, 0, 'Lower Level 2\'s dial shows its frame');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('real output: a drag on a dial inside the covering part moves that dial\'s control', { skip: SKIP }, async () => {
  const page = await open();
  const box = await baseBox(page);
  const moved = findControl(doc, 'Lower Level 1');
  const covering = findControl(doc, 'Lower Level 2');
  const dial = lowerDial(0);
  const m = { x: box.x + dial.x + dial.w / 2, y: box.y + dial.y + dial.h / 2 };
  const over = partRect(doc, covering.c.parts[0]);
  assert.ok(dial.x + dial.w / 2 >= over.x, 'the dial\'s centre lies inside the covering part');
  await page.mouse.move(m.x, m.y);
  await page.mouse.down();
  await page.mouse.move(m.x, m.y - 120, { steps: 8 });
  await page.mouse.up();
  assert.ok(await frameOf(page, moved.i) > moved.c.start, 'Lower Level 1 moved up');
  assert.equal(await page.locator('brelvana-demo').evaluate((el, i) => el.isResting(i), covering.i), true, 'Lower Level 2 untouched');
  assert.deepEqual(page.errors, []);
  await page.close();
});
