// The page's WAV download, rendered away from the page's thread: one pass of
// the song image posted to the worker, as songtool render renders it
// (engine.renderWav). On the way it posts the share of the pass's frames
// rendered each time it has grown by a hundredth, and 1 at the end.
import { loadEngine } from './engine.js';

const RATE = 44100;
const STEP = 0.01;

onmessage = async ({ data: { wasm, image, lengthMs } }) => {
  try {
    const engine = await loadEngine(wasm);
    const loaded = engine.load(image, { measure: false });
    if (!loaded.ok) throw new Error(loaded.error);
    // The pass's length comes rounded to the millisecond.
    const passFrames = (lengthMs * RATE) / 1000;
    let posted = 0;
    const post = (share) => {
      posted = share;
      postMessage({ type: 'progress', share });
    };
    const wave = engine.renderWav(0, (frames) => {
      const share = Math.min(frames / passFrames, 1);
      if (share - posted >= STEP) post(share);
    });
    if (posted < 1) post(1);
    postMessage({ type: 'done', result: wave }, [wave.buffer]);
  } catch (error) {
    postMessage({ type: 'failed', error: String(error.message || error) });
  }
};
