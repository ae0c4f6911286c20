// The web player: the embedded song ready to play, XM modules and song
// images dropped or picked, the pattern view following what is heard, and
// the keys and buttons of songtool play. The engine on this thread loads and
// converts songs and reads their patterns; the sound comes from the worklet
// (sound.js, worklet.js), which reports each block's position and levels;
// the WAV download is rendered in a worker (wav_worker.js).
import { loadEngine } from './engine.js';
import { PlayerSound } from './sound.js';
import { PatternView } from './pattern_view.js';

// The player's starting global volume is its loudest: + never goes past it.
const FULL_VOLUME = 92;
const VOLUME_STEP = 4;
const RECORD_HEADER = 7;

// How long a request waits to be heard before the page goes by what it hears.
const REQUEST_PATIENCE_MS = 1000;

const $ = (id) => document.getElementById(id);

// An order or volume asked for, which the player takes at its next tick and
// the listener hears a little later: until then, further presses of the key
// count from it rather than from what is heard.
class Request {
  constructor() {
    this.value = null;
    this.until = 0;
  }

  ask(value) {
    this.value = value;
    this.until = performance.now() + REQUEST_PATIENCE_MS;
  }

  // The value asked for while it is on its way, else the one heard.
  or(heard) {
    if (this.value !== null && (heard === this.value || performance.now() > this.until)) this.value = null;
    return this.value ?? heard;
  }
}

// "m:ss.s", as songtool shows times.
export function timeText(milliseconds) {
  const tenths = Math.round(Math.max(milliseconds, 0) / 100);
  return `${Math.floor(tenths / 600)}:${String(Math.floor((tenths % 600) / 10)).padStart(2, '0')}.${tenths % 10}`;
}

function download(bytes, name, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function baseName(fileName) {
  return fileName.replace(/\.[^.]*$/, '') || 'song';
}

// What the eye needs of a conversion report right after a drop: its
// warnings, one pass's length and the image's size (the report's last line).
function reportSummary(report) {
  const lines = report.trimEnd().split('\n');
  const warnings = lines.filter((line) => line.includes(': warning: ')).length;
  return [
    warnings === 1 ? '1 warning' : warnings > 1 ? `${warnings} warnings` : '',
    lines.find((line) => line.startsWith('one pass: ')),
    lines.at(-1),
  ]
    .filter(Boolean)
    .join(' · ');
}

// One pass of the image as a WAV file's bytes, rendered as songtool render
// renders it by the engine in a worker, while this thread goes on playing
// and drawing; onProgress hears the share of the pass rendered, whose length
// is lengthMs.
function renderWavInWorker(wasm, image, lengthMs, onProgress) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./wav_worker.js', import.meta.url), { type: 'module' });
    worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        onProgress(data.share);
        return;
      }
      worker.terminate();
      if (data.type === 'done') resolve(data.wave);
      else reject(new Error(data.error));
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(event.message || 'the WAV render could not start'));
    };
    worker.postMessage({ wasm, image, lengthMs });
  });
}

class Page {
  constructor(wasm, engine) {
    this.wasm = wasm;
    this.engine = engine;
    this.sound = null;
    this.song = null;
    this.playing = false;
    this.volume = FULL_VOLUME;
    this.view = new PatternView($('pattern'), (order) => this.engine.patternRows(order));
    this.shown = { order: 0, row: 0 };
    this.orderRequest = new Request();
    this.volumeRequest = new Request();
    this.sliderHeld = false;
    this.rendering = false;
  }

  // A song the engine loaded (the embedded one, or a file's): its image,
  // what is known of it, and where it came from.
  async setSong(result, fileName) {
    const wasPlaying = this.playing;
    this.song = { image: result.image, info: result.info, fileName };
    this.playing = false;
    if (this.sound) await this.sound.setSong(result.image);
    const info = result.info;
    $('song-name').textContent = info.name || baseName(fileName);
    $('song-facts').textContent = `${fileName} · ${info.channels} channels · ${info.orders} orders · ${info.codecs}`;
    $('length').textContent = timeText(info.lengthMs);
    $('orders').textContent = info.orders;
    $('note').textContent = info.note || '';
    $('note').hidden = !info.note;
    $('report').hidden = !result.report;
    $('report').open = false;
    $('report-summary').textContent = result.report ? reportSummary(result.report) : '';
    $('report').querySelector('pre').textContent = result.report || '';
    this.view.setSong(info.channels);
    this.showStopped();
    for (const id of ['previous', 'play', 'stop', 'next', 'volume', 'download-image']) $(id).disabled = false;
    $('download-wav').disabled = this.rendering;
    if (wasPlaying) await this.togglePlay();
  }

  async openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const result = this.engine.load(bytes, { codec: $('codec').value, name: file.name });
    if (!result.ok) {
      // The engine keeps the song it had, whose patterns the view goes on reading.
      this.showError(result.error);
      return;
    }
    this.showError('');
    await this.setSong(result, file.name);
  }

  showError(text) {
    $('error').textContent = text;
    $('error').hidden = !text;
  }

  setState(state) {
    document.body.dataset.state = state;
    $('state').textContent = state;
    $('play').textContent = state === 'playing' ? 'Pause' : 'Play';
  }

  showStopped() {
    this.showPosition(0, 0, 0);
    $('speed').textContent = '–';
    $('bpm').textContent = '–';
    this.view.showLevels([]);
    this.orderRequest = new Request();
    this.volumeRequest = new Request();
    this.showVolume(FULL_VOLUME);
    this.setState('stopped');
  }

  showPosition(order, row, timeMs) {
    $('time').textContent = timeText(timeMs);
    if (order === this.shown.order && row === this.shown.row && this.view.order >= 0) return;
    this.shown = { order, row };
    $('order').textContent = order;
    $('row').textContent = row;
    $('rows').textContent = this.view.rowCount(order);
    this.view.show(order, row);
  }

  // The block being heard, shown once per frame of the display.
  follow() {
    const record = this.playing && this.sound ? this.sound.heard() : null;
    if (record) {
      this.showPosition(record[1], record[2], record[3]);
      this.showVolume(this.volumeRequest.or(record[4]));
      $('speed').textContent = record[5];
      $('bpm').textContent = record[6];
      this.view.showLevels(record.subarray(RECORD_HEADER, RECORD_HEADER + this.song.info.channels));
    }
    requestAnimationFrame(() => this.follow());
  }

  async togglePlay() {
    if (!this.song) return;
    if (!this.sound) {
      try {
        this.sound = await PlayerSound.open(this.wasm);
        await this.sound.setSong(this.song.image);
        if (this.volume !== FULL_VOLUME) this.sound.requestGlobalVolume(this.volume);
      } catch (error) {
        this.sound = null;
        this.showError(String(error.message || error));
        return;
      }
    }
    this.playing = !this.playing;
    if (this.playing) this.sound.play();
    else this.sound.pause();
    this.setState(this.playing ? 'playing' : 'paused');
  }

  async stop() {
    this.playing = false;
    if (this.sound) await this.sound.stop();
    this.showStopped();
  }

  // Previous and next order, taken by the player at its next tick.
  goToOrder(step) {
    if (!this.sound || !this.song) return;
    const order = Math.min(Math.max(this.orderRequest.or(this.shown.order) + step, 0), this.song.info.orders - 1);
    this.orderRequest.ask(order);
    this.sound.requestOrder(order);
  }

  showVolume(volume) {
    this.volume = volume;
    // The slider is left alone while it is being dragged.
    if (!this.sliderHeld) $('volume').value = volume;
    $('volume-value').textContent = volume;
  }

  setVolume(volume) {
    const clamped = Math.min(Math.max(volume, 0), FULL_VOLUME);
    this.volumeRequest.ask(clamped);
    this.showVolume(clamped);
    if (this.sound) this.sound.requestGlobalVolume(clamped);
  }

  async downloadWav() {
    const { image, info, fileName } = this.song;
    const progress = $('wav-progress');
    this.rendering = true;
    $('download-wav').disabled = true;
    $('download-wav').textContent = 'Rendering…';
    progress.value = 0;
    progress.hidden = false;
    try {
      const wave = await renderWavInWorker(this.wasm, image, info.lengthMs, (share) => (progress.value = share));
      download(wave, `${baseName(fileName)}.wav`, 'audio/wav');
    } catch (error) {
      this.showError(String(error.message || error));
    } finally {
      this.rendering = false;
      progress.hidden = true;
      $('download-wav').disabled = false;
      $('download-wav').textContent = 'Download WAV';
    }
  }

  downloadImage() {
    download(this.song.image, `${baseName(this.song.fileName)}.img`, 'application/octet-stream');
  }

  key(event) {
    if (event.target.tagName === 'SELECT' || event.ctrlKey || event.altKey || event.metaKey) return;
    // The arrows move a focused slider, as they do any slider.
    if (event.target.type === 'range' && event.key.startsWith('Arrow')) return;
    const actions = {
      ' ': () => this.togglePlay(),
      ArrowLeft: () => this.goToOrder(-1),
      ArrowRight: () => this.goToOrder(1),
      '+': () => this.setVolume(this.volume + VOLUME_STEP),
      '=': () => this.setVolume(this.volume + VOLUME_STEP),
      '-': () => this.setVolume(this.volume - VOLUME_STEP),
      Escape: () => this.stop(),
      '[': () => this.view.scrollChannels(-1),
      ']': () => this.view.scrollChannels(1),
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  }

  listen() {
    $('play').onclick = () => this.togglePlay();
    $('stop').onclick = () => this.stop();
    $('previous').onclick = () => this.goToOrder(-1);
    $('next').onclick = () => this.goToOrder(1);
    $('volume').oninput = () => this.setVolume(Number($('volume').value));
    $('volume').onpointerdown = () => (this.sliderHeld = true);
    for (const type of ['pointerup', 'pointercancel']) window.addEventListener(type, () => (this.sliderHeld = false));
    $('download-wav').onclick = () => this.downloadWav();
    $('download-image').onclick = () => this.downloadImage();
    $('file').onchange = () => {
      if ($('file').files.length > 0) this.openFile($('file').files[0]);
      $('file').value = '';
    };
    document.addEventListener('keydown', (event) => this.key(event));
    requestAnimationFrame(() => this.follow());
  }
}

async function compiledEngine() {
  const response = await fetch(new URL('./exemusic.wasm', import.meta.url));
  if (!response.ok) throw new Error(`exemusic.wasm: ${response.status} ${response.statusText}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

// Files dropped anywhere on the page go to the page that `ready` returns;
// until there is one they are refused rather than left to the browser,
// which would leave the page to show them.
function listenForDrops(ready) {
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = ready() ? 'copy' : 'none';
    document.body.classList.toggle('dragging', Boolean(ready()));
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer.files[0];
    if (file && ready()) ready().openFile(file);
  });
}

async function start() {
  let readyPage = null;
  listenForDrops(() => readyPage);
  try {
    const wasm = await compiledEngine();
    const page = new Page(wasm, await loadEngine(wasm));
    window.exemusic = { page, wasm };
    page.listen();
    const embedded = await page.engine.loadEmbedded();
    if (!embedded.ok) throw new Error(embedded.error);
    await page.setSong(embedded, 'song.img');
    readyPage = page;
    $('file').disabled = false;
    document.body.dataset.ready = 'yes';
  } catch (error) {
    $('song-name').textContent = 'The player could not start';
    $('error').textContent = String(error.message || error);
    $('error').hidden = false;
  }
}

start();
