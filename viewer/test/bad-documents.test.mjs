// Broken documents: a document that cannot be shown gives a clear message; a
// broken control stays static while the rest of the editor works. Neither may
// raise an uncaught error in the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeDemo, BASE_RGB } from '../test-support/fixtures.mjs';
import { pngDataUrl, stripImage } from '../test-support/png.mjs';
import {
  launch, tempDir, newPage, openDemoText, shot, baseBox, screenRect, centre, parts, frameOf,
} from '../test-support/browser.mjs';

const demo = makeDemo();
const { controls, width: W, height: H } = demo;
const GAIN = controls.findIndex((c) => c.name === 'Gain');
const MODE = controls.findIndex((c) => c.name === 'Mode');
const EMPTY_PNG = 'data:image/png;base64,';

let browser;
let tmp;
before(async () => { browser = await launch(); tmp = tempDir(); });
after(async () => { await browser?.close(); tmp?.remove(); });

const copy = () => JSON.parse(JSON.stringify(demo.doc));
const withDoc = (change) => { const d = copy(); change(d); return JSON.stringify(d); };

const WHOLE = [
  ['not JSON', () => JSON.stringify(demo.doc).slice(0, 200), /not valid JSON/i],
  ['empty file', () => '', /not valid JSON/i],
  ['a JSON array', () => '[1, 2, 3]', /not a JSON object/i],
  ['JSON null', () => 'null', /not a JSON object/i],
  ['wrong format', () => withDoc((d) => { d.format = 'brelvana-demo-v9'; }), /unsupported demo format/i],
  ['missing format', () => withDoc((d) => { delete d.format; }), /no "format"/i],
  ['missing base', () => withDoc((d) => { delete d.base; }), /no editor image/i],
  ['base that does not decode', () => withDoc((d) => { d.base = EMPTY_PNG; }), /could not be loaded/i],
  ['missing size', () => withDoc((d) => { delete d.width; }), /width/i],
  ['controls not a list', () => withDoc((d) => { d.controls = { Gain: 1 }; }), /not a list/i],
  ['scale zero', () => withDoc((d) => { d.scale = 0; }), /"scale" is not a positive number/],
  ['scale negative', () => withDoc((d) => { d.scale = -2; }), /"scale" is not a positive number/],
  ['scale as text', () => withDoc((d) => { d.scale = '2'; }), /"scale" is not a positive number/],
  ['scale null', () => withDoc((d) => { d.scale = null; }), /"scale" is not a positive number/],
];

for (const [label, makeText, expected] of WHOLE) {
  test(`bad document (${label}) shows a message instead of the editor`, async () => {
    const page = await newPage(browser);
    await openDemoText(page, tmp.dir, makeText(), `whole-${label.replace(/\W+/g, '-')}.html`);
    const host = page.locator('brelvana-demo');
    assert.equal(await host.getAttribute('state'), 'error');
    const alert = host.locator('[role="alert"]');
    assert.ok(await alert.isVisible(), 'message visible');
    const msg = await alert.innerText();
    assert.match(msg, /cannot be shown/i);
    assert.match(msg, expected);
    assert.equal(await page.locator('h1').isVisible(), true, 'rest of the page still there');
    assert.equal(await host.locator('.part').count(), 0);
    assert.deepEqual(page.errors, [], 'no uncaught error');
    await page.close();
  });
}

const PER_CONTROL = [
  ['a part without sprite', (c) => { delete c.parts[0].sprite; }],
  ['a sprite that is the bare data: prefix', (c) => { c.parts[0].sprite = EMPTY_PNG; }],
  ['a sprite that is not an image', (c) => { c.parts[0].sprite = 'data:image/png;base64,aGVsbG8='; }],
  ['texts shorter than frames', (c) => { c.texts = c.texts.slice(0, c.frames - 1); }],
  ['no texts', (c) => { delete c.texts; }],
  ['frames 0', (c) => { c.frames = 0; }],
  ['frames negative', (c) => { c.frames = -3; }],
  ['frames not a number', (c) => { c.frames = '5'; }],
  ['start out of range', (c) => { c.start = c.frames; }],
  ['no parts', (c) => { c.parts = []; }],
  ['a part with no size', (c) => { delete c.parts[0].w; }],
  ['a part outside the editor', (c) => { c.parts[0].x = 0.95; }],
  ['a sprite whose height is not a multiple of frames', (c, rect) => {
    c.parts[0].sprite = pngDataUrl(stripImage(rect.w, rect.h * c.frames + 1, [[1, 2, 3]]));
  }],
  ['a control that is not an object', (c, rect, d, i) => { d.controls[i] = 'Mode'; }],
];

for (const [label, breakIt] of PER_CONTROL) {
  test(`control with ${label} stays static while the others work`, async () => {
    const text = withDoc((d) => breakIt(d.controls[MODE], controls[MODE].rects[0], d, MODE));
    const page = await newPage(browser);
    await openDemoText(page, tmp.dir, text, `control-${label.replace(/\W+/g, '-')}.html`);
    const host = page.locator('brelvana-demo');
    assert.equal(await host.getAttribute('state'), 'ready');
    assert.equal(await parts(page, MODE).count(), 0, 'no interactive part for the broken control');
    const problems = await host.evaluate((el) => el.problems);
    assert.deepEqual(problems.map((p) => p.index), [MODE]);
    assert.match(await host.locator('.note').innerText(), /cannot move/i);

    // The editor at rest shows through where the broken control was.
    const box = await baseBox(page);
    let s = await shot(page);
    const m = centre(screenRect(box, controls[MODE].rects[0], W, H));
    assert.deepEqual(s.px(m.x, m.y), BASE_RGB);

    // Another control still works.
    const g = controls[GAIN];
    await parts(page, GAIN).first().focus();
    await page.keyboard.press('ArrowUp');
    assert.equal(await frameOf(page, GAIN), g.start + 1);
    s = await shot(page);
    const gm = centre(screenRect(box, g.rects[1], W, H));
    assert.deepEqual(s.px(gm.x, gm.y), g.colours[1][g.start + 1]);
    assert.deepEqual(page.errors, [], 'no uncaught error');
    await page.close();
  });
}

test('a document with no controls shows the editor image alone', async () => {
  const page = await newPage(browser);
  await openDemoText(page, tmp.dir, withDoc((d) => { d.controls = []; }), 'no-controls.html');
  assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
  const box = await baseBox(page);
  assert.equal(box.width, W);
  const s = await shot(page);
  assert.deepEqual(s.px(box.x + W / 2, box.y + H / 2), BASE_RGB);
  assert.deepEqual(page.errors, []);
  await page.close();
});
