// Parts whose rectangles take in other controls. "Wide" is a display and a knob
// whose part's rectangle also holds all of "Near", as the probe finds it when a
// redrawn caption joins a display to its knob; "Wide" comes later in the
// document, so its part lies on top. A part draws only the pixels its frames and
// the base do not all agree on, and the pointer works the control whose own
// pixels are nearest.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeDemo } from '../test-support/fixtures.mjs';
import { launch, tempDir, newPage, openDemoText, shot, baseBox, screenRect, centre, frameOf, tip, regionDiff, describeDiff } from '../test-support/browser.mjs';
import { paintedImage } from '../test-support/png.mjs';

const W = 200;
const H = 100;
/** Near's dial, Wide's display and knob, and the mark Wide's default leaves, in editor pixels. */
const NEAR_DIAL = { x: 25, y: 45, w: 20, h: 20 };
const WIDE_DISPLAY = { x: 20, y: 14, w: 100, h: 10 };
const WIDE_KNOB = { x: 90, y: 45, w: 20, h: 20 };
const DEFAULT_MARK = { x: 60, y: 30, w: 4, h: 4 };
const inside = (r, x, y) => x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;

const nearColour = (k) => [200, 30 + 50 * k, 30];
const displayColour = (k) => [30, 40 + 60 * k, 200];
const knobColour = (k) => [230 - 50 * k, 220, 40];
const MARK = [255, 255, 255];
/** The editor without its controls: a different colour in every pixel nearby, so an offset shows. */
const background = (x, y) => [(x * 7 + y * 3) % 90 + 40, (x * 5 + y * 11) % 90 + 40, (x + y) % 50 + 100];

const NEAR_START = 2;
const WIDE_START = 1;
/** The editor at rest: every control at its default; Wide's default draws a mark no frame shows. */
const base = (x, y) => {
  if (inside(NEAR_DIAL, x, y)) return nearColour(NEAR_START);
  if (inside(WIDE_DISPLAY, x, y)) return displayColour(WIDE_START);
  if (inside(WIDE_KNOB, x, y)) return knobColour(WIDE_START);
  if (inside(DEFAULT_MARK, x, y)) return MARK;
  return background(x, y);
};
/** Capture noise, under the probe's tolerance: Wide's odd frames catch Near's dial a little brighter. */
const NOISE = 10;

const CONTROLS = [
  {
    name: 'Near', frames: 5, discrete: false, start: NEAR_START,
    texts: ['0', '1', '2', '3', '4'],
    rects: [{ x: 20, y: 40, w: 30, h: 30 }],
    paint: (p, k, x, y) => (inside(NEAR_DIAL, 20 + x, 40 + y) ? nearColour(k) : base(20 + x, 40 + y)),
  },
  {
    name: 'Wide', frames: 4, discrete: false, start: WIDE_START,
    texts: ['a', 'b', 'c', 'd'],
    rects: [{ x: 10, y: 10, w: 120, h: 70 }],
    paint: (p, k, x, y) => {
      const [ex, ey] = [10 + x, 10 + y];
      if (inside(WIDE_DISPLAY, ex, ey)) return displayColour(k);
      if (inside(WIDE_KNOB, ex, ey)) return knobColour(k);
      if (inside(DEFAULT_MARK, ex, ey)) return background(ex, ey);
      if (inside(NEAR_DIAL, ex, ey) && k % 2) return base(ex, ey).map((v) => v + NOISE);
      return base(ex, ey);
    },
  },
];
const [NEAR, WIDE] = [0, 1];

/** What the editor must show with Near at frame `near` and Wide at `wide` (null: at rest). */
const expected = (near, wide) => paintedImage(W, H, (x, y) => {
  if (near !== null && inside(NEAR_DIAL, x, y)) return nearColour(near);
  if (wide !== null) {
    if (inside(WIDE_DISPLAY, x, y)) return displayColour(wide);
    if (inside(WIDE_KNOB, x, y)) return knobColour(wide);
    if (inside(DEFAULT_MARK, x, y)) return background(x, y);
  }
  return base(x, y);
});

let browser;
let tmp;
before(async () => { browser = await launch(); tmp = tempDir(); });
after(async () => { await browser?.close(); tmp?.remove(); });

async function open(scale = 1) {
  const demo = makeDemo({ width: W, height: H, controls: CONTROLS, base, scale: scale === 1 ? undefined : scale });
  const page = await newPage(browser, { width: 480, height: 400 }, scale);
  await openDemoText(page, tmp.dir, JSON.stringify(demo.doc), `overlap-${scale}.html`);
  assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
  return page;
}

const setFrame = (page, i, f) => page.locator('brelvana-demo').evaluate((el, [k, v]) => el.setFrame(k, v), [i, f]);

/** Asserts the editor on screen, in device pixels, is the expected picture. */
async function assertEditor(page, scale, picture, why) {
  await page.mouse.move(1, 1);
  const box = await baseBox(page);
  const s = await shot(page);
  const d = regionDiff(s.img, Math.round(box.x * scale), Math.round(box.y * scale), picture, 0, 0, W, H);
  assert.equal(d.count, 0, `${why}: ${describeDiff(d)}`);
}

for (const scale of [1, 2]) {
  test(`at ${scale}x: moving Near, then Wide whose part covers it, leaves Near showing its own frame`, async () => {
    const page = await open(scale);
    await assertEditor(page, scale, expected(null, null), 'at rest');

    await setFrame(page, NEAR, 4);
    await setFrame(page, WIDE, 3);
    await assertEditor(page, scale, expected(4, 3), 'Near at 4, then Wide at 3');

    // Wide's noisy frame must not cover Near either, and Wide's default mark stays gone.
    await setFrame(page, WIDE, 0);
    await setFrame(page, NEAR, 0);
    await setFrame(page, WIDE, 1);
    await assertEditor(page, scale, expected(0, 1), 'Wide at its noisy frame 1 over Near at 0');

    // Back at rest Wide shows the base again, its mark included; Near keeps its frame.
    await page.locator('brelvana-demo').evaluate((el) => el.reset('Wide'));
    await assertEditor(page, scale, expected(0, null), 'Wide at rest, Near at 0');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('the pointer works the control whose own pixels it is on, though another part lies on top', async () => {
  const page = await open();
  const box = await baseBox(page);
  const nearDial = centre(screenRect(box, NEAR_DIAL, W, H));
  const wideKnob = centre(screenRect(box, WIDE_KNOB, W, H));

  // Hovering Near's dial names Near, hovering Wide's knob names Wide.
  await page.mouse.move(nearDial.x, nearDial.y);
  assert.equal((await tip(page)).name, 'Near');
  await page.mouse.move(wideKnob.x, wideKnob.y, { steps: 4 });
  assert.equal((await tip(page)).name, 'Wide');

  // A drag up on Near's dial moves Near, and only Near.
  await page.mouse.move(nearDial.x, nearDial.y);
  await page.mouse.down();
  await page.mouse.move(nearDial.x, nearDial.y - 80, { steps: 8 });
  await page.mouse.up();
  assert.ok(await frameOf(page, NEAR) > NEAR_START, 'Near moved up');
  assert.equal(await page.locator('brelvana-demo').evaluate((el) => el.isResting('Wide')), true, 'Wide untouched');

  // The wheel and a double-click over Near's dial are Near's too.
  const dragged = await frameOf(page, NEAR);
  await page.mouse.move(nearDial.x, nearDial.y);
  await page.mouse.wheel(0, 100);
  await page.waitForFunction(([i, f]) => document.querySelector('brelvana-demo').getFrame(i) !== f, [NEAR, dragged]);
  assert.equal(await frameOf(page, NEAR), dragged - 1, 'one notch down');
  await page.mouse.dblclick(nearDial.x, nearDial.y);
  assert.equal(await page.locator('brelvana-demo').evaluate((el) => el.isResting('Near')), true, 'Near back at rest');

  // Wide's knob, under the same part, still moves Wide.
  await page.mouse.move(wideKnob.x, wideKnob.y);
  await page.mouse.down();
  await page.mouse.move(wideKnob.x, wideKnob.y - 80, { steps: 8 });
  await page.mouse.up();
  assert.ok(await frameOf(page, WIDE) > WIDE_START, 'Wide moved up');
  assert.equal(await page.locator('brelvana-demo').evaluate((el) => el.isResting('Near')), true, 'Near untouched');
  assert.deepEqual(page.errors, []);
  await page.close();
});
