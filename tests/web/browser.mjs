// What the web page's tests share: the page's files served from 127.0.0.1,
// Debian's chromium opened on them, and songtool's outputs to compare with.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

export function environment(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run these tests through ctest`);
  return value;
}

// A static server of `folder` on a free port of 127.0.0.1.
export async function serve(folder) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    try {
      const body = readFileSync(join(folder, path.endsWith('/') ? `${path}index.html` : path));
      const type = CONTENT_TYPES[extname(path) || '.html'] || 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

// The page opened in a headless chromium, the embedded song loaded; its
// errors on the console are collected in `errors`.
export async function openPage({ width = 1100, height = 760 } = {}) {
  const server = await serve(environment('WEB_SITE_DIR'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless=new', '--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await page.setViewport({ width, height });
  await page.goto(server.url);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes' || !document.getElementById('error').hidden, {
    timeout: 30000,
  });
  const startError = await page.$eval('#error', (element) => (element.hidden ? '' : element.textContent));
  if (startError) throw new Error(`the page did not start: ${startError}`);
  const close = async () => {
    await browser.close();
    server.close();
  };
  return { page, browser, errors, close };
}

export function songtool(...args) {
  return execFileSync(environment('SONGTOOL'), args, { maxBuffer: 1 << 30 });
}

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

// A folder of its own for one test's files, removed by the returned function.
export function temporaryFolder() {
  const folder = mkdtempSync(join(tmpdir(), 'exemusic-web-'));
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// The module the tests drop into the page, written by write_test_module.
export function writeTestModule(folder) {
  const path = join(folder, 'web-page-test.xm');
  execFileSync(environment('WRITE_TEST_MODULE'), [path]);
  return path;
}

// The first `frames` frames of the page's song (or of the embedded song) as
// the page's worklet renders them in an OfflineAudioContext: raw 16-bit
// stereo, and whether each float was exactly a 16-bit sample over 32768.
export async function workletRender(page, frames, { embedded = false } = {}) {
  const { base64, exact } = await page.evaluate(
    async (frames, embedded) => {
      const { renderThroughWorklet } = await import('./sound.js');
      const { page, wasm } = window.exemusic;
      const bytes = embedded ? (await page.engine.loadEmbedded()).image : page.song.image;
      const { samples, exact } = await renderThroughWorklet(wasm, bytes, frames);
      const raw = new Uint8Array(samples.buffer);
      let text = '';
      for (let i = 0; i < raw.length; i += 0x8000) text += String.fromCharCode(...raw.subarray(i, i + 0x8000));
      return { base64: btoa(text), exact };
    },
    frames,
    embedded,
  );
  return { raw: Buffer.from(base64, 'base64'), exact };
}

// Where two raw renders part, as words for a failed assertion.
export function firstDifference(actual, expected) {
  if (actual.equals(expected)) return 'none';
  const length = Math.min(actual.length, expected.length);
  let i = 0;
  while (i < length && actual[i] === expected[i]) i++;
  return `${actual.length} and ${expected.length} bytes, first different at byte ${i} (frame ${Math.floor(i / 4)})`;
}
