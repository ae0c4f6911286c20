// The page's sound: the player's own block renderer running in the audio
// thread. Each rendered block is handed out in pieces of the render quantum;
// when a block starts to sound, the frame of the context at which it starts
// is posted with the block's position and levels, so that the page can show
// the block being heard rather than the one being rendered.
//
// The samples go out as int16 / 32768, which a float holds exactly: the
// page (and an OfflineAudioContext) gets the very frames the native player
// sends to its sound device.
import { loadEngine } from './engine.js';

// The record posted per block: [frame, order, row, timeMs, globalVolume,
// speed, bpm, level of channel 0, level of channel 1, ...].
const RECORD_HEADER = 7;
const MAX_CHANNELS = 64;

class PlayerProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.engine = null;
    this.pending = [];
    this.loaded = false;
    this.started = false;
    this.playing = false;
    this.left = null;
    this.right = null;
    this.cursor = 0;
    this.blockFrames = 0;
    this.record = new Float64Array(RECORD_HEADER + MAX_CHANNELS);
    this.port.onmessage = (event) => this.receive(event.data);
    loadEngine(options.processorOptions.wasm).then(
      (engine) => {
        this.engine = engine;
        this.blockFrames = engine.blockFrames;
        this.left = new Float32Array(this.blockFrames);
        this.right = new Float32Array(this.blockFrames);
        this.cursor = this.blockFrames;
        for (const message of this.pending.splice(0)) this.receive(message);
      },
      (error) => this.port.postMessage({ type: 'failed', error: String(error) }),
    );
  }

  // Messages that come before the engine is ready wait for it, in order.
  receive(message) {
    if (!this.engine) {
      this.pending.push(message);
      return;
    }
    const engine = this.engine;
    switch (message.type) {
      case 'song': {
        // Only played here: no pass is surveyed for its length.
        const result = engine.load(message.image, { measure: false });
        this.loaded = result.ok;
        if (result.ok) this.restart();
        // An offline render asks for the song playing from its first quantum.
        this.playing = this.loaded && message.play === true;
        this.port.postMessage({ type: 'loaded', ok: result.ok, error: result.error });
        break;
      }
      case 'play':
        this.playing = this.loaded;
        break;
      case 'pause':
        this.playing = false;
        break;
      case 'stop':
        this.playing = false;
        if (this.loaded) this.restart();
        this.port.postMessage({ type: 'stopped' });
        break;
      case 'order':
        if (this.loaded) engine.requestOrder(message.order);
        break;
      case 'volume':
        if (this.loaded) engine.requestGlobalVolume(message.volume);
        break;
    }
  }

  // The song from its start, nothing of an old block left to sound.
  restart() {
    if (this.started) this.engine.stop();
    this.engine.start(sampleRate);
    this.started = true;
    this.cursor = this.blockFrames;
  }

  // The next block into the two channels' buffers, and its record posted
  // with the context's frame at which it starts to sound.
  renderNext(startFrame) {
    const engine = this.engine;
    const frames = engine.renderBlock();
    const left = this.left;
    const right = this.right;
    for (let i = 0; i < this.blockFrames; i++) {
      left[i] = frames[2 * i] / 32768;
      right[i] = frames[2 * i + 1] / 32768;
    }
    this.cursor = 0;

    const position = engine.position();
    const levels = engine.levels();
    const record = this.record;
    record[0] = startFrame;
    record[1] = position.order;
    record[2] = position.row;
    record[3] = position.timeMs;
    record[4] = levels.globalVolume;
    record[5] = levels.speed;
    record[6] = levels.bpm;
    const channels = Math.min(levels.channels.length, MAX_CHANNELS);
    for (let c = 0; c < channels; c++) record[RECORD_HEADER + c] = levels.channels[c];
    // The port copies the record into its message; nothing else in the
    // render path makes an object.
    this.port.postMessage(record);
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const left = output[0];
    const right = output.length > 1 ? output[1] : output[0];
    const frames = left.length;
    if (!this.playing) {
      left.fill(0);
      right.fill(0);
      return true;
    }
    let written = 0;
    while (written < frames) {
      if (this.cursor === this.blockFrames) this.renderNext(currentFrame + written);
      const count = Math.min(frames - written, this.blockFrames - this.cursor);
      for (let i = 0; i < count; i++) {
        left[written + i] = this.left[this.cursor + i];
        right[written + i] = this.right[this.cursor + i];
      }
      written += count;
      this.cursor += count;
    }
    return true;
  }
}

registerProcessor('exemusic-player', PlayerProcessor);
