// The engine of the web page: exemusic.wasm, the player library and the XM
// converter, wrapped for JavaScript. An ES module that runs in node, in the
// page and in its AudioWorkletGlobalScope alike, so it uses nothing but
// WebAssembly: no fetch, no TextDecoder.

// A module's codec option, by the names songtool convert takes.
const codecRows = { alaw: 0, mulaw: 1, msadpcm: 2, ima: 3, gsm: 4 };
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

// The system calls the module imports. It touches no file and reads no clock;
// what a failed C++ check prints before it ends the module is kept for the
// error it throws.
function systemImports(module, memory) {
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
    imports[from][name] = (from === 'wasi_snapshot_preview1' && wasi[name]) || (() => 52);
  }
  if (imports.env?.emscripten_notify_memory_growth) imports.env.emscripten_notify_memory_growth = () => {};
  return imports;
}

export async function loadEngine(wasm) {
  const module = wasm instanceof WebAssembly.Module ? wasm : await WebAssembly.compile(wasm);
  let exports = null;
  const instance = await WebAssembly.instantiate(module, systemImports(module, () => exports.memory));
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
  // Copies the bytes into the module for the length of one call.
  const withCopy = (bytes, call) => {
    const pointer = exports.malloc(Math.max(bytes.length, 1));
    try {
      bytesAt(pointer, bytes.length).set(bytes);
      return call(pointer);
    } finally {
      exports.free(pointer);
    }
  };
  const loaded = (resultPointer) => {
    const result = JSON.parse(textAt(resultPointer));
    if (!result.ok) return result;
    result.image = bytesAt(exports.web_image(), exports.web_image_size()).slice();
    return result;
  };

  // One Int16Array per block of the ring, made again only when the memory
  // has grown: the worklet's render path allocates nothing.
  let blockViews = new Map();
  let blockViewsBuffer = null;

  return {
    // A song image, or an XM module converted with `codec`. `measure: false`
    // leaves out one pass's survey (info.lengthMs and info.cameRound null)
    // for an image that is only to be played: the worklet's load is quick.
    load(bytes, { codec = 'alaw', name = 'the file', measure = true } = {}) {
      if (!(codec in codecRows))
        return { ok: false, error: `unknown codec '${codec}' (alaw, mulaw, msadpcm, ima, gsm)` };
      return withCopy(utf8Encode(name + '\0'), (namePointer) =>
        withCopy(bytes, (pointer) =>
          loaded(exports.web_load(pointer, bytes.length, codecRows[codec], namePointer, measure)),
        ),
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
      if (blockViewsBuffer !== exports.memory.buffer) {
        blockViews = new Map();
        blockViewsBuffer = exports.memory.buffer;
      }
      let view = blockViews.get(pointer);
      if (!view) {
        view = new Int16Array(exports.memory.buffer, pointer, 2 * exports.web_block_frames());
        blockViews.set(pointer, view);
      }
      return view;
    },
    position() {
      const pointer = exports.web_position();
      if (!pointer) return { order: 0, row: 0, timeMs: 0 };
      const view = new DataView(exports.memory.buffer, pointer, 6);
      return { order: view.getUint8(0), row: view.getUint8(1), timeMs: view.getInt32(2, true) };
    },
    levels() {
      const pointer = exports.web_levels();
      if (!pointer) return { channels: new Uint8Array(meteredChannels), globalVolume: 0, speed: 0, bpm: 0 };
      const record = bytesAt(pointer, meteredChannels + 3);
      return {
        channels: record.slice(0, meteredChannels),
        globalVolume: record[meteredChannels],
        speed: record[meteredChannels + 1],
        bpm: record[meteredChannels + 2],
      };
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
    renderWav(seconds = 0) {
      const pointer = exports.web_render_wave(seconds);
      if (!pointer) throw new Error('not enough memory to render the song');
      return bytesAt(pointer, exports.web_wave_size()).slice();
    },
  };
}
