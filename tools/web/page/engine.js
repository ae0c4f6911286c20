// The engine of the web page: exemusic.wasm, the player library and the XM
// converter, wrapped for JavaScript. An ES module that runs in node, in the
// page and in its AudioWorkletGlobalScope alike, so it uses nothing but
// WebAssembly: no fetch, no TextDecoder.
//
//   const engine = await loadEngine(wasm);   // a WebAssembly.Module or its bytes
//   const { ok, image, report, info, error } = engine.load(bytes, { codec: 'ima', name: 'song.xm' });
//   engine.patternRows(order);               // ['  0 | C-4 01 40 ... | ...', ...]
//   engine.start(44100);
//   for (;;) { const frames = engine.renderBlock();   // Int16Array, blockFrames stereo frames
//              engine.position(); engine.levels(); } // of that block
//   engine.requestOrder(n); engine.requestGlobalVolume(v);   // taken at the next tick
//   engine.stop();
//   engine.renderWav(0, (frames) => {});     // one pass as a WAV file's bytes, the
//                                            // frames rendered so far told after each block
//   const { ok, program, error } = engine.makePlayer(stub, { bytes, codec: 'ima', name: 'song.xm' });
//                                            // songtool exe's Windows player of the song

const defaultRate = 44100;
const meteredChannels = 32;

function utf8Decode(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; ) {
    const lead = bytes[i++];
    let point = lead;
    let following = 0;
    if (lead >= 0xf0) [point, following] = [lead & 0x07, 3];
    else if (lead >= 0xe0) [point, following] = [lead & 0x0f, 2];
    else if (lead >= 0xc0) [point, following] = [lead & 0x1f, 1];
    for (; following > 0 && i < bytes.length; --following) point = (point << 6) | (bytes[i++] & 0x3f);
    text += String.fromCodePoint(point);
  }
  return text;
}

function utf8Encode(text) {
  const bytes = [];
  for (const character of text) {
    const point = character.codePointAt(0);
    if (point < 0x80) bytes.push(point);
    else if (point < 0x800) bytes.push(0xc0 | (point >> 6), 0x80 | (point & 0x3f));
    else if (point < 0x10000) bytes.push(0xe0 | (point >> 12), 0x80 | ((point >> 6) & 0x3f), 0x80 | (point & 0x3f));
    else
      bytes.push(0xf0 | (point >> 18), 0x80 | ((point >> 12) & 0x3f), 0x80 | ((point >> 6) & 0x3f),
        0x80 | (point & 0x3f));
  }
  return new Uint8Array(bytes);
}

// What the module imports: the system calls, and `calls`, the engine's own
// calls out to JavaScript. It touches no file and reads no clock; what a
// failed C++ check prints before it ends the module is kept for the error it
// throws.
function moduleImports(module, memory, calls) {
  let printed = '';
  const wasi = {
    fd_write(fd, vectors, count, written) {
      const view = new DataView(memory().buffer);
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const start = view.getUint32(vectors + 8 * i, true);
        const length = view.getUint32(vectors + 8 * i + 4, true);
        printed += utf8Decode(new Uint8Array(memory().buffer, start, length));
        total += length;
      }
      view.setUint32(written, total, true);
      return 0;
    },
    proc_exit(status) {
      throw new Error(`exemusic.wasm ended (status ${status})${printed ? ': ' + printed.trim() : ''}`);
    },
  };
  const imports = {};
  for (const { module: from, name } of WebAssembly.Module.imports(module)) {
    imports[from] ??= {};
    // Any other call is one the engine does not need: "not supported".
    imports[from][name] =
      (from === 'wasi_snapshot_preview1' && wasi[name]) || (from === 'env' && calls[name]) || (() => 52);
  }
  return imports;
}

export async function loadEngine(wasm) {
  const module = wasm instanceof WebAssembly.Module ? wasm : await WebAssembly.compile(wasm);
  let exports = null;
  let waveProgress = null;
  const calls = {
    emscripten_notify_memory_growth: () => {},
    web_wave_progress: (frames) => waveProgress?.(frames),
  };
  const instance = await WebAssembly.instantiate(module, moduleImports(module, () => exports.memory, calls));
  exports = instance.exports;
  exports._initialize();
  exports.web_configure(defaultRate);

  const bytesAt = (pointer, length) => new Uint8Array(exports.memory.buffer, pointer, length);
  const textAt = (pointer) => {
    const memory = new Uint8Array(exports.memory.buffer);
    let end = pointer;
    while (memory[end] !== 0) ++end;
    return utf8Decode(memory.subarray(pointer, end));
  };
  // Copies each byte array into the module for the length of one call,
  // which is given their addresses.
  const withCopies = (arrays, call) => {
    const pointers = [];
    try {
      for (const bytes of arrays) {
        pointers.push(exports.malloc(Math.max(bytes.length, 1)));
        bytesAt(pointers.at(-1), bytes.length).set(bytes);
      }
      return call(...pointers);
    } finally {
      for (const pointer of pointers) exports.free(pointer);
    }
  };
  const cString = (text) => utf8Encode(text + '\0');
  // convert's options, one word a line.
  const optionLines = (codec, samples) =>
    cString(['--codec', codec, ...samples.flatMap((setting) => ['--sample', setting])].join('\n'));
  const loaded = (resultPointer) => {
    const result = JSON.parse(textAt(resultPointer));
    if (!result.ok) return result;
    result.image = bytesAt(exports.web_image(), exports.web_image_size()).slice();
    return result;
  };

  // One Int16Array per block of the ring and one view of the whole memory,
  // made again only when the memory has grown, and one position and one
  // levels object refreshed for each block: the worklet's render path
  // allocates nothing.
  let blockViews = new Map();
  let viewsBuffer = null;
  let memoryBytes = null;
  const refreshViews = () => {
    if (viewsBuffer === exports.memory.buffer) return;
    viewsBuffer = exports.memory.buffer;
    blockViews = new Map();
    memoryBytes = new Uint8Array(viewsBuffer);
  };
  const position = { order: 0, row: 0, timeMs: 0 };
  const levels = { channels: new Uint8Array(meteredChannels), globalVolume: 0, speed: 0, bpm: 0 };

  return {
    // A song image, or an XM module converted as songtool convert converts
    // it with --codec `codec` and a --sample for each of `samples` (such as
    // '2=gsm' or '1.0=mulaw,gain=8'). `measure: false` leaves out one pass's
    // survey (info.lengthMs and info.cameRound null) for an image that is
    // only to be played: the worklet's load is quick. A good file ends what
    // was playing; a refused one leaves it playing.
    load(bytes, { codec = 'alaw', samples = [], name = 'the file', measure = true } = {}) {
      return withCopies([bytes, optionLines(codec, samples), cString(name)], (pointer, optionsPointer, namePointer) =>
        loaded(exports.web_load(pointer, bytes.length, optionsPointer, namePointer, measure)),
      );
    },
    loadEmbedded({ measure = true } = {}) {
      return loaded(exports.web_load_embedded(measure));
    },
    patternRows(order) {
      const text = textAt(exports.web_pattern_rows(order));
      return text ? text.slice(0, -1).split('\n') : [];
    },
    start(rate = defaultRate) {
      return exports.web_start(rate) !== 0;
    },
    get blockFrames() {
      return exports.web_block_frames();
    },
    renderBlock() {
      const pointer = exports.web_render_block();
      if (!pointer) return null;
      refreshViews();
      let view = blockViews.get(pointer);
      if (!view) {
        view = new Int16Array(viewsBuffer, pointer, 2 * exports.web_block_frames());
        blockViews.set(pointer, view);
      }
      return view;
    },
    // The block just rendered: the same object each time, refreshed.
    position() {
      const pointer = exports.web_position();
      refreshViews();
      const record = memoryBytes;
      position.order = pointer ? record[pointer] : 0;
      position.row = pointer ? record[pointer + 1] : 0;
      position.timeMs = pointer
        ? record[pointer + 2] | (record[pointer + 3] << 8) | (record[pointer + 4] << 16) | (record[pointer + 5] << 24)
        : 0;
      return position;
    },
    // The block just rendered: the same object each time, refreshed.
    levels() {
      const pointer = exports.web_levels();
      refreshViews();
      const record = memoryBytes;
      for (let c = 0; c < meteredChannels; c++) levels.channels[c] = pointer ? record[pointer + c] : 0;
      levels.globalVolume = pointer ? record[pointer + meteredChannels] : 0;
      levels.speed = pointer ? record[pointer + meteredChannels + 1] : 0;
      levels.bpm = pointer ? record[pointer + meteredChannels + 2] : 0;
      return levels;
    },
    requestOrder(order) {
      exports.web_request_order(order);
    },
    requestGlobalVolume(volume) {
      exports.web_request_global_volume(volume);
    },
    stop() {
      exports.web_stop();
    },
    // One pass when `seconds` is 0, else that long; onProgress hears the
    // frames rendered so far after each block, from within the call.
    renderWav(seconds = 0, onProgress = null) {
      waveProgress = onProgress;
      try {
        const pointer = exports.web_render_wave(seconds);
        if (!pointer) throw new Error('not enough memory to render the song');
        return bytesAt(pointer, exports.web_wave_size()).slice();
      } finally {
        waveProgress = null;
      }
    },
    // The Windows player of a song, byte for byte as songtool exe writes it
    // with --stub: `stub` is the bytes of marigaunt-windows.stub, named
    // `stubName` in messages; the song is a file's `bytes` converted as load
    // converts them, or with `embedded` the embedded song with its own
    // banner. `banner`, a text, is the banner the player prints; without it
    // one is made from the song. It ends any playback. Returns { ok: true,
    // program } or { ok: false, error } with songtool exe's line.
    makePlayer(
      stub,
      { bytes = null, embedded = false, codec = 'alaw', samples = [], name = 'the file', banner = null,
        stubName = 'marigaunt-windows.stub' } = {},
    ) {
      const song = embedded ? new Uint8Array(0) : bytes;
      const bannerBytes = banner === null ? new Uint8Array(0) : utf8Encode(banner);
      const resultPointer = withCopies(
        [stub, cString(stubName), song, optionLines(codec, samples), cString(name), bannerBytes],
        (stubPointer, stubNamePointer, songPointer, optionsPointer, namePointer, bannerPointer) =>
          exports.web_make_player(stubPointer, stub.length, stubNamePointer, embedded ? 0 : songPointer, song.length,
            optionsPointer, namePointer, banner === null ? 0 : bannerPointer, bannerBytes.length),
      );
      const result = JSON.parse(textAt(resultPointer));
      if (result.ok) result.program = bytesAt(exports.web_program(), exports.web_program_size()).slice();
      return result;
    },
  };
}
