// Download WAV renders the song in a worker: the page's thread is never
// held for long meanwhile, a progress bar fills in place of the wait, and
// the file is songtool render's one pass, byte for byte.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  downloaded,
  downloadsInto,
  firstDifference,
  openPage,
  sha256,
  songtool,
  temporaryFolder,
  wavFrames,
} from './browser.mjs';


test('Download WAV: rendered off the page\'s thread, with progress, songtool render\'s pass', async () => {
  const temporary = temporaryFolder();
  const { page, errors, close } = await openPage();
  try {
    const nativePass = songtool('render', '--embedded', '-o', '-');
    const downloads = await downloadsInto(page, temporary.folder);
    // Playing first, so that what starting it asks of the page's thread is
    // over before the download's watch begins.
    await page.click('#play');
    await page.waitForFunction(() => document.body.dataset.state === 'playing');
    await page.evaluate(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((entry) => entry.duration))).observe(
        { type: 'longtask' },
      );
      // What the button and the progress bar show, once a frame.
      window.seen = [];
      const look = () => {
        const progress = document.getElementById('wav-progress');
        const button = document.getElementById('download-wav');
        window.seen.push({ shown: !progress.hidden, share: progress.value, disabled: button.disabled, text: button.textContent });
        requestAnimationFrame(look);
      };
      look();
      // What the worker reports, heard beside the page.
      window.reports = [];
      const PageWorker = window.Worker;
      window.Worker = class extends PageWorker {
        constructor(...args) {
          super(...args);
          this.addEventListener('message', ({ data }) => data.type === 'progress' && window.reports.push(data.share));
        }
      };
    });
    const started = Date.now();
    const wav = wavFrames(await downloaded(page, '#download-wav', downloads));
    const renderMs = Date.now() - started;
    assert.equal(sha256(wav), sha256(nativePass), `the WAV: ${firstDifference(wav, nativePass)}`);

    await page.waitForFunction(() => document.getElementById('wav-progress').hidden);
    const { longTasks, seen, reports, after } = await page.evaluate(() => ({
      longTasks: window.longTasks,
      seen: window.seen,
      reports: window.reports,
      after: {
        disabled: document.getElementById('download-wav').disabled,
        text: document.getElementById('download-wav').textContent,
        state: document.body.dataset.state,
      },
    }));
    // Rendered on the page's thread, the pass held it for nearly all the wait;
    // handing the finished file to the page takes a moment of its own, which
    // a busy machine draws out against a render of about a second.
    assert.ok(Math.max(0, ...longTasks) < renderMs / 2, `the page's thread was held: ${longTasks} ms of ${renderMs}`);
    const rendering = seen.filter((look) => look.shown);
    assert.ok(rendering.length >= 5, `the page drew ${rendering.length} frames in the ${renderMs} ms`);
    assert.ok(rendering.every((look) => look.disabled && look.text === 'Rendering…'), 'the button waits');
    // The share of the pass rendered, reported as it grows by a hundredth
    // rather than for each of the pass's thousands of blocks, up to all of it.
    assert.ok(reports.length >= 50 && reports.length <= 101, `${reports.length} progress reports: ${reports}`);
    assert.ok(reports[0] > 0 && reports.every((share, i) => i === 0 || share > reports[i - 1]), `rising: ${reports}`);
    assert.equal(reports.at(-1), 1);
    const shares = [...new Set(rendering.map((look) => look.share))];
    assert.ok(shares.length >= 3, `the progress bar moved: ${shares}`);
    assert.ok(shares.every((share) => share === 0 || reports.includes(share)), `the bar shows the reports: ${shares}`);
    assert.deepEqual(shares, [...shares].sort((a, b) => a - b), 'and only forward');
    assert.ok(shares.at(-1) >= 0.3, `it came near the end: ${shares}`);
    assert.deepEqual(after, { disabled: false, text: 'Download WAV', state: 'playing' });
    assert.deepEqual(errors, []);
  } finally {
    await close();
    temporary.remove();
  }
});
