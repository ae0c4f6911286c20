// The embedded song through the page's audio worklet in an
// OfflineAudioContext: its first ten seconds are the native render's bytes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { firstDifference, openPage, sha256, songtool, workletRender } from './browser.mjs';

const SECONDS = 10;
const FRAMES = SECONDS * 44100;

test('the worklet renders the embedded song as songtool render does', async () => {
  const native = songtool('render', '--embedded', '--seconds', String(SECONDS), '-o', '-');
  assert.equal(native.length, FRAMES * 4, 'songtool render gave ten seconds of 16-bit stereo');
  const { page, errors, close } = await openPage();
  try {
    const { raw, exact } = await workletRender(page, FRAMES, { embedded: true });
    assert.ok(exact, 'every float of the worklet is a 16-bit sample over 32768');
    assert.equal(sha256(raw), sha256(native), firstDifference(raw, native));
    assert.ok(raw.some((byte) => byte !== 0), 'the render is not silence');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
