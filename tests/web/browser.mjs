// What the web page's tests share: the page's files served from 127.0.0.1,
// Debian's chromium opened on them, and songtool's outputs to compare with.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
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

// A static server of `folder` on a free port of 127.0.0.1. The file at
// `held`, when given, is sent only once `release` is called.
export async function serve(folder, { held = null } = {}) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    if (path === held) await released;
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
  return { url: `http://127.0.0.1:${server.address().port}/`, release, close: () => server.close() };
}

// Waits until the page has loaded the embedded song, or has failed to start.
export async function waitForStart(page) {
  await page.waitForFunction(() => document.body.dataset.ready === 'yes' || !document.getElementById('error').hidden, {
    timeout: 30000,
  });
  const startError = await page.$eval('#error', (element) => (element.hidden ? '' : element.textContent));
  if (startError) throw new Error(`the page did not start: ${startError}`);
}

// Debian's chromium, headless.
export function launchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless=new', '--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
}

// The page opened in a headless chromium, the embedded song loaded; its
// errors on the console are collected in `errors`. With `holdEngine` the
// page's exemusic.wasm is held back until `release` is called, and the page
// is returned as it loads. `folder` serves a copy of the site in its place.
export async function openPage({ width = 1100, height = 760, holdEngine = false, folder = null } = {}) {
  const server = await serve(folder ?? environment('WEB_SITE_DIR'), { held: holdEngine ? '/exemusic.wasm' : null });
  const browser = await launchBrowser();
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await page.setViewport({ width, height });
  await page.goto(server.url);
  if (!holdEngine) await waitForStart(page);
  const close = async () => {
    server.release();
    await browser.close();
    server.close();
  };
  return { page, browser, errors, release: server.release, close };
}

// A file dropped on the page, as a user drops one from the desktop.
export async function dropFile(page, name, bytes) {
  await page.evaluate(
    (bytes, name) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    [...bytes],
    name,
  );
}

export function songtool(...args) {
  return songtoolIn(undefined, ...args);
}

// songtool run in the folder `cwd`, where its messages name files as the
// page names them: by their names alone.
export function songtoolIn(cwd, ...args) {
  return execFileSync(environment('SONGTOOL'), args, { cwd, maxBuffer: 1 << 30 });
}

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

// A folder of its own for one test's files, removed by the returned function.
export function temporaryFolder() {
  const folder = mkdtempSync(join(tmpdir(), 'exemusic-web-'));
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// The module the tests drop into the page, written by write_test_module;
// with `loops`, its module of the mixer's edge cases.
export function writeTestModule(folder, { loops = false } = {}) {
  const path = join(folder, loops ? 'web-page-loops.xm' : 'web-page-test.xm');
  execFileSync(environment('WRITE_TEST_MODULE'), loops ? ['--loops', path] : [path]);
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

// The folder, made in `parent`, where the page's downloads are saved.
export async function downloadsInto(page, parent) {
  const downloads = join(parent, 'downloads');
  mkdirSync(downloads);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  return downloads;
}

// The file the page's download button saves into `folder`.
export async function downloaded(page, button, folder) {
  const before = new Set(readdirSync(folder));
  await page.click(button);
  for (let waited = 0; waited < 60000; waited += 100) {
    const added = readdirSync(folder).filter((name) => !before.has(name) && !name.endsWith('.crdownload'));
    if (added.length > 0) return readFileSync(join(folder, added[0]));
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${button} saved no file`);
}

// The samples of a WAV written as the page writes it: 16-bit stereo data in
// its 'data' chunk.
export function wavFrames(wav) {
  if (wav.toString('latin1', 0, 4) !== 'RIFF') throw new Error('the file is no RIFF file');
  let at = 12;
  while (at + 8 <= wav.length) {
    const size = wav.readUInt32LE(at + 4);
    if (wav.toString('latin1', at, at + 4) === 'data') return wav.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error('the WAV has no data chunk');
}
