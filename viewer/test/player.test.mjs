// The generated demo page, opened from file://: rendering, pointer, wheel,
// keyboard, labels and accessibility of <brelvana-demo>. Every control of the
// standard document starts at rest (the grey base shows) and its start band
// differs from the base.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeDemo, BASE_RGB } from '../test-support/fixtures.mjs';
import {
  launch, tempDir, newPage, openDemoText, shot, baseBox, screenRect, centre, parts, frameOf, tip, tipRect, samplePoint, nextFrame,
} from '../test-support/browser.mjs';

const demo = makeDemo();
const { controls, width: W, height: H } = demo;
const TEXT = JSON.stringify(demo.doc);
const GAIN = controls.findIndex((c) => c.name === 'Gain');
const BYPASS = controls.findIndex((c) => c.name === 'Bypass');
const MODE = controls.findIndex((c) => c.name === 'Mode');
const MIX = controls.findIndex((c) => c.name === 'Mix');

let browser;
let tmp;
before(async () => {
  browser = await launch();
  tmp = tempDir();
});
after(async () => {
  await browser?.close();
  tmp?.remove();
});

async function open(viewport) {
  const page = await newPage(browser, viewport);
  await openDemoText(page, tmp.dir, TEXT);
  assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
  return page;
}

/** Screen rects of every part of control ci. */
async function rectsOf(page, ci) {
  const box = await baseBox(page);
  return controls[ci].rects.map((r) => screenRect(box, r, W, H));
}

/** Asserts every part of control ci shows band `frame` at its centre. */
async function assertShows(page, ci, frame, why) {
  const s = await shot(page);
  const rects = await rectsOf(page, ci);
  const cover = await tipRect(page);
  rects.forEach((r, p) => {
    const c = samplePoint(r, cover);
    assert.deepEqual(s.px(c.x, c.y), controls[ci].colours[p][frame], `${why}: ${controls[ci].name} part ${p} should show frame ${frame}`);
  });
}

async function dragPart(page, ci, dy, { hold = false, steps = 8 } = {}) {
  const [r] = await rectsOf(page, ci);
  const c = centre(r);
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  await page.mouse.move(c.x, c.y - dy, { steps });
  if (!hold) await page.mouse.up();
}

test('at rest every part shows the base; once moved, its band is drawn at its place, pixel-exact, over the base image', async () => {
  const page = await open();
  const box = await baseBox(page);
  assert.equal(box.width, W, 'shown at natural width');
  assert.equal(box.height, H, 'shown at natural height');
  const rest = await shot(page);
  for (const c of controls) {
    c.rects.forEach((rect, p) => {
      const r = screenRect(box, rect, W, H);
      for (let y = r.y; y < r.y + r.h; y++) {
        for (let x = r.x; x < r.x + r.w; x++) assert.deepEqual(rest.px(x, y), BASE_RGB, `${c.name} part ${p} at rest shows the base`);
      }
    });
  }

  await page.locator('brelvana-demo').evaluate((el, n) => { for (let i = 0; i < n; i++) el.setFrame(i, el.getFrame(i)); }, controls.length);
  const s = await shot(page);
  assert.deepEqual(s.px(box.x + 1, box.y + 1), BASE_RGB, 'base image visible');
  for (const c of controls) {
    c.rects.forEach((rect, p) => {
      const r = screenRect(box, rect, W, H);
      const want = c.colours[p][c.start];
      for (let y = r.y; y < r.y + r.h; y++) {
        for (let x = r.x; x < r.x + r.w; x++) {
          assert.deepEqual(s.px(x, y), want, `${c.name} part ${p} pixel (${x - r.x}, ${y - r.y}) shows the start band`);
        }
      }
      for (let x = r.x; x < r.x + r.w; x++) {
        assert.deepEqual(s.px(x, r.y - 1), BASE_RGB, `${c.name} part ${p}: nothing drawn above the region`);
        assert.deepEqual(s.px(x, r.y + r.h), BASE_RGB, `${c.name} part ${p}: nothing drawn below the region`);
      }
      for (let y = r.y; y < r.y + r.h; y++) {
        assert.deepEqual(s.px(r.x - 1, y), BASE_RGB, `${c.name} part ${p}: nothing drawn left of the region`);
        assert.deepEqual(s.px(r.x + r.w, y), BASE_RGB, `${c.name} part ${p}: nothing drawn right of the region`);
      }
    });
  }
  for (let ci = 0; ci < controls.length; ci++) assert.equal(await frameOf(page, ci), controls[ci].start);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('page shows the plug-in name as title and heading, and a usage hint', async () => {
  const page = await open();
  assert.equal(await page.title(), demo.doc.plugin);
  assert.match(await page.locator('h1').innerText(), new RegExp(demo.doc.plugin));
  assert.match(await page.locator('h1').innerText(), new RegExp(demo.doc.pluginVersion.replace(/\./g, '\\.')));
  assert.match(await page.locator('.hint').innerText(), /drag/i);
  assert.match(await page.locator('.hint').innerText(), /wheel/i);
  assert.match(await page.locator('.hint').innerText(), /arrow keys/i);
  await page.close();
});

test('controls carry their name and value for assistive technology', async () => {
  const page = await open();
  const host = page.locator('brelvana-demo');
  for (const [ci, c] of controls.entries()) {
    // At rest the start band is not what the base shows here, so its text is not claimed.
    for (const [moment, text] of [['at rest', 'Default'], ['moved to start', c.texts[c.start]]]) {
      if (moment !== 'at rest') await host.evaluate((el, [i, f]) => el.setFrame(i, f), [ci, c.start]);
      if (c.discrete && c.frames === 2) {
        const sw = page.getByRole('switch', { name: c.name });
        assert.equal(await sw.count(), c.rects.length);
        assert.equal(await sw.first().getAttribute('aria-checked'), c.start === 1 ? 'true' : 'false');
        assert.equal(await sw.first().getAttribute('aria-valuetext'), text, `${c.name} ${moment}`);
      } else {
        const sl = page.getByRole('slider', { name: c.name });
        assert.equal(await sl.count(), c.rects.length, `one slider per part of ${c.name}`);
        for (let p = 0; p < c.rects.length; p++) {
          const el = sl.nth(p);
          assert.equal(await el.getAttribute('aria-valuemin'), '0');
          assert.equal(await el.getAttribute('aria-valuemax'), String(c.frames - 1));
          assert.equal(await el.getAttribute('aria-valuenow'), String(c.start));
          assert.equal(await el.getAttribute('aria-valuetext'), text, `${c.name} ${moment}`);
        }
      }
    }
    assert.equal(await parts(page, ci).first().getAttribute('tabindex'), '0');
  }
  await page.close();
});

test('dragging up raises, dragging down lowers, further drags move further', async () => {
  const page = await open();
  const c = controls[GAIN];

  await dragPart(page, GAIN, 40);
  const up = await frameOf(page, GAIN);
  assert.ok(up > c.start, `drag up moved ${c.start} -> ${up}`);
  await assertShows(page, GAIN, up, 'after drag up');

  await dragPart(page, GAIN, -40);
  const back = await frameOf(page, GAIN);
  assert.ok(back < up, `drag down moved ${up} -> ${back}`);
  await assertShows(page, GAIN, back, 'after drag down');

  // From the same start, a longer drag goes at least as far; from the middle it goes further.
  const travelled = [];
  for (const dy of [15, 45, 90]) {
    await page.locator('brelvana-demo').evaluate((el, i) => el.setFrame(i, 0), MIX);
    await dragPart(page, MIX, dy);
    travelled.push(await frameOf(page, MIX));
  }
  assert.ok(travelled[0] > 0 && travelled[0] < travelled[1] && travelled[1] < travelled[2], `travel grows with distance: ${travelled}`);
  await assertShows(page, MIX, travelled[2], 'after long drag');

  // Dragging far beyond the range stops at the ends.
  await dragPart(page, GAIN, 1000, { steps: 4 });
  assert.equal(await frameOf(page, GAIN), c.frames - 1);
  await dragPart(page, GAIN, -(page.viewportSize().height), { steps: 4 });
  assert.equal(await frameOf(page, GAIN), 0);
  await assertShows(page, GAIN, 0, 'after dragging to the bottom');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a drag keeps going when the pointer leaves the control (pointer capture)', async () => {
  const page = await open({ width: 480, height: 480 });
  const [r] = await rectsOf(page, MODE);
  const c = centre(r);
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  // Leave sideways and downwards, far outside the part.
  await page.mouse.move(c.x + 120, c.y + 20, { steps: 4 });
  await page.mouse.move(c.x + 160, c.y + 90, { steps: 6 });
  await page.mouse.up();
  assert.equal(await frameOf(page, MODE), 0, 'moved down to the first frame while outside the part');
  await assertShows(page, MODE, 0, 'after captured drag');
  await page.close();
});

test('the current frame\'s text is shown while dragging and while focused', async () => {
  const page = await open();
  const c = controls[GAIN];
  assert.equal((await tip(page)).visible, false, 'no label before any touch');

  await dragPart(page, GAIN, 40, { hold: true });
  const f = await frameOf(page, GAIN);
  let t = await tip(page);
  assert.ok(t.visible, 'label visible while dragging');
  assert.equal(t.name, c.name);
  assert.equal(t.text, c.texts[f]);
  await page.mouse.up();
  await page.mouse.move(1, 1);

  // The dragged part keeps focus: the label follows keys too.
  await page.keyboard.press('ArrowDown');
  t = await tip(page);
  assert.ok(t.visible, 'label visible while focused');
  assert.equal(t.text, c.texts[f - 1]);

  await page.locator('body').click({ position: { x: 2, y: 2 } });
  assert.equal((await tip(page)).visible, false, 'label hidden once the control is left');
  await page.close();
});

test('mouse wheel over a part moves it up and down', async () => {
  const page = await open();
  const c = controls[GAIN];
  const [r] = await rectsOf(page, GAIN);
  const m = centre(r);
  await page.mouse.move(m.x, m.y);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(([i, f]) => document.querySelector('brelvana-demo').getFrame(i) !== f, [GAIN, c.start]);
  const up = await frameOf(page, GAIN);
  assert.ok(up > c.start, `wheel up: ${c.start} -> ${up}`);
  await assertShows(page, GAIN, up, 'after wheel up');
  assert.equal((await tip(page)).text, c.texts[up]);

  for (let i = 0; i < 2; i++) await page.mouse.wheel(0, 100);
  await page.waitForFunction(([i, f]) => document.querySelector('brelvana-demo').getFrame(i) < f, [GAIN, up]);
  await nextFrame(page);
  const down = await frameOf(page, GAIN);
  assert.ok(down < c.start, `two notches down from ${up} went below the start: ${down}`);
  await assertShows(page, GAIN, down, 'after wheel down');

  // The page itself does not scroll while the wheel turns a control.
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  await page.close();
});

test('keyboard: arrows step, Home/End jump to the ends, PageUp/PageDown take bigger steps', async () => {
  const page = await open();
  const c = controls[MIX];
  const part = parts(page, MIX).first();
  await part.focus();
  const mid = Math.floor(c.frames / 2);
  await page.locator('brelvana-demo').evaluate((el, [i, f]) => el.setFrame(i, f), [MIX, mid]);

  const cases = [
    ['ArrowUp', (f) => f + 1],
    ['ArrowRight', (f) => f + 1],
    ['ArrowDown', (f) => f - 1],
    ['ArrowLeft', (f) => f - 1],
    ['End', () => c.frames - 1],
    ['ArrowUp', () => c.frames - 1], // stays at the top
    ['Home', () => 0],
    ['ArrowDown', () => 0], // stays at the bottom
  ];
  for (const [key, expect] of cases) {
    const before = await frameOf(page, MIX);
    await page.keyboard.press(key);
    const now = await frameOf(page, MIX);
    assert.equal(now, expect(before), `${key} from ${before}`);
    assert.equal(await part.getAttribute('aria-valuenow'), String(now));
    assert.equal((await tip(page)).text, c.texts[now]);
  }
  await assertShows(page, MIX, 0, 'after Home');

  await page.locator('brelvana-demo').evaluate((el, [i, f]) => el.setFrame(i, f), [MIX, mid]);
  await page.keyboard.press('PageUp');
  const pgUp = await frameOf(page, MIX);
  assert.ok(pgUp > mid + 1, `PageUp from ${mid} went to ${pgUp}`);
  await page.keyboard.press('PageDown');
  await page.keyboard.press('PageDown');
  const pgDown = await frameOf(page, MIX);
  assert.ok(pgDown < mid - 1, `two PageDowns from ${pgUp} went to ${pgDown}`);
  await assertShows(page, MIX, pgDown, 'after PageDown');
  await page.close();
});

test('a two-frame discrete control toggles on click and with Space', async () => {
  const page = await open();
  const c = controls[BYPASS];
  const sw = parts(page, BYPASS).first();
  const [r] = await rectsOf(page, BYPASS);
  const m = centre(r);
  let expected = c.start;
  for (let i = 0; i < 3; i++) {
    await page.mouse.click(m.x, m.y);
    expected = 1 - expected;
    assert.equal(await frameOf(page, BYPASS), expected, `click ${i + 1}`);
    assert.equal(await sw.getAttribute('aria-checked'), expected === 1 ? 'true' : 'false');
    await assertShows(page, BYPASS, expected, `after click ${i + 1}`);
  }
  await page.keyboard.press('Space');
  expected = 1 - expected;
  assert.equal(await frameOf(page, BYPASS), expected, 'Space toggles');
  assert.equal((await tip(page)).text, c.texts[expected]);
  await page.close();
});

test('a click without movement does not change a multi-frame control', async () => {
  const page = await open();
  const [r] = await rectsOf(page, MODE);
  const m = centre(r);
  await page.mouse.click(m.x, m.y);
  assert.equal(await frameOf(page, MODE), controls[MODE].start);
  // Mode's bands are solid colours, different everywhere alike: no step stands out to be clicked.
  assert.equal(await page.locator('brelvana-demo').evaluate((el, i) => el.isResting(i), MODE), true, 'still at rest');
  await page.close();
});

test('double-click returns a control to rest: its start frame, showing the base image', async () => {
  const page = await open();
  const host = page.locator('brelvana-demo');
  for (const ci of [GAIN, MODE, BYPASS]) {
    const c = controls[ci];
    await parts(page, ci).first().focus();
    await page.keyboard.press(c.start === 0 ? 'End' : 'Home');
    assert.notEqual(await frameOf(page, ci), c.start);
    const [r] = await rectsOf(page, ci);
    const m = centre(r);
    await page.mouse.dblclick(m.x, m.y);
    assert.equal(await frameOf(page, ci), c.start, `${c.name} back to start`);
    assert.equal(await host.evaluate((el, i) => el.isResting(i), ci), true, `${c.name} at rest`);
    await page.mouse.move(1, 1);
    await page.locator('body').click({ position: { x: 2, y: 2 } });
    const s = await shot(page);
    assert.deepEqual(s.px(m.x, m.y), BASE_RGB, `${c.name} shows the base after double-click`);
  }
  await page.close();
});

test('focus from the keyboard shows a visible focus ring around the part', async () => {
  const page = await open();
  const before = await shot(page);
  await page.keyboard.press('Tab');
  const focused = await page.evaluate(() => document.querySelector('brelvana-demo').shadowRoot.activeElement?.dataset.control);
  assert.notEqual(focused, undefined, 'Tab reaches a part');
  const ci = Number(focused);
  const [r] = await rectsOf(page, ci);
  const after = await shot(page);
  // A few pixels outside the part's left edge change when the ring is drawn.
  const y = r.y + r.h / 2;
  const changed = [2, 3, 4].some((d) => after.px(r.x - d, y).join() !== before.px(r.x - d, y).join());
  assert.ok(changed, 'focus ring drawn next to the part');
  await page.close();
});

test('touch: a finger dragging up on a part raises it, and the page does not scroll', async () => {
  const context = await browser.newContext({ viewport: { width: 480, height: 320 }, hasTouch: true, isMobile: false });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  await openDemoText(page, tmp.dir, TEXT);
  const [r] = await rectsOf(page, GAIN);
  const m = centre(r);
  const cdp = await context.newCDPSession(page);
  const touch = (type, y) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: m.x, y, id: 1, radiusX: 1, radiusY: 1, force: 1 }],
  });
  await touch('touchStart', m.y);
  for (let dy = 8; dy <= 48; dy += 8) await touch('touchMove', m.y - dy);
  await touch('touchEnd', m.y - 48);
  await nextFrame(page);
  const f = await frameOf(page, GAIN);
  assert.ok(f > controls[GAIN].start, `touch drag moved ${controls[GAIN].start} -> ${f}`);
  await assertShows(page, GAIN, f, 'after touch drag');
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  assert.deepEqual(page.errors, []);
  await context.close();
});
