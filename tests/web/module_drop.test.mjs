// An XM module built by write_test_module, given to the page by its file
// picker or dropped on it: the page's conversion is songtool convert's image,
// byte for byte, and the page renders it as songtool render does, through
// the worklet and in the WAV it offers.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  firstDifference,
  openPage,
  sha256,
  songtool,
  temporaryFolder,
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
      const bytes = [...readFileSync(path)];
      await page.evaluate(
        (bytes, name) => {
          const transfer = new DataTransfer();
          transfer.items.add(new File([new Uint8Array(bytes)], name));
          document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        },
        bytes,
        'web-page-test.xm',
      );
    },
  },
];

// The file the page's download button saves into `folder`.
async function downloaded(page, button, folder) {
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
function wavFrames(wav) {
  assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
  let at = 12;
  while (at + 8 <= wav.length) {
    const size = wav.readUInt32LE(at + 4);
    if (wav.toString('latin1', at, at + 4) === 'data') return wav.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error('the WAV has no data chunk');
}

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

      const downloads = join(temporary.folder, 'downloads');
      mkdirSync(downloads);
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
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
