// The page's side of the worker: starts it with the three modules, runs a
// program's command line over a tree of picked files, and ends the worker
// to cancel a run (a synchronous program cannot be told to stop).
'use strict';

const Programs = ['bundra', 'spillet', 'gob'];

class Cancelled extends Error {
  constructor() {
    super('cancelled');
    this.name = 'Cancelled';
  }
}

// A module's bytes: inlined in gob.html (gzipped, as base64), beside it in
// the folder build.
async function wasmOf(program) {
  const inlined = document.getElementById(`wasm-${program}`);
  if (!inlined) return (await fetch(`${program}.wasm`)).arrayBuffer();
  const text = atob(inlined.textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  const unpacked = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(unpacked).arrayBuffer();
}

function workerUrl() {
  const inlined = document.getElementById('worker-source');
  if (!inlined) return 'worker.js';
  return URL.createObjectURL(new Blob([inlined.textContent], { type: 'text/javascript' }));
}

class Engine {
  // onRun({ program, args, code, stdout, stderr }) hears of every finished run.
  constructor(onRun) {
    this.onRun = onRun;
    this.url = workerUrl();
    this.pending = new Map();
    this.nextId = 1;
    this.modules = Promise.all(Programs.map(wasmOf));
    this.ready = this.start();
  }

  async start() {
    const modules = await this.modules;
    this.worker = new Worker(this.url);
    this.worker.onmessage = ({ data }) => this.answer(data);
    const wasm = {};
    Programs.forEach((program, i) => (wasm[program] = modules[i].slice(0)));
    this.worker.postMessage({ wasm }, Object.values(wasm));
  }

  answer(data) {
    const waiting = this.pending.get(data.id);
    this.pending.delete(data.id);
    if (data.error) waiting.reject(new Error(data.error));
    else waiting.resolve(data);
  }

  // tree: { files: [{ name, blob }], folders: [names], current }.
  async run(program, args, { files = [], folders = [], current = '' } = {}) {
    await this.ready;
    const id = this.nextId++;
    const result = await new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage({ id, program, args, files, folders, current });
    });
    const decoder = new TextDecoder();
    const run = { program, args, code: result.code, changes: result.changes,
      stdoutBytes: result.stdout, stdout: decoder.decode(result.stdout), stderr: decoder.decode(result.stderr) };
    this.onRun(run);
    return run;
  }

  // Ends the worker and whatever it runs; the next run gets a fresh one.
  cancel() {
    this.worker.terminate();
    for (const waiting of this.pending.values()) waiting.reject(new Cancelled());
    this.pending.clear();
    this.ready = this.start();
  }
}
