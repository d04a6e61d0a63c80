// Sizing of <brelvana-demo> in containers of different widths, and the ways a
// document reaches it (load(), the document property, the src attribute).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { makeDemo, BASE_RGB } from '../test-support/fixtures.mjs';
import { launch, newPage, waitSettled, shot, baseBox, screenRect, centre, frameOf } from '../test-support/browser.mjs';
import { COMPONENT_PATH } from '../make-demo-html.mjs';

const demo = makeDemo();
const { controls, width: W, height: H } = demo;
const COMPONENT = readFileSync(COMPONENT_PATH, 'utf8');

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

/** A page with one player inside a container `containerWidth` px wide, loaded through load(). */
async function harness({ containerWidth, upscale = false, viewport = { width: 800, height: 500 } }) {
  const page = await newPage(browser, viewport);
  await page.setContent(`<!DOCTYPE html><body style="margin:0;background:#000">
    <div style="width:${containerWidth}px"><brelvana-demo ${upscale ? 'upscale' : ''}></brelvana-demo></div></body>`);
  await page.addScriptTag({ content: COMPONENT });
  const ok = await page.evaluate((doc) => document.querySelector('brelvana-demo').load(doc), demo.doc);
  assert.equal(ok, true, 'load() resolves true');
  await waitSettled(page);
  return page;
}

/** Moves every control to its start frame, ending its rest. */
function startAll(page) {
  return page.locator('brelvana-demo').evaluate((el, n) => { for (let i = 0; i < n; i++) el.setFrame(i, el.getFrame(i)); }, controls.length);
}

const SIZES = [
  { label: 'wide container: natural size, never larger', containerWidth: 600, upscale: false, expectWidth: W },
  { label: 'narrow container: scaled down', containerWidth: 100, upscale: false, expectWidth: 100 },
  { label: 'upscale attribute: fills a wide container', containerWidth: 600, upscale: true, expectWidth: 600 },
];

for (const size of SIZES) {
  test(`sizing: ${size.label}`, async () => {
    const page = await harness(size);
    const box = await baseBox(page);
    assert.equal(box.width, size.expectWidth);
    assert.ok(Math.abs(box.height - (box.width * H) / W) < 0.5, `aspect ratio kept: ${box.width}x${box.height}`);
    const rest = await shot(page);
    for (const c of controls) {
      const m = centre(screenRect(box, c.rects[0], W, H));
      assert.deepEqual(rest.px(m.x, m.y), BASE_RGB, `${c.name} at rest shows the base`);
    }
    await startAll(page);
    const s = await shot(page);
    assert.deepEqual(s.px(box.x + 1, box.y + 1), BASE_RGB);
    const scale = box.width / W;
    for (const c of controls) {
      c.rects.forEach((rect, p) => {
        const r = screenRect(box, rect, W, H);
        const want = c.colours[p][c.start];
        const m = centre(r);
        assert.deepEqual(s.px(m.x, m.y), want, `${c.name} part ${p} centre`);
        if (scale >= 1) {
          // Every pixel of the scaled region shows the start band, with no neighbouring band bleeding in.
          for (let y = Math.ceil(r.y); y < Math.floor(r.y + r.h); y++) {
            for (let x = Math.ceil(r.x); x < Math.floor(r.x + r.w); x++) {
              assert.deepEqual(s.px(x, y), want, `${c.name} part ${p} at (${x}, ${y})`);
            }
          }
        }
      });
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('the editor follows its container when the window is resized', async () => {
  const page = await newPage(browser, { width: 800, height: 500 });
  await page.setContent('<body style="margin:0"><brelvana-demo></brelvana-demo></body>');
  await page.addScriptTag({ content: COMPONENT });
  await page.evaluate((doc) => document.querySelector('brelvana-demo').load(doc), demo.doc);
  await waitSettled(page);
  assert.equal((await baseBox(page)).width, W);
  await startAll(page);
  await page.setViewportSize({ width: 150, height: 500 });
  const box = await baseBox(page);
  assert.equal(box.width, 150);
  assert.ok(Math.abs(box.height - (150 * H) / W) < 0.5);
  const s = await shot(page);
  const c = controls[controls.length - 1];
  const m = centre(screenRect(box, c.rects[0], W, H));
  assert.deepEqual(s.px(m.x, m.y), c.colours[0][c.start]);
  await page.close();
});

test('a document assigned to the document property before the element is defined is shown', async () => {
  const page = await newPage(browser);
  await page.setContent('<body><brelvana-demo></brelvana-demo></body>');
  await page.evaluate((doc) => { document.querySelector('brelvana-demo').document = doc; }, demo.doc);
  await page.addScriptTag({ content: COMPONENT });
  await waitSettled(page);
  assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
  for (let ci = 0; ci < controls.length; ci++) assert.equal(await frameOf(page, ci), controls[ci].start);
  assert.equal(await page.evaluate(() => document.querySelector('brelvana-demo').document.plugin), demo.doc.plugin);
  await page.close();
});

test('src attribute: fetches the document over http; a missing one gives a message', async () => {
  const page = await newPage(browser);
  const origin = 'http://brelvana-viewer.test';
  await page.route(`${origin}/**`, (route) => {
    const url = new URL(route.request().url());
    const bodies = {
      '/index.html': ['text/html', `<!DOCTYPE html><body>
        <brelvana-demo id="good" src="demo.json"></brelvana-demo>
        <brelvana-demo id="missing" src="nothing-here.json"></brelvana-demo>
        <script src="brelvana-demo.js"></script></body>`],
      '/brelvana-demo.js': ['text/javascript', COMPONENT],
      '/demo.json': ['application/json', JSON.stringify(demo.doc)],
    };
    const b = bodies[url.pathname];
    return b ? route.fulfill({ status: 200, contentType: b[0], body: b[1] }) : route.fulfill({ status: 404, body: 'not found' });
  });
  await page.goto(`${origin}/index.html`);
  await waitSettled(page, '#good');
  await waitSettled(page, '#missing');
  assert.equal(await page.locator('#good').getAttribute('state'), 'ready');
  assert.equal(await frameOf(page, 0, '#good'), controls[0].start);
  assert.equal(await page.locator('#missing').getAttribute('state'), 'error');
  const msg = await page.locator('#missing [role="alert"]').innerText();
  assert.match(msg, /nothing-here\.json/);
  assert.match(msg, /404/);
  assert.deepEqual(page.errors, []);
  await page.close();
});
