// The page's .exe download, made away from the page's thread: the Windows
// player's stub filled with the song as songtool exe fills it
// (engine.makePlayer), the song as the page has it: a file's bytes with the
// settings it was converted with, or the embedded song.
import { loadEngine } from './engine.js';

onmessage = async ({ data: { wasm, stub, song } }) => {
  try {
    const engine = await loadEngine(wasm);
    const made = engine.makePlayer(stub, song);
    if (!made.ok) throw new Error(made.error);
    postMessage({ type: 'done', result: made.program }, [made.program.buffer]);
  } catch (error) {
    postMessage({ type: 'failed', error: String(error.message || error) });
  }
};
