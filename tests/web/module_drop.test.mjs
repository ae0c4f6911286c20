// An XM module built by write_test_module, given to the page by its file
// picker or dropped on it: the page's conversion is songtool convert's image,
// byte for byte, and the page renders it as songtool render does, through
// the worklet and in the WAV it offers; the conversion report's summary
// shows where the eye is after a drop. A file that is no song is refused.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  downloaded,
  downloadsInto,
  dropFile,
  firstDifference,
  openPage,
  sha256,
  songtool,
  songtoolIn,
  temporaryFolder,
  wavFrames,
  workletRender,
  writeTestModule,
} from './browser.mjs';

const SECONDS = 6;
const FRAMES = SECONDS * 44100;

// The two ways in, each with a codec of its own chosen on the page.
const ways = [
  {
    way: 'picked',
    codec: 'ima',
    async give(page, path) {
      await (await page.$('#file')).uploadFile(path);
    },
  },
  {
    way: 'dropped',
    codec: 'alaw',
    async give(page, path) {
      await dropFile(page, 'web-page-test.xm', readFileSync(path));
    },
  },
];

for (const { way, codec, give } of ways) {
  test(`an XM module ${way}, as ${codec}, converts and plays as songtool's`, async () => {
    const temporary = temporaryFolder();
    const { page, errors, close } = await openPage();
    try {
      const module = writeTestModule(temporary.folder);
      const imagePath = join(temporary.folder, 'native.img');
      songtool('convert', module, '-o', imagePath, '--codec', codec);
      const nativeImage = readFileSync(imagePath);
      const nativeStart = songtool('render', imagePath, '--seconds', String(SECONDS), '-o', '-');
      const nativePass = songtool('render', imagePath, '-o', '-');

      const downloads = await downloadsInto(page, temporary.folder);
      await page.select('#codec', codec);
      await give(page, module);
      await page.waitForFunction(() => document.getElementById('song-facts').textContent.startsWith('web-page-test.xm'));
      assert.equal(await page.$eval('#error', (element) => element.hidden), true);
      assert.equal(await page.$eval('#report', (element) => element.hidden), false, 'the conversion report is shown');

      const image = await downloaded(page, '#download-image', downloads);
      assert.equal(sha256(image), sha256(nativeImage), `the image: ${firstDifference(image, nativeImage)}`);

      const { raw, exact } = await workletRender(page, FRAMES);
      assert.ok(exact, 'every float of the worklet is a 16-bit sample over 32768');
      assert.equal(sha256(raw), sha256(nativeStart), `the worklet: ${firstDifference(raw, nativeStart)}`);

      const wav = wavFrames(await downloaded(page, '#download-wav', downloads));
      assert.equal(sha256(wav), sha256(nativePass), `the WAV: ${firstDifference(wav, nativePass)}`);
      assert.deepEqual(errors, []);
    } finally {
      await close();
      temporary.remove();
    }
  });
}

// GSM has no decoder in the page: an image with GSM samples plays, those
// samples silent, and the page says so.
test('a song image of GSM samples plays as silence with a note on the page', async () => {
  const temporary = temporaryFolder();
  const { page, errors, close } = await openPage();
  try {
    const imagePath = join(temporary.folder, 'all-gsm.img');
    songtool('convert', writeTestModule(temporary.folder), '-o', imagePath, '--codec', 'gsm');
    await (await page.$('#file')).uploadFile(imagePath);
    await page.waitForFunction(() => document.getElementById('song-facts').textContent.startsWith('all-gsm.img'));
    const note = await page.$eval('#note', (element) => (element.hidden ? '' : element.textContent));
    assert.match(note, /^gsm samples play as silence/, note);
    const { raw } = await workletRender(page, 44100);
    assert.ok(raw.every((byte) => byte === 0), 'every sample is GSM: silence');
    assert.deepEqual(errors, []);
  } finally {
    await close();
    temporary.remove();
  }
});

// After a drop the eye is on the drop zone and the player's header: the
// report's summary shows there, in a 1280 by 900 window, and the whole
// report, songtool convert's, opens under it in full with a click.
test('the conversion report\'s summary shows by the drop zone, the whole report a click away', async () => {
  const temporary = temporaryFolder();
  const { page, errors, close } = await openPage({ width: 1280, height: 900 });
  try {
    const module = writeTestModule(temporary.folder);
    const report = songtoolIn(temporary.folder, 'convert', 'web-page-test.xm', '-o', 'web-page-test.img').toString();
    const lines = report.trimEnd().split('\n');
    await dropFile(page, 'web-page-test.xm', readFileSync(module));
    await page.waitForFunction(() => !document.getElementById('report').hidden);

    const layout = () =>
      page.evaluate(() => {
        const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
        const pre = document.querySelector('#report pre');
        return {
          summary: document.getElementById('report-summary').textContent,
          summaryBox: box('#report summary'),
          source: box('#drop'),
          transport: box('.transport'),
          open: document.getElementById('report').open,
          pre: pre.textContent,
          preScrolls: pre.scrollHeight > pre.clientHeight,
        };
      });
    const closed = await layout();
    assert.equal(closed.summary, `${lines.find((line) => line.startsWith('one pass: '))} · ${lines.at(-1)}`);
    assert.match(closed.summary, /^one pass: 0:11\.5 · web-page-test\.img: \d+ bytes /);
    assert.ok(closed.summaryBox.top >= closed.source.bottom && closed.summaryBox.bottom <= closed.transport.top,
      `between the drop zone and the transport: ${JSON.stringify(closed)}`);
    assert.ok(closed.summaryBox.bottom <= 900, 'in the window');
    assert.equal(closed.open, false, 'the rest is folded away');

    await page.click('#report summary');
    const opened = await layout();
    assert.equal(opened.open, true);
    assert.equal(opened.pre, report, "songtool convert's report");
    assert.equal(opened.preScrolls, false, 'the whole report shows, with no scrolling of its own');
    assert.deepEqual(errors, []);
  } finally {
    await close();
    temporary.remove();
  }
});

// The line the engine gives for a file that is no XM module and no song
// image, such as a picture, shown on the page as it stands; the song loaded
// before stays.
test('a file that is no song is refused by name', async () => {
  const { page, errors, close } = await openPage();
  try {
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    await dropFile(page, 'picture.png', png);
    await page.waitForFunction(() => !document.getElementById('error').hidden);
    assert.equal(await page.$eval('#error', (element) => element.textContent),
      'picture.png: not an XM module or a song image');
    assert.match(await page.$eval('#song-facts', (element) => element.textContent), /^song\.img · /);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
