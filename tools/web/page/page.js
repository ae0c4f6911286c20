// The web player: the embedded song ready to play, XM modules and song
// images dropped or picked, the pattern view following what is heard, and
// the keys and buttons of songtool play. The engine on this thread loads and
// converts songs and reads their patterns; the sound comes from the worklet
// (sound.js, worklet.js), which reports each block's position and levels;
// the WAV download is rendered in a worker (wav_worker.js), and the .exe
// download, the Windows player of the song, made in one (exe_worker.js).
import { loadEngine } from './engine.js';
import { PlayerSound } from './sound.js';
import { PatternView } from './pattern_view.js';

// The player's starting global volume is its loudest: + never goes past it.
const FULL_VOLUME = 92;
const VOLUME_STEP = 4;
const RECORD_HEADER = 7;

// How long a request waits to be heard before the page goes by what it hears.
const REQUEST_PATIENCE_MS = 1000;

// The Windows player without a song, which the .exe download fills with the
// page's song; make web puts it beside the page where it could be built.
const STUB_FILE = 'marigaunt-windows.stub';
const STUB_URL = new URL(`./${STUB_FILE}`, import.meta.url);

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

// What `script` posts back for `message`, run in a worker of its own while
// this thread goes on playing and drawing; onProgress hears the shares of
// the work it posts on the way.
function inWorker(script, message, onProgress = () => {}) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL(script, import.meta.url), { type: 'module' });
    worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        onProgress(data.share);
        return;
      }
      worker.terminate();
      if (data.type === 'done') resolve(data.result);
      else reject(new Error(data.error));
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(event.message || `${script} could not start`));
    };
    worker.postMessage(message);
  });
}

// Why the page offers no .exe ('' when it does): the site has no stub.
async function noExeReason() {
  const reason = `No .exe: this site has no Windows player (${STUB_FILE}) to make one from`;
  try {
    return (await fetch(STUB_URL, { method: 'HEAD' })).ok ? '' : reason;
  } catch {
    return reason;
  }
}

async function fetchStub() {
  const response = await fetch(STUB_URL);
  if (!response.ok) throw new Error(`${STUB_FILE}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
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
    this.making = false;
    this.noExe = null; // why there is no .exe: '' when there is, null until known
    this.stub = null;
  }

  // A song the engine loaded (the embedded one, or a file's): its image,
  // what is known of it, and where it came from: `source` is the file's
  // bytes with the settings it was converted with, or the embedded song, as
  // engine.makePlayer takes them.
  async setSong(result, fileName, source) {
    const wasPlaying = this.playing;
    this.song = { image: result.image, info: result.info, fileName, source };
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
    $('download-exe').disabled = this.making || this.noExe !== '';
    if (wasPlaying) await this.togglePlay();
  }

  async openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const source = { bytes, codec: $('codec').value, name: file.name };
    const result = this.engine.load(bytes, source);
    if (!result.ok) {
      // The engine keeps the song it had, whose patterns the view goes on reading.
      this.showError(result.error);
      return;
    }
    this.showError('');
    await this.setSong(result, file.name, source);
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
      const wave = await inWorker('./wav_worker.js', { wasm: this.wasm, image, lengthMs: info.lengthMs }, (share) =>
        (progress.value = share));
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

  // Once the page knows whether the site has a stub: without one, the .exe
  // button stays off and says why.
  offerExe(reason) {
    this.noExe = reason;
    $('download-exe').title = reason;
    $('download-exe').disabled = reason !== '';
  }

  // The song's Windows player, made as songtool exe makes it, from the stub
  // fetched on first use.
  async downloadExe() {
    const { source, fileName } = this.song;
    const button = $('download-exe');
    this.making = true;
    button.disabled = true;
    button.textContent = 'Making .exe…';
    try {
      this.stub ??= await fetchStub();
      const program = await inWorker('./exe_worker.js', { wasm: this.wasm, stub: this.stub, song: source });
      download(program, `${baseName(fileName)}.exe`, 'application/vnd.microsoft.portable-executable');
    } catch (error) {
      this.showError(String(error.message || error));
    } finally {
      this.making = false;
      button.disabled = false;
      button.textContent = 'Download .exe';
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
    $('download-exe').onclick = () => this.downloadExe();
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
    const noExe = noExeReason();
    const wasm = await compiledEngine();
    const page = new Page(wasm, await loadEngine(wasm));
    window.exemusic = { page, wasm };
    page.listen();
    const embedded = await page.engine.loadEmbedded();
    if (!embedded.ok) throw new Error(embedded.error);
    await page.setSong(embedded, 'song.img', { embedded: true });
    page.offerExe(await noExe);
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
