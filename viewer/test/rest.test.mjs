// Controls at rest: until a control is moved its parts show the base image (the
// plug-in at its defaults), not the nearest probed frame; the first move starts
// from that frame; double-click and reset() bring the rest back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeDemo } from '../test-support/fixtures.mjs';
import { launch, tempDir, newPage, openDemoText, shot, baseBox, screenRect, centre, parts, frameOf, tip, regionDiff, describeDiff, recordChanges, changes, assertPaintedBand } from '../test-support/browser.mjs';
import { paintedImage } from '../test-support/png.mjs';

const W = 160;
const H = 90;
/** A base with a different colour in every pixel nearby, so an offset or a blur shows. */
const base = (x, y) => [(x * 7 + y * 3) % 256, (x * 5 + y * 11) % 256, (x * y + 40) % 256];
/** Bands unlike the base: a gradient per frame. */
const gradient = (p, k, x, y) => [(k * 40 + x * 9) & 255, (255 - k * 30 - y * 5) & 255, (k * 70 + 3 * (x + y)) & 255];

const CONTROLS = [
  {
    name: 'Tone', frames: 8, discrete: false, start: 3,
    texts: Array.from({ length: 8 }, (_, k) => `${k * 14} %`),
    rects: [{ x: 10, y: 10, w: 24, h: 24 }, { x: 10, y: 50, w: 30, h: 12 }],
    paint: gradient,
  },
  {
    // Its start band is exactly the base under it: at rest its value text is the start's.
    name: 'Even', frames: 5, discrete: false, start: 2,
    texts: ['-2', '-1', '0', '+1', '+2'],
    rects: [{ x: 60, y: 20, w: 20, h: 30 }],
    paint: (p, k, x, y) => (k === 2 ? base(60 + x, 20 + y) : gradient(p, k, x, y)),
  },
  {
    name: 'Switch', frames: 2, discrete: true, start: 1,
    texts: ['Off', 'On'],
    rects: [{ x: 100, y: 10, w: 16, h: 16 }],
    paint: gradient,
  },
];

const demo = makeDemo({ width: W, height: H, controls: CONTROLS, base });
const TEXT = JSON.stringify(demo.doc);
const [TONE, EVEN, SWITCH] = [0, 1, 2];

let browser;
let tmp;
before(async () => { browser = await launch(); tmp = tempDir(); });
after(async () => { await browser?.close(); tmp?.remove(); });

async function open() {
  const page = await newPage(browser, { width: 480, height: 480 });
  await openDemoText(page, tmp.dir, TEXT, 'rest.html');
  await recordChanges(page);
  return page;
}

const resting = (page, i) => page.locator('brelvana-demo').evaluate((el, k) => el.isResting(k), i);

/** Takes the pointer and the focus away so that no value label covers the editor. */
async function leave(page) {
  await page.mouse.move(1, 1);
  await page.locator('body').click({ position: { x: 2, y: 2 } });
}

/** Asserts the editor on screen is the base image, pixel for pixel. */
async function assertBase(page, why) {
  const box = await baseBox(page);
  const s = await shot(page);
  const d = regionDiff(s.img, box.x, box.y, demo.baseImage, 0, 0, W, H);
  assert.equal(d.count, 0, `${why}: ${describeDiff(d)}`);
}

/** Asserts part p of control ci shows band k, pixel for pixel. */
async function assertBand(page, ci, k, why) {
  await assertPaintedBand(page, CONTROLS[ci], k, why);
}

async function centreOf(page, ci) {
  return centre(screenRect(await baseBox(page), CONTROLS[ci].rects[0], W, H));
}

test('at rest the page is the base image pixel for pixel, and the labels do not name the start frame\'s value', async () => {
  const page = await open();
  const box = await baseBox(page);
  assert.equal(box.width, W, 'natural size');
  await assertBase(page, 'page at rest');
  for (let ci = 0; ci < CONTROLS.length; ci++) {
    assert.equal(await resting(page, ci), true);
    assert.equal(await frameOf(page, ci), CONTROLS[ci].start, 'a resting control reports its start frame');
  }

  // Hovering shows the name; the value is the start's only where the start band is the base.
  for (const [ci, text] of [[TONE, 'Default'], [EVEN, CONTROLS[EVEN].texts[2]], [SWITCH, 'Default']]) {
    const m = await centreOf(page, ci);
    await page.mouse.move(m.x, m.y);
    const t = await tip(page);
    assert.equal(t.visible, true);
    assert.deepEqual([t.name, t.text], [CONTROLS[ci].name, text], `label of ${CONTROLS[ci].name} at rest`);
  }
  assert.deepEqual(await changes(page), [], 'no change event before anything moves');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the first move of a resting control starts from its start frame', async () => {
  const c = CONTROLS[TONE];
  const FIRST_MOVES = [
    ['arrow up', async (page) => { await parts(page, TONE).first().focus(); await page.keyboard.press('ArrowUp'); }, c.start + 1],
    ['arrow down', async (page) => { await parts(page, TONE).first().focus(); await page.keyboard.press('ArrowDown'); }, c.start - 1],
    ['wheel notch up', async (page) => {
      const m = await centreOf(page, TONE);
      await page.mouse.move(m.x, m.y);
      await page.mouse.wheel(0, -100);
      await page.waitForFunction(() => window.changes.length > 0);
    }, c.start + 1],
    ['drag up by one frame', async (page) => {
      const m = await centreOf(page, TONE);
      await page.mouse.move(m.x, m.y);
      await page.mouse.down();
      await page.mouse.move(m.x, m.y - 35, { steps: 5 }); // 200 px / 7 steps is 28.6 px per frame
      await page.mouse.up();
    }, c.start + 1],
  ];
  const page = await open();
  for (const [label, move, expected] of FIRST_MOVES) {
    await page.locator('brelvana-demo').evaluate((el) => { el.reset(); window.changes = []; });
    await move(page);
    assert.equal(await frameOf(page, TONE), expected, label);
    assert.equal(await resting(page, TONE), false, `${label} ends the rest`);
    assert.deepEqual(await changes(page), [{ index: TONE, name: c.name, frame: expected, text: c.texts[expected], resting: false }], label);
    await leave(page);
    await assertBand(page, TONE, expected, label);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a drag that has not gone a whole frame, or a click, leaves a slider at rest', async () => {
  const page = await open();
  const m = await centreOf(page, TONE);
  await page.mouse.move(m.x, m.y);
  await page.mouse.down();
  await page.mouse.move(m.x, m.y - 12, { steps: 3 });
  await page.mouse.up();
  await page.mouse.click(m.x, m.y);
  assert.equal(await resting(page, TONE), true);
  assert.deepEqual(await changes(page), []);
  await leave(page);
  await assertBase(page, 'after a short drag and a click');
  await page.close();
});

test('after a drag and a double-click, or reset(), the controls show the base pixels again', async () => {
  const page = await open();
  const c = CONTROLS[TONE];
  const m = await centreOf(page, TONE);
  await page.mouse.move(m.x, m.y);
  await page.mouse.down();
  await page.mouse.move(m.x, m.y - 70, { steps: 7 });
  await page.mouse.up();
  const moved = await frameOf(page, TONE);
  assert.ok(moved > c.start + 1, `dragged from ${c.start} to ${moved}`);
  await page.mouse.dblclick(m.x, m.y);
  assert.equal(await resting(page, TONE), true);
  assert.equal(await frameOf(page, TONE), c.start);
  assert.deepEqual((await changes(page)).at(-1), { index: TONE, name: c.name, frame: c.start, text: 'Default', resting: true });
  assert.equal((await tip(page)).text, 'Default', 'the label of the focused control says it rests');
  await leave(page);
  await assertBase(page, 'after drag and double-click');

  // The switch toggles away from rest on click; double-click and reset() both bring the rest back.
  const s = await centreOf(page, SWITCH);
  await page.mouse.click(s.x, s.y);
  assert.equal(await frameOf(page, SWITCH), 0, 'click toggles from the start frame');
  await leave(page);
  await assertBand(page, SWITCH, 0, 'switch after click');
  await page.locator('brelvana-demo').evaluate((el) => { el.setFrame('Tone', 6); el.setFrame('Even', 2); });
  assert.equal(await resting(page, EVEN), false, 'setFrame ends the rest even at the start frame');
  await assertBand(page, EVEN, 2, 'Even set to its start');
  await page.locator('brelvana-demo').evaluate((el) => el.reset());
  for (let ci = 0; ci < CONTROLS.length; ci++) assert.equal(await resting(page, ci), true, `${CONTROLS[ci].name} reset`);
  await assertBase(page, 'after reset()');
  assert.deepEqual(page.errors, []);
  await page.close();
});
