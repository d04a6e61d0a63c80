// A real brelvana-probe output folder: its document, its base image, the page
// the project's page builder makes of it, and its parts' pixels.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { decodePng } from './png.mjs';

const SCRIPT = fileURLToPath(new URL('../make-demo-html.mjs', import.meta.url));

/** Per-channel tolerance for colour handling differences between the PNG and the screen. */
export const TOLERANCE = 2;

/**
 * Reads the folder and writes its page into outDir: { doc, basePng, pageUrl }.
 */
export function readRealDemo(dir, outDir) {
  assert.ok(existsSync(path.join(dir, 'demo.json')), `${dir} has a demo.json`);
  const doc = JSON.parse(readFileSync(path.join(dir, 'demo.json'), 'utf8'));
  assert.equal(doc.format, 'brelvana-demo-v1');
  const basePng = decodePng(readFileSync(path.join(dir, 'base.png')));
  const out = path.join(outDir, 'demo.html');
  const r = spawnSync(process.execPath, [SCRIPT, dir, out], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return { doc, basePng, pageUrl: pathToFileURL(out).href };
}

/** Editor-pixel rect of a part. */
export function partRect(doc, p) {
  return { x: Math.round(p.x * doc.width), y: Math.round(p.y * doc.height), w: Math.round(p.w * doc.width), h: Math.round(p.h * doc.height) };
}

/** Band k of a part's sprite, decoded. */
export function band(c, p, k) {
  const img = decodePng(Buffer.from(p.sprite.slice(p.sprite.indexOf(',') + 1), 'base64'));
  const h = img.height / c.frames;
  return { width: img.width, height: h, data: img.data.subarray(k * h * img.width * 4, (k + 1) * h * img.width * 4) };
}

/** The control named `name` (or `name` followed by more words): { i, c }. */
export function findControl(doc, name) {
  const i = doc.controls.findIndex((c) => c.name === name || c.name.startsWith(`${name} `));
  assert.ok(i >= 0, `the output has a ${name} control`);
  return { i, c: doc.controls[i] };
}

/** Constants of a C++ layout header of the fixtures: `name = 12` or `name[n] = { 1, 2 }`, as numbers. */
export function layoutConstants(header) {
  const text = readFileSync(fileURLToPath(new URL(`../../tests/fixtures/plugin/${header}`, import.meta.url)), 'utf8');
  const constants = {};
  for (const m of text.matchAll(/constexpr int (\w+)(\[\w*\])?\s*=\s*(\{[^}]*\}|-?\d+)/g)) {
    constants[m[1]] = m[3].startsWith('{') ? m[3].slice(1, -1).split(',').map(Number) : Number(m[3]);
  }
  return constants;
}
