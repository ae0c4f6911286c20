#!/usr/bin/env node
// The web page's engine against the native player: how many times faster than
// real time each renders the embedded song, exemusic.wasm under node (the
// page's worklet runs the same code in the browser's WebAssembly engine)
// beside `songtool render` of a native build; best of RUNS runs each.
//
//   bench/web-render.mjs [RUNS] [SECONDS]    (default 5 runs of 60 s)
//
// WEB_DIR is what make web writes (default build-web); BUILD_DIR the native
// build with bin/songtool (default build). Where the processors run at
// different speeds (a virtual machine's may), pin both to one, as in
// `taskset -c 1 bench/web-render.mjs`: node stays on the processor it starts
// on, while the best of the short songtool runs finds the faster one.
import { execFileSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';

const runs = Number(process.argv[2] || 5);
const seconds = Number(process.argv[3] || 60);
const webDir = resolve(process.env.WEB_DIR || 'build-web');
const songtool = join(resolve(process.env.BUILD_DIR || 'build'), 'bin', 'songtool');
const rate = 44100;

const { loadEngine } = await import(join(webDir, 'engine.js'));
const wasmPath = join(webDir, 'exemusic.wasm');
const engine = await loadEngine(readFileSync(wasmPath));
engine.loadEmbedded();

function best(measure) {
  let fastest = Infinity;
  for (let run = 0; run < runs; ++run) fastest = Math.min(fastest, measure());
  return fastest;
}

// The song's start (its samples decoded) and its blocks, as the worklet asks for them.
const web = best(() => {
  const start = performance.now();
  engine.start(rate);
  for (let frames = 0; frames < seconds * rate; frames += engine.blockFrames) engine.renderBlock();
  engine.stop();
  return (performance.now() - start) / 1000;
});
// The same through songtool: its start, load and render, written nowhere.
const native = best(() => {
  const start = performance.now();
  execFileSync(songtool, ['render', '--embedded', '--seconds', String(seconds), '-o', '-'], {
    stdio: ['ignore', 'ignore', 'ignore'],
  });
  return (performance.now() - start) / 1000;
});

console.log(`exemusic.wasm: ${statSync(wasmPath).size} bytes`);
console.log(`${seconds} s of the embedded song, best of ${runs}:`);
console.log(`  web engine under node ${process.version}: ${web.toFixed(3)} s, ${(seconds / web).toFixed(0)}x real time`);
console.log(`  native songtool render: ${native.toFixed(3)} s, ${(seconds / native).toFixed(0)}x real time`);
console.log(`  the web engine takes ${(web / native).toFixed(2)} times the native time`);
