// engine.js and exemusic.wasm under node, as make web writes them, against
// songtool: the same frames, the same converted images and reports, the same
// players made from the stub, the same one-line refusals, and GSM's samples
// as silence with a note.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { environment, firstDifference, sha256, songtool, temporaryFolder, writeTestModule } from './browser.mjs';

const { loadEngine } = await import(join(environment('WEB_SITE_DIR'), 'engine.js'));
const engine = await loadEngine(readFileSync(join(environment('WEB_SITE_DIR'), 'exemusic.wasm')));

// write_test_module's noise: 8-bit, the module's last sample.
const noiseSamples = 6000;

// The next `blocks` blocks of the song playing.
function renderBlocks(blocks) {
  const raw = new Int16Array(blocks * engine.blockFrames * 2);
  for (let block = 0; block < blocks; ++block) raw.set(engine.renderBlock(), block * engine.blockFrames * 2);
  return Buffer.from(raw.buffer);
}

// The first `frames` frames of the loaded song.
function render(frames) {
  assert.ok(engine.start(44100), 'the song starts');
  const raw = renderBlocks(Math.ceil(frames / engine.blockFrames));
  engine.stop();
  return raw.subarray(0, frames * 4);
}

// songtool's stderr and exit status for a command that refuses its input.
function refusal(...args) {
  try {
    songtool(...args);
  } catch (failure) {
    return { status: failure.status, line: failure.stderr.toString().trim() };
  }
  return { status: 0, line: '' };
}

test('the embedded song: its first ten seconds are songtool render\'s bytes', () => {
  const frames = 10 * 44100;
  const native = songtool('render', '--embedded', '--seconds', '10', '-o', '-');
  const result = engine.loadEmbedded();
  assert.ok(result.ok);
  assert.equal(result.info.channels, 8);
  const web = render(frames);
  assert.equal(sha256(web), sha256(native), firstDifference(web, native));

  // One pass's length, as songtool render's one pass has it; the worklet's
  // load, which only plays, leaves it out.
  const passFrames = songtool('render', '--embedded', '-o', '-').length / 4;
  assert.equal(result.info.lengthMs, Math.round((passFrames * 1000) / 44100));
  assert.equal(result.info.cameRound, true);
  const quick = engine.load(result.image, { measure: false });
  assert.ok(quick.ok);
  assert.equal(quick.info.lengthMs, null);
  assert.equal(sha256(render(frames)), sha256(native), 'the quick load plays the same');
});

// The mixer's WebAssembly loops against the native ones, which the native
// tests hold to the plain loop: stretches running both ways up to the ends of
// their samples, short ones between loop ends, ramps and steps up to 11
// samples a frame.
test('short and ping-pong loops, a sample played off its end, a ramp on every row: render\'s frames', () => {
  const { folder, remove } = temporaryFolder();
  try {
    const image = join(folder, 'loops.img');
    songtool('convert', writeTestModule(folder, { loops: true }), '-o', image);
    const native = songtool('render', image, '-o', '-');
    assert.ok(engine.load(readFileSync(image), { measure: false }).ok);
    const web = render(native.length / 4);
    assert.equal(sha256(web), sha256(native), firstDifference(web, native));
  } finally {
    remove();
  }
});

test('an XM module: each of our codecs and --sample settings give convert\'s image and report, and render\'s frames', () => {
  const { folder, remove } = temporaryFolder();
  try {
    const module = writeTestModule(folder);
    for (const codec of ['alaw', 'mulaw', 'msadpcm', 'ima']) {
      const image = join(folder, 'web-page-test.img');
      const report = songtool('convert', module, '-o', image, '--codec', codec).toString();
      const result = engine.load(readFileSync(module), { codec, name: module });
      assert.ok(result.ok, result.error);
      assert.equal(sha256(result.image), sha256(readFileSync(image)), `${codec}: the image`);
      assert.equal(result.report, report, `${codec}: the report`);
      assert.match(result.report, /\n {2}order 0, row 24, channel 2 and \d+ more: EC0 leaves the note sounding; trackers cut it at once\n/);
      assert.equal(result.info.name, 'web page test');
      assert.equal(result.info.codecs, `${codec} 2`);
      assert.equal(result.info.note, '');

      const seconds = 6;
      const native = songtool('render', image, '--seconds', String(seconds), '-o', '-');
      const web = render(seconds * 44100);
      assert.equal(sha256(web), sha256(native), `${codec}: ${firstDifference(web, native)}`);
      const told = [];
      const wave = Buffer.from(engine.renderWav(0, (frames) => told.push(frames)));
      const pass = songtool('render', image, '-o', '-');
      assert.equal(wave.subarray(0, 4).toString(), 'RIFF');
      assert.equal(wave.readUInt32LE(40), pass.length, `${codec}: one pass in the WAV`);
      assert.equal(sha256(wave.subarray(44)), sha256(pass), `${codec}: the WAV's frames`);
      // Every block's end told as it is rendered, the last one the pass's.
      const passFrames = pass.length / 4;
      const blockEnds = Array.from({ length: Math.ceil(passFrames / engine.blockFrames) }, (_, block) =>
        Math.min((block + 1) * engine.blockFrames, passFrames),
      );
      assert.deepEqual(told, blockEnds, `${codec}: the progress`);
    }

    // convert's --sample settings; GSM, whose encoder the page has not, refused.
    const moduleBytes = readFileSync(module);
    const settings = ['1=mulaw,gain=8', '2=ima,crossfade=20'];
    const image = join(folder, 'settings.img');
    songtool('convert', module, '-o', image, ...settings.flatMap((setting) => ['--sample', setting]));
    const result = engine.load(moduleBytes, { samples: settings, name: module });
    assert.ok(result.ok, result.error);
    assert.equal(sha256(result.image), sha256(readFileSync(image)), 'the image with settings');
    const refused = engine.load(moduleBytes, { codec: 'gsm', name: module });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /: GSM encoding is not available in the web player/);
    assert.equal(engine.load(moduleBytes, { codec: 'g721' }).error, "unknown codec 'g721' (alaw, mulaw, msadpcm, ima, gsm)");
  } finally {
    remove();
  }
});

test('a damaged module or image is refused with songtool\'s line', () => {
  const { folder, remove } = temporaryFolder();
  try {
    const module = readFileSync(writeTestModule(folder));
    const image = join(folder, 'good.img');
    songtool('convert', join(folder, 'web-page-test.xm'), '-o', image);
    const good = readFileSync(image);
    // The good image plays on through the refusals, as if they had not been.
    const native = songtool('render', image, '--seconds', '2', '-o', '-');
    assert.ok(engine.load(good, { measure: false }).ok);
    assert.ok(engine.start());
    const before = renderBlocks(50);
    const flipped = Buffer.from(good);
    flipped[6] ^= 0xa5;
    // A module cut short converts as far as it goes; one cut inside its
    // header, or one without channels, does not.
    const noChannels = Buffer.from(module);
    noChannels.writeUInt16LE(0, 68);
    const cases = [
      { name: 'cut.xm', bytes: module.subarray(0, 100), command: 'convert', extra: ['-o', join(folder, 'x.img')] },
      { name: 'no-channels.xm', bytes: noChannels, command: 'convert', extra: ['-o', join(folder, 'x.img')] },
      { name: 'cut.img', bytes: good.subarray(0, 300), command: 'validate', extra: [] },
      { name: 'flipped.img', bytes: flipped, command: 'validate', extra: [] },
    ];
    for (const { name, bytes, command, extra } of cases) {
      const path = join(folder, name);
      writeFileSync(path, bytes);
      const songtoolRefusal = refusal(command, path, ...extra);
      assert.equal(songtoolRefusal.status, 1, songtoolRefusal.line);
      const result = engine.load(bytes, { name: path });
      assert.equal(result.ok, false);
      assert.equal(result.error, songtoolRefusal.line, `${name} of ${bytes.length} bytes`);
    }
    const played = Buffer.concat([before, renderBlocks(50)]).subarray(0, native.length);
    engine.stop();
    assert.equal(sha256(played), sha256(native), firstDifference(played, native));
  } finally {
    remove();
  }
});

const siteStub = join(environment('WEB_SITE_DIR'), 'marigaunt-windows.stub');
const noStub = !existsSync(siteStub) && 'the site has no marigaunt-windows.stub: the Windows cross build made none';

test('makePlayer: songtool exe\'s program from the stub, with settings, a banner or a packed image', { skip: noStub }, () => {
  const { folder, remove } = temporaryFolder();
  try {
    const stub = readFileSync(siteStub);
    const module = writeTestModule(folder);
    const image = join(folder, 'packed.img');
    songtool('convert', module, '-o', join(folder, 'plain.img'), '--codec', 'msadpcm');
    songtool('pack', join(folder, 'plain.img'), '-o', image);
    const bannerFile = join(folder, 'banner.txt');
    const banner = 'A banner of its own, \u00e9 and all\r\n\nits second line\n';
    writeFileSync(bannerFile, banner);
    const settings = ['1=mulaw,gain=8', '2=ima,crossfade=20'];
    const cases = [
      { what: 'a module with --sample settings', args: [module, ...settings.flatMap((setting) => ['--sample', setting])],
        song: { bytes: readFileSync(module), codec: 'alaw', samples: settings, name: module } },
      { what: 'a module with a banner', args: [module, '--codec', 'mulaw', '--banner', bannerFile],
        song: { bytes: readFileSync(module), codec: 'mulaw', name: module, banner } },
      { what: 'a packed image', args: [image], song: { bytes: readFileSync(image), name: image } },
      { what: 'the embedded song', args: ['--embedded'], song: { embedded: true } },
      { what: 'the embedded song with a banner', args: ['--embedded', '--banner', bannerFile],
        song: { embedded: true, banner } },
    ];
    for (const { what, args, song } of cases) {
      const out = join(folder, 'native.exe');
      songtool('exe', ...args, '--stub', siteStub, '-o', out);
      const native = readFileSync(out);
      const made = engine.makePlayer(stub, song);
      assert.ok(made.ok, made.error);
      assert.equal(sha256(made.program), sha256(native), `${what}: ${firstDifference(Buffer.from(made.program), native)}`);
    }
  } finally {
    remove();
  }
});

test('makePlayer refuses a damaged stub, a Linux one and a module that does not convert, with songtool exe\'s line', {
  skip: noStub,
}, () => {
  const { folder, remove } = temporaryFolder();
  try {
    const module = writeTestModule(folder);
    const stub = readFileSync(siteStub);
    const flipped = Buffer.from(stub);
    flipped[stub.length >> 1] ^= 0x5a;
    const noChannels = readFileSync(module);
    noChannels.writeUInt16LE(0, 68);
    // The build puts the Linux stub beside songtool.
    const linuxStub = readFileSync(join(dirname(environment('SONGTOOL')), 'marigaunt-linux.stub'));
    const cases = [
      { what: 'a damaged stub', stub: flipped, song: readFileSync(module) },
      { what: 'the Linux stub', stub: linuxStub, song: readFileSync(module) },
      { what: 'a module without channels', stub, song: noChannels },
    ];
    for (const { what, stub, song } of cases) {
      const stubPath = join(folder, 'marigaunt-windows.stub');
      const songPath = join(folder, 'song.xm');
      writeFileSync(stubPath, stub);
      writeFileSync(songPath, song);
      const songtoolRefusal = refusal('exe', songPath, '--stub', stubPath, '-o', join(folder, 'x.exe'));
      assert.equal(songtoolRefusal.status, 1, songtoolRefusal.line);
      const made = engine.makePlayer(stub, { bytes: song, name: songPath, stubName: stubPath });
      assert.equal(made.ok, false, what);
      assert.equal(made.error, songtoolRefusal.line, what);
    }
  } finally {
    remove();
  }
});

test('every image the fuzzers kept loads and plays, or is refused with songtool\'s line', () => {
  const folder = join(dirname(fileURLToPath(import.meta.url)), '..', 'data', 'fuzz', 'images');
  let refused = 0;
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    const result = engine.load(readFileSync(path), { name: path, measure: false });
    if (result.ok) {
      assert.ok(engine.start(), name);
      renderBlocks(50);
      engine.stop();
      continue;
    }
    ++refused;
    assert.equal(result.error, refusal('validate', path).line, name);
  }
  assert.ok(refused > 0, 'some images are refused');
});

test('a GSM image loads with a note and plays, its GSM samples silent', () => {
  const { folder, remove } = temporaryFolder();
  try {
    const module = writeTestModule(folder);
    const frames = 6 * 44100;
    const loudness = (raw) => raw.reduce((sum, byte) => sum + (byte !== 0 ? 1 : 0), 0);
    const imageOf = (...options) => {
      const image = join(folder, 'gsm.img');
      songtool('convert', module, '-o', image, ...options);
      return readFileSync(image);
    };
    // Every sample GSM: the song plays on through silence.
    let result = engine.load(imageOf('--codec', 'gsm'), { name: 'all-gsm.img' });
    assert.ok(result.ok, result.error);
    assert.equal(result.info.codecs, 'gsm 2');
    assert.match(result.info.note, /^gsm samples play as silence/);
    assert.equal(loudness(render(frames)), 0);
    assert.ok(engine.start());
    for (let i = 0; i < 150; ++i) engine.renderBlock();
    assert.notDeepEqual(engine.position(), { order: 0, row: 0, timeMs: 0 }, 'the song moves on');
    engine.stop();

    // Only the noise GSM: the song sounds as the module whose noise is
    // silence (its 8-bit deltas, the file's last bytes, all 0) does natively,
    // that sample in mu-law, whose 0 decodes to 0.
    result = engine.load(imageOf('--sample', '2=gsm'), { name: 'noise-gsm.img' });
    assert.equal(result.info.codecs, 'alaw 1, gsm 1');
    assert.match(result.info.note, /^gsm samples play as silence/);
    const web = render(frames);
    const silentNoise = Buffer.from(readFileSync(module));
    silentNoise.fill(0, silentNoise.length - noiseSamples);
    const silentModule = join(folder, 'silent-noise.xm');
    writeFileSync(silentModule, silentNoise);
    const image = join(folder, 'silent-noise.img');
    songtool('convert', silentModule, '-o', image, '--sample', '2=mulaw');
    const native = songtool('render', image, '--seconds', '6', '-o', '-');
    assert.ok(loudness(web) > 0, 'the tone is heard');
    assert.equal(sha256(web), sha256(native), firstDifference(web, native));
  } finally {
    remove();
  }
});
