#!/usr/bin/env node
// Draws one page from a probe output folder that bench/ground-truth.sh filled:
//   node bench/ground-truth.mjs <folder>
// reads base.png, demo.json and probe-stdout.txt, writes ground-truth.html and, through headless
// Chromium, ground-truth.png. Exits 1 when the summary and the document disagree (the page then
// lists the disagreements).
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../viewer/test-support/browser.mjs';
import { escapeHtml } from '../viewer/make-demo-html.mjs';

const SIDE_WIDTH = 340;
const MARGIN = 24;

/**
 * Splits a ", "-joined list back into parameter names. Names may themselves hold ", ", so the
 * split follows the announced names; null when the text is no sequence of them.
 */
export function splitNames(text, announced) {
  const known = [...new Set(announced)].sort((a, b) => b.length - a.length);
  const from = (at) => {
    if (at === text.length) return [];
    for (const name of known) {
      if (!name || !text.startsWith(name, at)) continue;
      const end = at + name.length;
      if (end === text.length) return [name];
      if (!text.startsWith(', ', end)) continue;
      const rest = from(end + 2);
      if (rest) return [name, ...rest];
    }
    return null;
  };
  return from(0);
}

/** The announced names, the summary's counts and lists, and the image size, from the stdout. */
export function readProbeOutput(stdout) {
  const announced = [];
  let summary = null;
  const lists = { noButton: [], rejected: [] };
  const problems = [];
  for (const line of stdout.split('\n')) {
    const progress = /^PROGRESSION (\d+)\/(\d+) (.*)$/.exec(line);
    if (progress) {
      announced.push(progress[3]);
      continue;
    }
    const result = /^RESULTAT (\d+) boutons enregistres, (\d+) reglages sans bouton visible, (\d+) ecartes \(redessinent tout l'ecran\), image (\d+)x(\d+)$/.exec(line);
    if (result) {
      const [recorded, noButton, rejected, width, height] = result.slice(1).map(Number);
      summary = { line, recorded, noButton, rejected, width, height };
      continue;
    }
    for (const [key, prefix] of [['noButton', '  sans bouton : '], ['rejected', '  ecartes : ']]) {
      if (!line.startsWith(prefix)) continue;
      const text = line.slice(prefix.length);
      const names = splitNames(text, announced);
      if (names) lists[key] = names;
      else {
        problems.push(`"${line.trim()}" names parameters that were never announced`);
        lists[key] = text.split(', ');
      }
    }
  }
  return { announced, summary, lists, problems };
}

/** Announced names that no list holds (not automatable, or the bypass), counted as a multiset. */
export function leftOut(announced, listed) {
  const remaining = new Map();
  for (const name of listed) remaining.set(name, (remaining.get(name) || 0) + 1);
  const out = [];
  for (const name of announced) {
    const n = remaining.get(name) || 0;
    if (n > 0) remaining.set(name, n - 1);
    else out.push(name);
  }
  return out;
}

/** Disagreements between the summary and the document. */
export function crossCheck({ summary, lists, announced }, doc) {
  const problems = [];
  if (!summary) return ['no RESULTAT line in the standard output'];
  if (summary.recorded !== doc.controls.length)
    problems.push(`the summary counts ${summary.recorded} recorded controls, demo.json holds ${doc.controls.length}`);
  if (summary.noButton !== lists.noButton.length)
    problems.push(`the summary counts ${summary.noButton} without control, its list names ${lists.noButton.length}`);
  if (summary.rejected !== lists.rejected.length)
    problems.push(`the summary counts ${summary.rejected} rejected, its list names ${lists.rejected.length}`);
  if (summary.width !== doc.width || summary.height !== doc.height)
    problems.push(`the summary's image is ${summary.width}x${summary.height}, demo.json's ${doc.width}x${doc.height}`);
  const listed = doc.controls.length + lists.noButton.length + lists.rejected.length;
  if (listed > announced.length)
    problems.push(`${listed} parameters are listed but only ${announced.length} were announced`);
  for (const control of doc.controls) {
    if (!announced.includes(control.name)) problems.push(`control "${control.name}" was never announced`);
    for (const p of control.parts) {
      if (!(p.x >= 0 && p.y >= 0 && p.w > 0 && p.h > 0 && p.x + p.w <= 1 + 1e-9 && p.y + p.h <= 1 + 1e-9))
        problems.push(`a part of "${control.name}" lies outside the image: ${JSON.stringify({ x: p.x, y: p.y, w: p.w, h: p.h })}`);
    }
  }
  return problems;
}

export function colour(i) {
  return `hsl(${Math.round((i * 137.508) % 360)}, 95%, 45%)`;
}

/** Small editors are drawn twice as large, so that the labels crowd them less. */
export function zoomFor(width) {
  return width <= 1000 ? 2 : 1;
}

export function renderPage(doc, probe, problems) {
  const zoom = zoomFor(doc.width);
  const W = doc.width * zoom;
  const H = doc.height * zoom;
  const boxes = [];
  doc.controls.forEach((control, i) => {
    for (const p of control.parts) {
      const left = p.x * W, top = p.y * H, width = p.w * W, height = p.h * H;
      // The label sits above the box, or inside it when the box touches the top edge.
      const labelTop = top >= 15 ? -15 : 0;
      boxes.push(`<div class="box" style="left:${left}px;top:${top}px;width:${width}px;height:${height}px;--c:${colour(i)}">`
        + `<span class="label" style="top:${labelTop}px">${i + 1} ${escapeHtml(control.name)}</span></div>`);
    }
  });
  const list = (title, names, cls) => `<h2>${escapeHtml(title)} (${names.length})</h2>`
    + (names.length ? `<ul class="${cls}">${names.map((n) => `<li>${escapeHtml(n)}</li>`).join('')}</ul>` : '<p class="none">none</p>');
  const recorded = doc.controls.map((c, i) => `<li><span class="swatch" style="background:${colour(i)}"></span>`
    + `${i + 1} ${escapeHtml(c.name)} <small>${c.parts.length} part${c.parts.length === 1 ? '' : 's'}, `
    + `${c.frames} ${c.discrete ? 'steps' : 'frames'}</small></li>`).join('');
  const skipped = leftOut(probe.announced, [...doc.controls.map((c) => c.name), ...probe.lists.noButton, ...probe.lists.rejected]);
  return `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>${escapeHtml(doc.plugin)} ground truth</title>
<style>
body { margin: 0; padding: ${MARGIN}px; font: 13px/1.35 sans-serif; background: #fff; color: #111;
       display: flex; gap: ${MARGIN}px; align-items: flex-start; }
h1 { font-size: 16px; margin: 0 0 4px; }
h2 { font-size: 13px; margin: 12px 0 4px; }
.scale { margin: 0 0 4px; color: #666; }
.summary { font-family: monospace; font-size: 12px; margin: 0 0 ${MARGIN}px; white-space: pre-wrap; }
.figure { position: relative; width: ${W}px; height: ${H}px; margin-top: 18px; }
.figure img { display: block; image-rendering: pixelated; }
.box { position: absolute; box-sizing: border-box; border: 2px solid var(--c); outline: 1px solid rgba(255,255,255,.8); }
.label { position: absolute; left: -2px; white-space: nowrap; font-size: 11px; line-height: 13px; padding: 0 3px;
         background: var(--c); color: #fff; }
aside { width: ${SIDE_WIDTH}px; flex: none; }
ul { margin: 0; padding-left: 18px; }
ul.recorded { list-style: none; padding-left: 0; }
.swatch { display: inline-block; width: 11px; height: 11px; margin-right: 5px; vertical-align: -1px; }
small, .none { color: #666; }
.none { margin: 0; }
.problems { color: #b00; }
</style></head><body>
<main>
<h1>${escapeHtml(doc.plugin)} ${escapeHtml(doc.pluginVersion || '')}</h1>
<p class="scale">${doc.width} x ${doc.height} pixels${zoom > 1 ? `, drawn at ${zoom}x` : ''}</p>
<p class="summary">${escapeHtml(probe.summary ? probe.summary.line : '(no summary)')}</p>
<div class="figure"><img src="base.png" width="${W}" height="${H}" alt="">${boxes.join('')}</div>
</main>
<aside>
${problems.length ? `<h2 class="problems">Disagreements (${problems.length})</h2><ul class="problems">${problems.map((p) => `<li>${escapeHtml(p)}</li>`).join('')}</ul>` : ''}
<h2>Recorded (${doc.controls.length})</h2>${recorded ? `<ul class="recorded">${recorded}</ul>` : '<p class="none">none</p>'}
${list('Sans bouton', probe.lists.noButton, 'no-button')}
${list('Ecartes', probe.lists.rejected, 'rejected')}
${list('Announced, not probed', skipped, 'skipped')}
</aside>
</body></html>
`;
}

async function main(folder) {
  const doc = JSON.parse(readFileSync(path.join(folder, 'demo.json'), 'utf8'));
  const probe = readProbeOutput(readFileSync(path.join(folder, 'probe-stdout.txt'), 'utf8'));
  const problems = [...probe.problems, ...crossCheck(probe, doc)];
  const htmlFile = path.join(folder, 'ground-truth.html');
  writeFileSync(htmlFile, renderPage(doc, probe, problems));

  const browser = await launch();
  try {
    const page = await browser.newPage({ viewport: { width: doc.width * zoomFor(doc.width) + SIDE_WIDTH + 3 * MARGIN, height: 200 } });
    await page.goto(pathToFileURL(htmlFile).href);
    await page.waitForFunction(() => document.images[0] && document.images[0].complete);
    await page.screenshot({ path: path.join(folder, 'ground-truth.png'), fullPage: true });
  } finally {
    await browser.close();
  }

  console.log(probe.summary ? probe.summary.line : '(no summary)');
  console.log(`ground-truth: ${path.join(folder, 'ground-truth.png')}`);
  for (const p of problems) console.error(`ground-truth: ${p}`);
  return problems.length ? 1 : 0;
}

if (import.meta.url === pathToFileURL(process.argv[1] || '').href) {
  if (process.argv.length !== 3) {
    console.error('usage: node bench/ground-truth.mjs <folder>');
    process.exit(2);
  }
  main(process.argv[2]).then((code) => process.exit(code), (e) => {
    console.error(`ground-truth: ${e.message}`);
    process.exit(1);
  });
}
