// The page's side of the audio worklet (worklet.js): the player node in a
// real-time AudioContext, with the records of the blocks it renders, and the
// same node in an OfflineAudioContext for a render at full speed.

const SAMPLE_RATE = 44100;

async function playerNode(context, wasm) {
  await context.audioWorklet.addModule(new URL('./worklet.js', import.meta.url));
  return new AudioWorkletNode(context, 'exemusic-player', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: { wasm },
  });
}

// Answers to 'song' and 'stop' come back in the order they were asked. An
// engine that could not start in the worklet fails every question.
class NodeLink {
  constructor(node, onRecord) {
    this.node = node;
    this.waiting = [];
    this.failure = null;
    node.port.onmessage = (event) => {
      const message = event.data;
      if (message instanceof Float64Array) onRecord(message);
      else if (message.type === 'failed') {
        this.failure = new Error(`the audio worklet could not start: ${message.error}`);
        for (const { reject } of this.waiting.splice(0)) reject(this.failure);
      } else this.waiting.shift()?.resolve(message);
    };
  }

  send(message) {
    this.node.port.postMessage(message);
  }

  ask(message) {
    if (this.failure) return Promise.reject(this.failure);
    return new Promise((resolve, reject) => {
      this.waiting.push({ resolve, reject });
      this.send(message);
    });
  }
}

export class PlayerSound {
  // Opened on the first press of play: browsers start sound only after a
  // gesture of the user.
  static async open(wasm) {
    const context = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
    const node = await playerNode(context, wasm);
    node.connect(context.destination);
    return new PlayerSound(context, node);
  }

  constructor(context, node) {
    this.context = context;
    this.records = [];
    this.link = new NodeLink(node, (record) => this.records.push(record));
  }

  async setSong(image) {
    const answer = await this.link.ask({ type: 'song', image });
    this.records = [];
    return answer;
  }

  play() {
    this.context.resume();
    this.link.send({ type: 'play' });
  }

  pause() {
    this.link.send({ type: 'pause' });
  }

  async stop() {
    await this.link.ask({ type: 'stop' });
    this.records = [];
  }

  requestOrder(order) {
    this.link.send({ type: 'order', order });
  }

  requestGlobalVolume(volume) {
    this.link.send({ type: 'volume', volume });
  }

  // The context's frame that the listener hears now: the output timestamp
  // moved on to this moment, or where there is none, the current time less
  // the output's latency.
  heardFrame() {
    const context = this.context;
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0)
      return (stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000) * context.sampleRate;
    return (context.currentTime - (context.outputLatency || 0)) * context.sampleRate;
  }

  // The record of the block being heard (see worklet.js), or null before the
  // first one sounds. Records of blocks already heard are dropped.
  heard() {
    const frame = this.heardFrame();
    const records = this.records;
    let passed = 0;
    while (passed + 1 < records.length && records[passed + 1][0] <= frame) passed++;
    if (passed > 0) records.splice(0, passed);
    return records.length > 0 && records[0][0] <= frame ? records[0] : null;
  }
}

// The first `frames` frames of the image as the worklet plays them, through
// an OfflineAudioContext at 44100 Hz: interleaved 16-bit stereo, and whether
// every float the worklet gave was exactly a 16-bit sample over 32768.
export async function renderThroughWorklet(wasm, image, frames) {
  const context = new OfflineAudioContext({ numberOfChannels: 2, length: frames, sampleRate: SAMPLE_RATE });
  const node = await playerNode(context, wasm);
  node.connect(context.destination);
  const link = new NodeLink(node, () => {});
  const answer = await link.ask({ type: 'song', image, play: true });
  if (!answer.ok) throw new Error(answer.error);
  const buffer = await context.startRendering();
  const samples = new Int16Array(frames * 2);
  let exact = true;
  for (let channel = 0; channel < 2; channel++) {
    const data = buffer.getChannelData(channel);
    for (let i = 0; i < frames; i++) {
      const value = data[i] * 32768;
      if (!Number.isInteger(value) || value < -32768 || value > 32767) exact = false;
      samples[2 * i + channel] = value;
    }
  }
  return { samples, exact };
}
