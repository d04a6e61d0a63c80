// Clicking a step: on a stepped control with 3 to 24 frames a click (or tap)
// selects the frame that stands out where it landed, like the lit segment of a
// selector; where no frame does, a click changes nothing, as it always did.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeDemo } from '../test-support/fixtures.mjs';
import { launch, tempDir, newPage, openDemoText, shot, baseBox, frameOf, nextFrame, regionDiff, describeDiff, recordChanges, changes, assertPaintedBand } from '../test-support/browser.mjs';
import { paintedImage } from '../test-support/png.mjs';

const LIT = [235, 165, 45];
const UNLIT = [70, 72, 82];
const GAP = [30, 30, 34];
const LABEL_LIT = [20, 20, 24];
const LABEL_DIM = [150, 150, 160];
/** Lamp k of a row, `pitch` px apart and 4 px wide, is lit in frame k. */
const lamps = (pitch) => (p, k, x) => (x % pitch < 4 && Math.floor(x / pitch) === k ? LIT : UNLIT);

const CONTROLS = [
  {
    // Four segments of 30 px with a 4 px gap; the chosen one lit, with a label in the middle.
    name: 'Shape', frames: 4, discrete: true, start: 1,
    texts: ['Sine', 'Triangle', 'Saw', 'Square'],
    rects: [{ x: 10, y: 10, w: 120, h: 24 }],
    paint: (p, k, x, y) => {
      const seg = Math.floor(x / 30);
      const u = x % 30;
      if (u < 2 || u >= 28 || y < 2 || y >= 22) return GAP;
      const label = u >= 10 && u < 20 && y >= 9 && y < 15;
      if (seg === k) return label ? LABEL_LIT : LIT;
      return label ? LABEL_DIM : UNLIT;
    },
  },
  {
    // A selector whose segments were found as separate parts.
    name: 'Range', frames: 3, discrete: true, start: 0,
    texts: ['Low', 'Mid', 'High'],
    rects: [{ x: 10, y: 50, w: 20, h: 20 }, { x: 40, y: 50, w: 20, h: 20 }, { x: 70, y: 50, w: 20, h: 20 }],
    paint: (p, k) => (p === k ? LIT : UNLIT),
  },
  {
    // Wide stripes of every frame side by side, like digits sharing a display: no frame owns a spot.
    name: 'Stripes', frames: 4, discrete: true, start: 0,
    texts: ['A', 'B', 'C', 'D'],
    rects: [{ x: 100, y: 50, w: 48, h: 20 }],
    paint: (p, k, x) => (Math.floor(x / 6) % 4 === k ? LIT : UNLIT),
  },
  {
    // Every band differs from the others alike, everywhere.
    name: 'Solid', frames: 3, discrete: true, start: 1,
    texts: ['Dark', 'Mid', 'Light'],
    rects: [{ x: 160, y: 50, w: 24, h: 24 }],
    paint: (p, k) => [60 + 60 * k, 60 + 60 * k, 60 + 60 * k],
  },
  {
    // Segments whose chosen one is barely brighter than the others.
    name: 'Faint', frames: 3, discrete: true, start: 0,
    texts: ['1', '2', '3'],
    rects: [{ x: 10, y: 100, w: 60, h: 8 }],
    paint: (p, k, x) => (Math.floor(x / 20) === k ? UNLIT.map((v) => v + 12) : UNLIT),
  },
  {
    name: 'Many', frames: 25, discrete: true, start: 0,
    texts: Array.from({ length: 25 }, (_, k) => `${k + 1}`),
    rects: [{ x: 10, y: 85, w: 150, h: 10 }],
    paint: lamps(6),
  },
  {
    name: 'Smooth', frames: 4, discrete: false, start: 0,
    texts: ['0', '1', '2', '3'],
    rects: [{ x: 170, y: 85, w: 24, h: 10 }],
    paint: lamps(6),
  },
];
const W = 200;
const H = 115;
const demo = makeDemo({ width: W, height: H, controls: CONTROLS });
const TEXT = JSON.stringify(demo.doc);
const index = (name) => CONTROLS.findIndex((c) => c.name === name);

let browser;
let tmp;
before(async () => { browser = await launch(); tmp = tempDir(); });
after(async () => { await browser?.close(); tmp?.remove(); });

async function open(page) {
  await openDemoText(page, tmp.dir, TEXT, 'steps.html');
  await recordChanges(page);
  return page;
}


/** Screen point of editor pixel (x, y). */
async function at(page, x, y) {
  const box = await baseBox(page);
  return { x: box.x + x, y: box.y + y };
}

/** Asserts control ci shows band k in every part, pixel for pixel. */
async function assertBand(page, ci, k, why) {
  await page.mouse.move(1, 1);
  await page.locator('body').click({ position: { x: 2, y: 2 } });
  await assertPaintedBand(page, CONTROLS[ci], k, why);
}

test('a click on a segment, its label or near its edge selects that step', async () => {
  const page = await open(await newPage(browser, { width: 480, height: 400 }));
  const SHAPE = index('Shape');
  const RANGE = index('Range');
  const shape = CONTROLS[SHAPE];
  // [control, editor point, step]: segment centres (on the label), then points off the label.
  const CLICKS = [
    [SHAPE, [10 + 2 * 30 + 15, 10 + 12], 2],
    [SHAPE, [10 + 0 * 30 + 15, 10 + 12], 0],
    [SHAPE, [10 + 3 * 30 + 5, 10 + 5], 3],
    [SHAPE, [10 + 1 * 30 + 25, 10 + 19], 1],
    [SHAPE, [10 + 2 * 30 + 3, 10 + 12], 2],
    [RANGE, [50, 60], 1],
    [RANGE, [80, 60], 2],
    [RANGE, [20, 60], 0],
  ];
  for (const [ci, [x, y], k] of CLICKS) {
    const c = CONTROLS[ci];
    const before = (await changes(page)).length;
    const p = await at(page, x, y);
    await page.mouse.click(p.x, p.y);
    const after = await changes(page);
    assert.equal(after.length, before + 1, `one change for the click at (${x}, ${y}) on ${c.name}`);
    assert.deepEqual(after.at(-1), { index: ci, name: c.name, frame: k, text: c.texts[k], resting: false }, `click at (${x}, ${y})`);
    await assertBand(page, ci, k, `after the click at (${x}, ${y})`);
  }

  // A press that wobbles less than the click slop is still a click.
  const p = await at(page, 10 + 3 * 30 + 15, 10 + 12);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x + 1, p.y - 2);
  await page.mouse.up();
  assert.equal(await frameOf(page, SHAPE), 3, 'wobbly click on Square');

  // A drag is still a drag, wherever it starts: up by one frame from Saw.
  await page.locator('brelvana-demo').evaluate((el, i) => el.setFrame(i, 2), SHAPE);
  const q = await at(page, 10 + 0 * 30 + 15, 10 + 12);
  await page.mouse.move(q.x, q.y);
  await page.mouse.down();
  await page.mouse.move(q.x, q.y - 80, { steps: 8 }); // 200 px / 3 steps is 66.7 px per frame
  await page.mouse.up();
  assert.equal(await frameOf(page, SHAPE), 3, `drag from ${shape.texts[2]} went up one step`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a tap on a segment selects that step', async () => {
  const context = await browser.newContext({ viewport: { width: 480, height: 400 }, hasTouch: true });
  const page = await open(await context.newPage());
  const cdp = await context.newCDPSession(page);
  const p = await at(page, 10 + 2 * 30 + 15, 10 + 12);
  const touch = (type) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: p.x, y: p.y, id: 1, radiusX: 1, radiusY: 1, force: 1 }],
  });
  await touch('touchStart');
  await touch('touchEnd');
  await nextFrame(page);
  assert.equal(await frameOf(page, index('Shape')), 2);
  await context.close();
});

test('a click where no step stands out changes nothing', async () => {
  const page = await open(await newPage(browser, { width: 480, height: 400 }));
  // [control, editor points]: a stripe of a frame that is not shown, the middle of a solid
  // band, a segment barely lit, a lamp of a control with too many steps, a lamp of a
  // continuous control.
  const CASES = [
    ['Stripes', [[100 + 6 + 3, 60], [100 + 18 + 3, 60], [100 + 30, 55]]],
    ['Solid', [[172, 62], [162, 52]]],
    ['Faint', [[40, 104], [60, 104]]],
    ['Many', [[10 + 7 * 6 + 2, 90]]],
    ['Smooth', [[170 + 2 * 6 + 2, 90]]],
  ];
  for (const [name, points] of CASES) {
    const ci = index(name);
    for (const [x, y] of points) {
      const p = await at(page, x, y);
      await page.mouse.click(p.x, p.y);
      assert.equal(await frameOf(page, ci), CONTROLS[ci].start, `${name} at (${x}, ${y})`);
      assert.equal(await page.locator('brelvana-demo').evaluate((el, i) => el.isResting(i), ci), true, `${name} still at rest`);
    }
  }
  assert.deepEqual(await changes(page), []);
  assert.deepEqual(page.errors, []);
  await page.close();
});
