// Headless Chromium (Debian's) driven by playwright-core, plus page helpers.
import { chromium } from 'playwright-core';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { decodePng, pixel, paintedImage } from './png.mjs';
import { renderDemoHtml } from '../make-demo-html.mjs';

export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

export function launch() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

export function tempDir() {
  const dir = mkdtempSync(path.join(tmpdir(), 'brelvana-viewer-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/**
 * Opens a page and records uncaught page errors in page.errors.
 */
export async function newPage(browser, viewport = { width: 480, height: 320 }, deviceScaleFactor = 1) {
  const page = await browser.newPage({ viewport, deviceScaleFactor });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  return page;
}

/** Writes a demo page for JSON text into dir and opens it from file://. */
export async function openDemoText(page, dir, jsonText, name = 'demo.html') {
  const file = path.join(dir, name);
  writeFileSync(file, renderDemoHtml(jsonText));
  await page.goto(pathToFileURL(file).href);
  await waitSettled(page);
}

/** Waits until the player has finished loading (ready or error). */
export async function waitSettled(page, selector = 'brelvana-demo') {
  await page.waitForFunction((sel) => {
    const el = document.querySelector(sel);
    return el && (el.getAttribute('state') === 'ready' || el.getAttribute('state') === 'error');
  }, selector);
  await nextFrame(page);
}

export function nextFrame(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** Screenshot of the viewport, decoded: read with px(x, y). */
export async function shot(page) {
  await nextFrame(page);
  const img = decodePng(await page.screenshot({ animations: 'disabled', caret: 'initial' }));
  return { img, px: (x, y) => pixel(img, Math.floor(x), Math.floor(y)) };
}

/**
 * Compares a w x h region of a decoded screenshot, from (ox, oy), with the same
 * size region of a reference image from (rx, ry): { count, first } where count is
 * the number of pixels that differ and first describes the first of them.
 */
export function regionDiff(img, ox, oy, ref, rx, ry, w, h) {
  let count = 0;
  let first = null;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const got = pixel(img, ox + x, oy + y);
      const want = pixel(ref, rx + x, ry + y);
      if (got[0] !== want[0] || got[1] !== want[1] || got[2] !== want[2]) {
        count++;
        if (!first) first = { x: rx + x, y: ry + y, got, want };
      }
    }
  }
  return { count, first };
}

/** Asserts-friendly text for a regionDiff result. */
export function describeDiff(d) {
  return d.count ? `${d.count} pixels differ, first at (${d.first.x}, ${d.first.y}): ${d.first.got} instead of ${d.first.want}` : 'identical';
}

/** The displayed base image's box in CSS px. */
export async function baseBox(page, host = 'brelvana-demo') {
  return page.locator(`${host} .base`).boundingBox();
}

/** Where an editor-pixel rect lands on screen given the displayed base box. */
export function screenRect(box, rect, width, height) {
  const sx = box.width / width;
  const sy = box.height / height;
  return { x: box.x + rect.x * sx, y: box.y + rect.y * sy, w: rect.w * sx, h: rect.h * sy };
}

export function centre(r) {
  return { x: r.x + r.w / 2, y: r.y + r.h / 2 };
}

/** The part elements of control i (document index). */
export function parts(page, i, host = 'brelvana-demo') {
  return page.locator(`${host} .part[data-control="${i}"]`);
}

/** Current frame of control i as the page reports it (data-frame of its first part). */
export async function frameOf(page, i, host) {
  const v = await parts(page, i, host).first().getAttribute('data-frame');
  return Number(v);
}

/** Tooltip state: { visible, name, text }. */
export async function tip(page, host = 'brelvana-demo') {
  return page.locator(host).evaluate((el) => {
    const t = el.shadowRoot.querySelector('.tip');
    return {
      visible: !!t && !t.hidden && t.getBoundingClientRect().width > 0,
      name: t ? t.querySelector('.tip-name').textContent : null,
      text: t ? t.querySelector('.tip-text').textContent : null,
    };
  });
}

/** The value label's screen rect (grown by its shadow), or null when hidden. */
export async function tipRect(page, host = 'brelvana-demo') {
  return page.locator(host).evaluate((el) => {
    const t = el.shadowRoot.querySelector('.tip');
    if (!t || t.hidden) return null;
    const r = t.getBoundingClientRect();
    return { x: r.x - 6, y: r.y - 6, w: r.width + 12, h: r.height + 12 };
  });
}

/**
 * A point well inside rect r that the value label does not cover: the centre
 * when free, else a point near a corner.
 */
export function samplePoint(r, cover) {
  const inside = (p) => cover && p.x >= cover.x && p.x < cover.x + cover.w && p.y >= cover.y && p.y < cover.y + cover.h;
  const m = Math.min(2, Math.floor(r.w / 4), Math.floor(r.h / 4));
  const candidates = [centre(r), { x: r.x + m, y: r.y + m }, { x: r.x + r.w - 1 - m, y: r.y + m },
    { x: r.x + m, y: r.y + r.h - 1 - m }, { x: r.x + r.w - 1 - m, y: r.y + r.h - 1 - m }];
  const p = candidates.find((c) => !inside(c));
  if (!p) throw new Error('the value label covers the whole part');
  return p;
}

/** Starts recording the element's demo-change events; read them with changes(page). */
export function recordChanges(page) {
  return page.evaluate(() => {
    window.changes = [];
    document.querySelector('brelvana-demo').addEventListener('demo-change', (e) => window.changes.push(e.detail));
  });
}

/** The demo-change details recorded since recordChanges. */
export const changes = (page) => page.evaluate(() => window.changes);

/**
 * Asserts that every part of a synthetic control (rects in editor px, paint(part, band, x, y))
 * shows band k on screen, pixel for pixel.
 */
export async function assertPaintedBand(page, control, k, why) {
  const box = await baseBox(page);
  const s = await shot(page);
  control.rects.forEach((r, p) => {
    const band = paintedImage(r.w, r.h, (x, y) => control.paint(p, k, x, y));
    const d = regionDiff(s.img, box.x + r.x, box.y + r.y, band, 0, 0, r.w, r.h);
    if (d.count !== 0) throw new Error(`${why}: ${control.name} part ${p} vs band ${k}: ${describeDiff(d)}`);
  });
}
