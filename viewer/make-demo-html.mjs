#!/usr/bin/env node
// Builds one self-contained demo page from a brelvana-probe output folder:
//   node viewer/make-demo-html.mjs <output folder> [out.html]
// reads <folder>/demo.json and writes <folder>/demo.html (or out.html). The page
// carries the <brelvana-demo> component and the document inline, so it opens
// from file:// without a server.
import { readFileSync, writeFileSync, existsSync, statSync, realpathSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const COMPONENT_PATH = path.join(HERE, 'brelvana-demo.js');
const DATA_ID = 'brelvana-demo-data';

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

/**
 * Makes JSON text safe inside <script type="application/json">: every "<" becomes
 * the JSON escape \u003c (in valid JSON "<" only occurs inside strings, where the
 * escape means the same character), so neither "</script" nor "<!--" can appear.
 */
export function escapeJsonForScript(jsonText) {
  return jsonText.replace(/</g, '\\u003c');
}

/** Makes JavaScript source safe inside a classic <script> element. */
export function escapeScriptSource(js) {
  return js.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
}

/**
 * Returns the page for a demo document given as JSON text. The text is embedded
 * as is; a document the component cannot show makes the page show its message.
 */
export function renderDemoHtml(jsonText, { componentSource = readFileSync(COMPONENT_PATH, 'utf8') } = {}) {
  let plugin = '';
  let version = '';
  let width = 0;
  try {
    const doc = JSON.parse(jsonText);
    if (doc && typeof doc.plugin === 'string') plugin = doc.plugin;
    if (doc && typeof doc.pluginVersion === 'string') version = doc.pluginVersion;
    if (doc && Number.isFinite(doc.width) && doc.width > 0) width = doc.width;
    // A document captured at 2x is shown at half its pixel width (its logical size).
    if (width && Number.isFinite(doc.scale) && doc.scale > 0) width /= doc.scale;
  } catch {
    // The component reports the bad document on the page.
  }
  const title = plugin || 'Plug-in demo';
  const versionLine = version ? `<span class="version">${escapeHtml(version)}</span>` : '';
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="brelvana-probe make-demo-html">
<title>${escapeHtml(title)}</title>
<style>
  :root { color-scheme: light dark; }
  body { margin: 0; padding: 24px 16px 40px; font: 15px/1.45 system-ui, -apple-system, "Segoe UI", sans-serif;
         background: #26282c; color: #e8e8ea; }
  main { max-width: ${width ? `${width}px` : '960px'}; margin: 0 auto; }
  h1 { margin: 0 0 4px; font-size: 22px; line-height: 30px; font-weight: 600; }
  h1 .version { margin-left: 0.5em; font-size: 14px; font-weight: 400; opacity: 0.6; }
  .hint { margin: 0 0 16px; font-size: 13px; line-height: 18px; opacity: 0.7; }
  brelvana-demo::part(stage) { box-shadow: 0 4px 24px rgba(0, 0, 0, 0.45); }
</style>
</head>
<body>
<main>
<h1>${escapeHtml(title)}${versionLine}</h1>
<p class="hint">Drag a control up or down, or use the mouse wheel or arrow keys. Click a step of a selector to choose it. Double-click a control to reset it.</p>
<brelvana-demo></brelvana-demo>
</main>
<script type="application/json" id="${DATA_ID}">${escapeJsonForScript(jsonText)}</script>
<script>
${escapeScriptSource(componentSource)}
</script>
<script>
(function () {
  var player = document.querySelector('brelvana-demo');
  player.load(document.getElementById('${DATA_ID}').textContent);
})();
</script>
</body>
</html>
`;
}

/** Reads <folder>/demo.json and writes the page; returns the path written. Throws with a clear message. */
export function makeDemoHtml(folder, outPath) {
  const jsonPath = path.join(folder, 'demo.json');
  if (!existsSync(folder) || !statSync(folder).isDirectory()) {
    throw new Error(`${folder} is not a folder (expected a brelvana-probe output folder containing demo.json)`);
  }
  if (!existsSync(jsonPath)) throw new Error(`no demo.json in ${folder} (run brelvana-probe on a plug-in first)`);
  const text = readFileSync(jsonPath, 'utf8').replace(/^\uFEFF/, '');
  try {
    JSON.parse(text);
  } catch (e) {
    throw new Error(`${jsonPath} is not valid JSON: ${e.message}`);
  }
  const target = outPath || path.join(folder, 'demo.html');
  writeFileSync(target, renderDemoHtml(text));
  return target;
}

function main(argv) {
  if (argv.length < 1 || argv.length > 2 || argv[0] === '-h' || argv[0] === '--help') {
    process.stderr.write('usage: node make-demo-html.mjs <output folder> [out.html]\n' +
      '  reads <output folder>/demo.json and writes a self-contained demo.html\n');
    return 2;
  }
  try {
    const written = makeDemoHtml(argv[0], argv[1]);
    process.stdout.write(`wrote ${written}\n`);
    return 0;
  } catch (e) {
    process.stderr.write(`make-demo-html: error: ${e.message}\n`);
    return 1;
  }
}

function invokedDirectly() {
  if (!process.argv[1]) return false;
  try {
    return import.meta.url === pathToFileURL(realpathSync(process.argv[1])).href;
  } catch {
    return false;
  }
}

if (invokedDirectly()) process.exitCode = main(process.argv.slice(2));
