// The page's WAV download, rendered away from the page's thread: one pass of
// the song image posted to the worker, as songtool render renders it
// (engine.renderWav). That call returns only at the end, so the worker first
// times the song's first seconds, for the page to estimate its progress by.
import { loadEngine } from './engine.js';

const PACE_SECONDS = 2;
const RATE = 44100;

// Milliseconds the engine takes to render a second of the song, judged by
// its first PACE_SECONDS.
function pace(engine) {
  const started = performance.now();
  if (!engine.start(RATE)) throw new Error('not enough memory to render the song');
  const blocks = Math.ceil((PACE_SECONDS * RATE) / engine.blockFrames);
  for (let block = 0; block < blocks; block++) engine.renderBlock();
  engine.stop();
  return (performance.now() - started) / ((blocks * engine.blockFrames) / RATE);
}

onmessage = async ({ data: { wasm, image } }) => {
  try {
    const engine = await loadEngine(wasm);
    const loaded = engine.load(image, { measure: false });
    if (!loaded.ok) throw new Error(loaded.error);
    postMessage({ type: 'pace', msPerSongSecond: pace(engine) });
    const wave = engine.renderWav(0);
    postMessage({ type: 'done', wave }, [wave.buffer]);
  } catch (error) {
    postMessage({ type: 'failed', error: String(error.message || error) });
  }
};
