// The page playing in real time: the time and the highlighted row follow
// the sound, pause holds them, play goes on, − lowers the global volume, →
// moves to the next order; the pattern view is drawn; a damaged file is
// refused in words on the page while the song plays on.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { openPage, temporaryFolder, writeTestModule } from './browser.mjs';

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// What the page shows of the position, the time in milliseconds.
function shown(page) {
  return page.evaluate(() => {
    const [minutes, seconds] = document.getElementById('time').textContent.split(':');
    const view = document.getElementById('pattern');
    return {
      timeMs: Math.round((Number(minutes) * 60 + Number(seconds)) * 1000),
      order: Number(view.dataset.order),
      row: Number(view.dataset.row),
      rows: Number(document.getElementById('rows').textContent),
      speed: Number(document.getElementById('speed').textContent),
      bpm: Number(document.getElementById('bpm').textContent),
      highlighted: view.querySelector('.row.current .number').textContent,
      state: document.body.dataset.state,
    };
  });
}

async function waitUntil(page, holds, what, timeout = 10000) {
  let last;
  for (const start = Date.now(); Date.now() - start < timeout; await sleep(50)) {
    last = await shown(page);
    if (holds(last)) return last;
  }
  assert.fail(`${what}: still ${JSON.stringify(last)} after ${timeout} ms`);
}

// How many colours the element's pixels have: a drawn pattern view has its
// text's, its meters' and its highlight's, a blank one hardly any.
async function coloursOf(page, selector) {
  const picture = await (await page.$(selector)).screenshot({ encoding: 'base64' });
  return page.evaluate(async (picture) => {
    const image = new Image();
    image.src = `data:image/png;base64,${picture}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = new Uint32Array(context.getImageData(0, 0, image.width, image.height).data.buffer);
    return new Set(pixels).size;
  }, picture);
}

test('the page follows the song in real time, and goes on after a damaged file', async () => {
  const temporary = temporaryFolder();
  const { page, errors, close } = await openPage();
  try {
    await page.click('#play');
    const started = await waitUntil(page, (now) => now.state === 'playing' && now.timeMs > 0, 'playing');
    const later = await waitUntil(
      page,
      (now) => now.timeMs >= started.timeMs + 1000 && (now.row !== started.row || now.order !== started.order),
      'time and row advancing',
    );
    assert.equal(later.highlighted, String(later.row), 'the highlighted row is the row shown');
    assert.ok((await coloursOf(page, '#pattern')) >= 24, 'the pattern view is drawn');

    await page.keyboard.press('Space');
    await waitUntil(page, (now) => now.state === 'paused', 'paused');
    // The blocks already on their way to the speakers are heard out first.
    await sleep(500);
    const paused = await shown(page);
    await sleep(1000);
    const stillPaused = await shown(page);
    assert.deepEqual([stillPaused.timeMs, stillPaused.order, stillPaused.row], [paused.timeMs, paused.order, paused.row]);

    await page.keyboard.press('Space');
    const resumed = await waitUntil(page, (now) => now.timeMs >= paused.timeMs + 500, 'playing on');
    assert.ok(resumed.timeMs < paused.timeMs + 5000, 'play goes on from where it paused');

    // Two presses of − take the global volume from 92 to 84, which the
    // blocks heard then report.
    await page.keyboard.press('-');
    await page.keyboard.press('-');
    await sleep(1500);
    assert.equal(await page.$eval('#volume-value', (element) => element.textContent), '84');

    // The next order, sooner than the rest of the pattern would take to play;
    // asked for in a pattern's first half, where the two cannot be mistaken.
    const before = await waitUntil(page, (now) => now.row < now.rows / 2, 'the first half of a pattern');
    await page.keyboard.press('ArrowRight');
    const next = await waitUntil(page, (now) => now.order === before.order + 1, 'the next order', 15000);
    const restOfPatternMs = ((before.rows - before.row) * 2500 * before.speed) / before.bpm;
    assert.ok(next.timeMs - before.timeMs < restOfPatternMs, `→ moved on: ${JSON.stringify([before, next])}`);

    const damaged = join(temporary.folder, 'damaged.xm');
    writeFileSync(damaged, readFileSync(writeTestModule(temporary.folder)).subarray(0, 70));
    await (await page.$('#file')).uploadFile(damaged);
    await page.waitForFunction(() => !document.getElementById('error').hidden);
    const error = await page.$eval('#error', (element) => element.textContent);
    assert.match(error, /^damaged\.xm: offset \d+: \S/, error);
    const afterError = await shown(page);
    await waitUntil(page, (now) => now.timeMs >= afterError.timeMs + 1000 && now.state === 'playing', 'still playing');
    assert.deepEqual(errors, []);
  } finally {
    await close();
    temporary.remove();
  }
});
