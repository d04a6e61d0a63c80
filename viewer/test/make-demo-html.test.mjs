// The page generator: command-line behaviour and safe embedding of hostile text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { makeDemo, STANDARD_CONTROLS } from '../test-support/fixtures.mjs';
import { launch, tempDir, newPage, waitSettled, parts, tip, frameOf } from '../test-support/browser.mjs';

const SCRIPT = fileURLToPath(new URL('../make-demo-html.mjs', import.meta.url));

let tmp;
let browser;
before(async () => { tmp = tempDir(); browser = await launch(); });
after(async () => { await browser?.close(); tmp?.remove(); });

function run(...args) {
  return spawnSync(process.execPath, [SCRIPT, ...args], { encoding: 'utf8' });
}

function folder(name, files = {}) {
  const dir = path.join(tmp.dir, name);
  mkdirSync(dir, { recursive: true });
  for (const [f, text] of Object.entries(files)) writeFileSync(path.join(dir, f), text);
  return dir;
}

test('command line: failures exit non-zero with a clear message and write nothing', () => {
  const empty = folder('empty');
  const broken = folder('broken', { 'demo.json': '{"format": "brelvana-demo-v1",' });
  const cases = [
    { args: [], status: 2, err: /usage: .*<output folder>/ },
    { args: [empty], status: 1, err: /no demo\.json in .*empty/ },
    { args: [path.join(tmp.dir, 'does-not-exist')], status: 1, err: /does-not-exist is not a folder/ },
    { args: [broken], status: 1, err: /demo\.json is not valid JSON/ },
  ];
  for (const c of cases) {
    const r = run(...c.args);
    assert.equal(r.status, c.status, `exit status for ${JSON.stringify(c.args)}: ${r.stderr}`);
    assert.match(r.stderr, c.err);
  }
  assert.equal(existsSync(path.join(empty, 'demo.html')), false);
  assert.equal(existsSync(path.join(broken, 'demo.html')), false);
});

test('command line: writes demo.html into the folder, or to the path given', () => {
  const text = JSON.stringify(makeDemo().doc);
  const dir = folder('ok', { 'demo.json': text });
  const r1 = run(dir);
  assert.equal(r1.status, 0, r1.stderr);
  const html = readFileSync(path.join(dir, 'demo.html'), 'utf8');
  assert.match(r1.stdout, /demo\.html/);
  const other = path.join(tmp.dir, 'elsewhere.html');
  const r2 = run(dir, other);
  assert.equal(r2.status, 0, r2.stderr);
  assert.equal(readFileSync(other, 'utf8'), html);
  // Self-contained: no external scripts, styles or images.
  assert.doesNotMatch(html, /<script[^>]+src=/i);
  assert.doesNotMatch(html, /<link\b/i);
  assert.doesNotMatch(html, /(?:src|href)=["']?(?:https?:|\/\/)/i);
});

test('hostile names and texts are shown as text and cannot break out of the page', async () => {
  const evil = '</script><script>window.__pwned = 1</script><!-- <b>bold</b> & "q"';
  const controlsWithEvil = STANDARD_CONTROLS.map((c, i) => (i === 0 ? { ...c, name: `Gain ${evil}`, texts: c.texts.map((t) => `${t} ${evil}`) } : c));
  const { doc } = makeDemo({ plugin: `Synth ${evil}`, pluginVersion: `1.0 ${evil}`, controls: controlsWithEvil });
  const dir = folder('hostile', { 'demo.json': JSON.stringify(doc) });
  const r = run(dir);
  assert.equal(r.status, 0, r.stderr);

  const page = await newPage(browser);
  await page.goto(pathToFileURL(path.join(dir, 'demo.html')).href);
  await waitSettled(page);
  assert.equal(await page.evaluate(() => window.__pwned), undefined, 'no injected script ran');
  assert.equal(await page.locator('b').count(), 0, 'no injected markup');
  assert.equal(await page.title(), doc.plugin);
  assert.match(await page.locator('h1').innerText(), /Synth <\/script><script>window\.__pwned = 1<\/script><!-- <b>bold<\/b> & "q"/);
  assert.equal(await page.locator('brelvana-demo').getAttribute('state'), 'ready');
  const c = doc.controls[0];
  await parts(page, 0).first().focus();
  await page.keyboard.press('ArrowUp');
  const t = await tip(page);
  assert.equal(t.name, c.name);
  assert.equal(t.text, c.texts[await frameOf(page, 0)]);
  assert.deepEqual(page.errors, []);
  await page.close();
});
