// The comparison's report page, as brelvana-compare wrote it for a real pair of runs (named by
// BRELVANA_COMPARE_REPORT_DIR: the example against a variant of it): it opens from disk with
// nothing fetched and no error, and shows the changed control before, after and with its changed
// pixels lit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, newPage } from '../test-support/browser.mjs';
import { decodePng, pixel } from '../test-support/png.mjs';

const DIR = process.env.BRELVANA_COMPARE_REPORT_DIR;
const SKIP = DIR ? false : 'BRELVANA_COMPARE_REPORT_DIR not set';
/** The colour of a differing pixel in the difference pictures. */
const LIT = [0xff, 0x1f, 0xb4];

let browser;
let report;
before(async () => {
  if (!DIR) return;
  assert.ok(existsSync(path.join(DIR, 'report.html')), `${DIR} has a report.html`);
  report = JSON.parse(readFileSync(path.join(DIR, 'report.json'), 'utf8'));
  assert.equal(report.format, 'brelvana-compare-v1');
  browser = await launch();
});
after(async () => { await browser?.close(); });

test('the report opens from disk, fetches nothing and shows the changed control', { skip: SKIP }, async () => {
  const plugin = report.plugins[0];
  assert.ok(plugin.controls.length > 0, 'the runs compared differ in a control');
  const changed = plugin.controls[0];

  const page = await newPage(browser, { width: 1100, height: 900 });
  const consoleErrors = [];
  const fetched = [];
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('request', (r) => { if (!r.url().startsWith('data:')) fetched.push(r.url()); });
  const url = pathToFileURL(path.join(DIR, 'report.html')).href;
  await page.goto(url);
  await page.waitForLoadState('load');

  assert.deepEqual(page.errors, []);
  assert.deepEqual(consoleErrors, []);
  assert.deepEqual(fetched, [url], 'the page itself is all that is fetched');

  // The summary line names the plug-in's result and the control.
  const row = page.locator('table.plugins tr', { hasText: plugin.label });
  assert.equal(await row.count(), 1);
  assert.match(await row.innerText(), new RegExp(changed.name));

  // The control's heading, and its three pictures, decoded and shown.
  const article = page.locator('article.control', { has: page.locator('h3', { hasText: changed.name }) }).first();
  assert.ok(await article.isVisible(), `${changed.name} is shown`);
  const images = article.locator('figure img');
  assert.equal(await images.count(), 3, 'before, after and difference');
  for (const img of await images.all()) {
    const natural = await img.evaluate((el) => ({ complete: el.complete, w: el.naturalWidth, h: el.naturalHeight }));
    assert.ok(natural.complete && natural.w > 0 && natural.h > 0, `picture decoded: ${JSON.stringify(natural)}`);
    assert.ok(await img.isVisible());
  }

  // On screen, the difference picture lights the changed pixels; before and after show none lit.
  const lit = async (img) => {
    const shot = decodePng(await img.screenshot());
    let count = 0;
    for (let y = 0; y < shot.height; y++) {
      for (let x = 0; x < shot.width; x++) {
        const p = pixel(shot, x, y);
        if (Math.abs(p[0] - LIT[0]) < 8 && Math.abs(p[1] - LIT[1]) < 8 && Math.abs(p[2] - LIT[2]) < 8) count++;
      }
    }
    return count;
  };
  assert.equal(await lit(images.nth(0)), 0);
  assert.equal(await lit(images.nth(1)), 0);
  assert.ok(await lit(images.nth(2)) > 0, 'changed pixels are lit');

  // The summary's link leads to the plug-in's section.
  await row.locator('a').click();
  assert.equal(new URL(page.url()).hash, `#${plugin.anchor}`);
  await page.close();
});
