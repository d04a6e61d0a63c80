// A real brelvana-probe output folder, named by BRELVANA_DEMO_DIR (a run of the
// example plug-in): the page made from it shows the editor at rest exactly as
// base.png, each part's band exactly where the part sits once moved, and the
// example's Mode selector answers clicks on its segments.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { launch, tempDir, newPage, waitSettled, shot, baseBox, regionDiff, describeDiff, recordChanges, changes } from '../test-support/browser.mjs';
import { TOLERANCE, readRealDemo, partRect as rectOf, band, findControl } from '../test-support/real-demo.mjs';

const DIR = process.env.BRELVANA_DEMO_DIR;
const SKIP = DIR ? false : 'BRELVANA_DEMO_DIR not set';
/** Where the example plug-in draws its controls (shared with the C++ tests). */
const LAYOUT = fileURLToPath(new URL('../../tests/fixtures/plugin/example_layout.h', import.meta.url));

let browser;
let tmp;
let doc;
let basePng;
let pageUrl;
before(async () => {
  if (!DIR) return;
  tmp = tempDir();
  ({ doc, basePng, pageUrl } = readRealDemo(DIR, tmp.dir));
  browser = await launch();
});
after(async () => {
  await browser?.close();
  tmp?.remove();
});

async function open() {
  const page = await newPage(browser, { width: Math.ceil(doc.width) + 200, height: Math.ceil(doc.height) + 300 });
  await page.goto(pageUrl);
  await waitSettled(page);
  assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
  await recordChanges(page);
  return page;
}

/** Takes the pointer and the focus away so that no value label covers the editor. */
async function leave(page) {
  await page.mouse.move(1, 1);
  await page.locator('body').click({ position: { x: 2, y: 2 } });
}

const partRect = (p) => rectOf(doc, p);
const control = (name) => findControl(doc, name);

test('real output: at rest the page shows base.png pixel for pixel, though start frames differ from it', { skip: SKIP }, async () => {
  const page = await open();
  assert.deepEqual(await page.locator('brelvana-demo').evaluate((el) => el.problems), [], 'no control left static');
  const box = await baseBox(page);
  assert.equal(box.width, doc.width, 'shown at natural size');
  assert.equal(box.height, doc.height);
  // These knobs and the voices display rest between two probed frames: their start band is not the base.
  for (const name of ['Tone', 'Width', 'Drive', 'Voices']) {
    const { c } = control(name);
    const differs = c.parts.some((p) => {
      const r = partRect(p);
      return regionDiff(band(c, p, c.start), 0, 0, basePng, r.x, r.y, r.w, r.h).count > 0;
    });
    assert.ok(differs, `${name}'s start frame differs from the base image`);
  }
  const s = await shot(page);
  const d = regionDiff(s.img, box.x, box.y, basePng, 0, 0, doc.width, doc.height);
  assert.equal(d.count, 0, `page at rest vs base.png: ${describeDiff(d)}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('real output: once moved, every part shows its start band at its place', { skip: SKIP }, async () => {
  const page = await open();
  await page.locator('brelvana-demo').evaluate((el, n) => { for (let i = 0; i < n; i++) el.setFrame(i, el.getFrame(i)); }, doc.controls.length);
  const box = await baseBox(page);
  const s = await shot(page);
  let compared = 0;
  for (const c of doc.controls) {
    for (const p of c.parts) {
      const b = band(c, p, c.start);
      const r = partRect(p);
      const cx = Math.floor(b.width / 2);
      const cy = Math.floor(b.height / 2);
      const i = (cy * b.width + cx) * 4;
      const want = [b.data[i], b.data[i + 1], b.data[i + 2]];
      const got = s.px(box.x + r.x + cx, box.y + r.y + cy);
      assert.ok(got.every((v, k) => Math.abs(v - want[k]) <= TOLERANCE), `${c.name}: screen ${got} vs sprite start band ${want} at part centre`);
      compared++;
    }
  }
  if (doc.controls.length) assert.ok(compared > 0, 'at least one part centre compared');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('real output: a dragged knob goes back to the base pixels on double-click', { skip: SKIP }, async () => {
  const page = await open();
  const { i, c } = control('Tone');
  const box = await baseBox(page);
  const r = partRect(c.parts[0]);
  const m = { x: box.x + r.x + r.w / 2, y: box.y + r.y + r.h / 2 };
  await page.mouse.move(m.x, m.y);
  await page.mouse.down();
  await page.mouse.move(m.x, m.y - 80, { steps: 8 });
  await page.mouse.up();
  const moved = await page.locator('brelvana-demo').evaluate((el, k) => el.getFrame(k), i);
  assert.ok(moved > c.start, `drag up moved Tone from ${c.start} to ${moved}`);
  await leave(page);
  let s = await shot(page);
  const d1 = regionDiff(s.img, box.x + r.x, box.y + r.y, band(c, c.parts[0], moved), 0, 0, r.w, r.h);
  assert.equal(d1.count, 0, `Tone shows band ${moved}: ${describeDiff(d1)}`);

  await page.mouse.dblclick(m.x, m.y);
  await leave(page);
  s = await shot(page);
  const d2 = regionDiff(s.img, box.x, box.y, basePng, 0, 0, doc.width, doc.height);
  assert.equal(d2.count, 0, `after double-click vs base.png: ${describeDiff(d2)}`);
  const last = (await changes(page)).at(-1);
  assert.deepEqual(last, { index: i, name: c.name, frame: c.start, text: 'Default', resting: true });
  await page.close();
});

test('real output: clicking each segment of the Mode selector selects it', { skip: SKIP }, async () => {
  const header = readFileSync(LAYOUT, 'utf8');
  const m = header.match(/modeSelector\s*\{\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\}/);
  assert.ok(m, 'example_layout.h gives the mode selector box');
  const [sx, sy, sw, sh] = m.slice(1).map(Number);
  const page = await open();
  const { i, c } = control('Mode');
  assert.equal(c.discrete, true);
  assert.equal(c.frames, 3);
  const box = await baseBox(page);
  for (const [seg, text] of ['Clean', 'Warm', 'Hot'].entries()) {
    const x = sx + (seg + 0.5) * (sw / 3);
    const y = sy + sh / 2;
    await page.mouse.click(box.x + x, box.y + y);
    const last = (await changes(page)).at(-1);
    assert.deepEqual(last, { index: i, name: c.name, frame: c.texts.indexOf(text), text, resting: false }, `click on segment ${seg}`);
    await leave(page);
    const s = await shot(page);
    for (const p of c.parts) {
      const r = partRect(p);
      const d = regionDiff(s.img, box.x + r.x, box.y + r.y, band(c, p, last.frame), 0, 0, r.w, r.h);
      assert.equal(d.count, 0, `Mode shows the ${text} band: ${describeDiff(d)}`);
    }
  }
  assert.equal((await changes(page)).length, 3, 'one change per click');
  assert.deepEqual(page.errors, []);
  await page.close();
});
