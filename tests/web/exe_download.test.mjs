// Download .exe: the Windows player of the song on the page, made in the
// browser from the stub the site carries, is songtool exe's program byte for
// byte, for a module dropped with a codec chosen on the page and for the
// embedded song. A site without the stub still plays, its .exe button off
// and saying why; a damaged stub gets songtool exe's line.
import assert from 'node:assert/strict';
import { cpSync, existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  downloaded,
  downloadsInto,
  dropFile,
  environment,
  firstDifference,
  openPage,
  sha256,
  songtoolIn,
  temporaryFolder,
  writeTestModule,
} from './browser.mjs';

const STUB = 'marigaunt-windows.stub';
// The stub make web copied beside the page from the Windows cross build.
const siteStub = join(environment('WEB_SITE_DIR'), STUB);
const noStub = !existsSync(siteStub) && `the site has no ${STUB}: the Windows cross build (mingw-w64) made none`;

// The site copied into `folder`, its stub replaced by `stub` (bytes), or
// left out when `stub` is null.
function siteWithStub(folder, stub) {
  const site = join(folder, 'site');
  cpSync(environment('WEB_SITE_DIR'), site, { recursive: true });
  rmSync(join(site, STUB), { force: true });
  if (stub) writeFileSync(join(site, STUB), stub);
  return site;
}

// What the .exe button shows.
function exeButton(page) {
  return page.$eval('#download-exe', (button) => ({
    disabled: button.disabled,
    text: button.textContent,
    title: button.title,
  }));
}

const songs = [
  {
    song: 'an XM module dropped as IMA ADPCM',
    async give(page, folder) {
      const module = writeTestModule(folder);
      await page.select('#codec', 'ima');
      await dropFile(page, 'web-page-test.xm', readFileSync(module));
      await page.waitForFunction(() => document.getElementById('song-facts').textContent.startsWith('web-page-test.xm'));
      // By its name alone, as the page names it in the banner.
      return { saved: 'web-page-test.exe', songtool: ['web-page-test.xm', '--codec', 'ima'] };
    },
  },
  {
    song: 'the embedded song',
    async give() {
      return { saved: 'song.exe', songtool: ['--embedded'] };
    },
  },
];

for (const { song, give } of songs) {
  test(`Download .exe of ${song}: songtool exe's program, byte for byte`, { skip: noStub }, async (t) => {
    const temporary = temporaryFolder();
    const { page, errors, close } = await openPage();
    try {
      const downloads = await downloadsInto(page, temporary.folder);
      const { saved, songtool } = await give(page, temporary.folder);
      assert.deepEqual(await exeButton(page), { disabled: false, text: 'Download .exe', title: '' });
      const started = Date.now();
      const program = await downloaded(page, '#download-exe', downloads);
      t.diagnostic(`made and saved in ${Date.now() - started} ms: ${program.length} bytes`);

      songtoolIn(temporary.folder, 'exe', ...songtool, '--stub', siteStub, '-o', 'native.exe');
      const native = readFileSync(join(temporary.folder, 'native.exe'));
      assert.equal(sha256(program), sha256(native), `the program: ${firstDifference(program, native)}`);
      assert.ok(existsSync(join(downloads, saved)), `saved as ${saved}`);
      await page.waitForFunction(() => !document.getElementById('download-exe').disabled);
      assert.deepEqual(await exeButton(page), { disabled: false, text: 'Download .exe', title: '' });
      assert.equal(await page.$eval('#error', (element) => element.hidden), true);
      assert.deepEqual(errors, []);
    } finally {
      await close();
      temporary.remove();
    }
  });
}

test('a site without the stub plays on, its .exe button off and saying why', async () => {
  const temporary = temporaryFolder();
  const { page, errors, close } = await openPage({ folder: siteWithStub(temporary.folder, null) });
  try {
    const off = {
      disabled: true,
      text: 'Download .exe',
      title: `No .exe: this site has no Windows player (${STUB}) to make one from`,
    };
    assert.deepEqual(await exeButton(page), off);
    await dropFile(page, 'web-page-test.xm', readFileSync(writeTestModule(temporary.folder)));
    await page.waitForFunction(() => document.getElementById('song-facts').textContent.startsWith('web-page-test.xm'));
    assert.deepEqual(await exeButton(page), off, 'a new song leaves it off');
    assert.equal(await page.$eval('#download-wav', (button) => button.disabled), false);
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('time').textContent !== '0:00.0');
    // The one request for the stub, which found none.
    assert.deepEqual(
      errors.filter((error) => !error.includes('404')),
      [],
    );
  } finally {
    await close();
    temporary.remove();
  }
});

test('a damaged stub: songtool exe\'s line, and no download', async () => {
  const temporary = temporaryFolder();
  const damaged = Buffer.from('MZ: no player stub, only this line of text\n');
  const { page, errors, close } = await openPage({ folder: siteWithStub(temporary.folder, damaged) });
  try {
    const downloads = await downloadsInto(page, temporary.folder);
    writeFileSync(join(temporary.folder, STUB), damaged);
    let line = '';
    try {
      songtoolIn(temporary.folder, 'exe', '--embedded', '--stub', STUB, '-o', 'native.exe');
    } catch (failure) {
      line = failure.stderr.toString().trim();
    }
    assert.match(line, /^marigaunt-windows\.stub: offset \d+: /);

    await page.click('#download-exe');
    await page.waitForFunction(() => !document.getElementById('error').hidden);
    assert.equal(await page.$eval('#error', (element) => element.textContent), line);
    assert.deepEqual(await exeButton(page), { disabled: false, text: 'Download .exe', title: '' });
    assert.deepEqual(readdirSync(downloads), []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    temporary.remove();
  }
});
