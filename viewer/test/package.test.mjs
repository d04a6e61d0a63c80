// The npm package: `npm pack` ships the element, its ES module entry and its
// types only; the tarball installs into an empty folder without the network;
// its entries define <brelvana-demo> in a page, and its declarations type-check
// a web developer's code.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeDemo } from '../test-support/fixtures.mjs';
import { launch, tempDir, newPage, waitSettled } from '../test-support/browser.mjs';

const VIEWER = fileURLToPath(new URL('..', import.meta.url));
const NAME = JSON.parse(readFileSync(path.join(VIEWER, 'package.json'), 'utf8')).name;
const TSC = path.join(VIEWER, 'node_modules', 'typescript', 'bin', 'tsc');
const SHIPPED = ['LICENSE', 'README.md', 'brelvana-demo.d.ts', 'brelvana-demo.js', 'index.js', 'package.json'];

let tmp;
let project; // an empty folder the tarball was installed into
let packed;
let browser;
before(async () => {
  tmp = tempDir();
  const npm = (args, cwd) => {
    const r = spawnSync('npm', args, { cwd, encoding: 'utf8', env: { ...process.env, npm_config_update_notifier: 'false' } });
    assert.equal(r.status, 0, `npm ${args.join(' ')}: ${r.stderr}`);
    return r.stdout;
  };
  [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', tmp.dir], VIEWER));
  project = path.join(tmp.dir, 'site');
  mkdirSync(project);
  npm(['install', '--offline', '--no-audit', '--no-fund', '--ignore-scripts', path.join(tmp.dir, packed.filename)], project);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  tmp?.remove();
});

test('npm pack ships only the element, its ES module entry, its types, the README and the MIT licence', () => {
  assert.deepEqual(packed.files.map((f) => f.path).sort(), SHIPPED);
  const manifest = JSON.parse(readFileSync(path.join(project, 'node_modules', NAME, 'package.json'), 'utf8'));
  assert.equal(manifest.private, undefined, 'publishable');
  assert.equal(manifest.license, 'MIT');
  assert.match(readFileSync(path.join(project, 'node_modules', NAME, 'LICENSE'), 'utf8'), /^MIT License\n/);
  assert.deepEqual(manifest.dependencies ?? {}, {}, 'no runtime dependencies');
  assert.equal(existsSync(path.join(project, 'node_modules', 'playwright-core')), false, 'dev dependencies stay behind');
});

/** Where node resolves an import of `id` from the site folder, as bundlers do (through "exports"). */
function resolveFromSite(id) {
  const r = spawnSync(process.execPath, ['--input-type=module', '-e', `console.log(import.meta.resolve(${JSON.stringify(id)}))`],
    { cwd: project, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return fileURLToPath(r.stdout.trim());
}

test('importing the package where there is no DOM (server-side rendering) is harmless', () => {
  const r = spawnSync(process.execPath, ['--input-type=module', '-e', `await import(${JSON.stringify(NAME)}); console.log('imported')`],
    { cwd: project, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout.trim(), 'imported');
});

test('the installed ES module entry and the classic script each define <brelvana-demo> in a page', async () => {
  const origin = 'http://site.test';
  const entry = resolveFromSite(NAME);
  const classic = resolveFromSite(`${NAME}/brelvana-demo.js`);
  const url = (file) => `/${path.relative(project, file).split(path.sep).join('/')}`;
  const doc = JSON.stringify(makeDemo().doc);
  const finish = `const el = document.querySelector('brelvana-demo');
    window.defined = typeof customElements.get('brelvana-demo');
    el.load(${JSON.stringify(doc)});`;
  const PAGES = {
    '/module.html': `<!DOCTYPE html><body><brelvana-demo></brelvana-demo>
      <script type="importmap">${JSON.stringify({ imports: { [NAME]: url(entry) } })}</script>
      <script type="module">import '${NAME}'; ${finish}</script></body>`,
    '/classic.html': `<!DOCTYPE html><body><brelvana-demo></brelvana-demo>
      <script src="${url(classic)}"></script><script>${finish}</script></body>`,
  };
  const page = await newPage(browser);
  await page.route(`${origin}/**`, (route) => {
    const p = new URL(route.request().url()).pathname;
    if (PAGES[p]) return route.fulfill({ status: 200, contentType: 'text/html', body: PAGES[p] });
    const file = path.join(project, decodeURIComponent(p));
    if (!file.startsWith(project) || !existsSync(file)) return route.fulfill({ status: 404, body: 'not found' });
    return route.fulfill({ status: 200, contentType: 'text/javascript', body: readFileSync(file, 'utf8') });
  });
  for (const p of Object.keys(PAGES)) {
    await page.goto(`${origin}${p}`);
    await waitSettled(page);
    assert.equal(await page.evaluate(() => window.defined), 'function', `${p}: element defined`);
    assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready', `${p}: document shown`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A web developer's code against the installed declarations. Lines marked
// @ts-expect-error must fail to compile, so loose types are caught too.
const CONSUMER = `
import '${NAME}';
import type { BrelvanaDemoDocument, BrelvanaDemoChangeDetail, BrelvanaDemoElement } from '${NAME}';

const el = document.querySelector('brelvana-demo');
if (el) {
  el.addEventListener('demo-change', (e) => {
    const d: BrelvanaDemoChangeDetail = e.detail;
    const values: [number, number, string, string, boolean] = [d.index, e.detail.frame, e.detail.name, e.detail.text, e.detail.resting];
    // @ts-expect-error the detail has no such member
    console.log(values, e.detail.value);
  });
  el.addEventListener('demo-ready', (e) => e.detail.problems.forEach((p) => console.log(p.index, p.name.trim(), p.reason.trim())));
  el.addEventListener('demo-error', (e) => console.log(e.detail.message.trim()));
  el.addEventListener('click', (e) => console.log(e.clientX));
  const shown: Promise<boolean> = el.load('{}');
  const frame: number | null = el.getFrame('Gain');
  const set: number | null = el.setFrame(0, 3);
  const resting: boolean | null = el.isResting('Gain');
  el.reset();
  el.reset(2);
  el.upscale = true;
  el.src = 'demo.json';
  const state: '' | 'loading' | 'ready' | 'error' = el.state;
  const doc: BrelvanaDemoDocument | null = el.document;
  el.document = { format: 'brelvana-demo-v1', width: 400, height: 300, base: 'base.png', controls: [], scale: 2 };
  el.document = '{"format": "brelvana-demo-v1"}';
  console.log(shown, frame, set, resting, state, doc, el.problems.length);
  // @ts-expect-error frames are numbers
  el.setFrame(0, '3');
  // @ts-expect-error only this format is played
  el.document = { format: 'brelvana-demo-v2', width: 1, height: 1, base: '' };
}
const made: BrelvanaDemoElement = document.createElement('brelvana-demo');
console.log(made.getFrame(0));
`;

test('the declarations type the element, its methods and its events for TypeScript', () => {
  const RESOLUTIONS = [['bundler', 'esnext'], ['node16', 'node16']];
  writeFileSync(path.join(project, 'consumer.mts'), CONSUMER);
  for (const [moduleResolution, module] of RESOLUTIONS) {
    const r = spawnSync(process.execPath, [TSC, '--strict', '--noEmit', '--target', 'es2022', '--lib', 'es2022,dom',
      '--module', module, '--moduleResolution', moduleResolution, 'consumer.mts'],
    { cwd: project, encoding: 'utf8' });
    assert.equal(r.status, 0, `tsc (${moduleResolution}):\n${r.stdout}${r.stderr}`);
  }
});
