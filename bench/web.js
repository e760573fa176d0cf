// The WebAssembly programs' sizes, and their time and module memory on W1
// (8192 files of 4 KiB in 64 folders) and on one 256 MiB entry, over
// node's volume and over the browser's (given Blobs, as a page gives them).
// Prints a markdown table. Usage: node bench/web.js WEB_BUILD [ROUNDS]
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { runProgram } = require('../common/web/run_program.js');
const { NodeVolume } = require('../common/web/node_volume.js');
const { BrowserVolume } = require('../common/web/browser_volume.js');

const webBuild = path.resolve(process.argv[2] || 'build-web');
const rounds = Number(process.argv[3] || 3);
const Programs = ['bundra', 'spillet', 'gob'];
const BigEntrySize = 256 * 1024 * 1024;

const modules = {};
async function load(program) {
  if (!modules[program]) {
    modules[program] = {
      factory: require(path.join(webBuild, `${program}.js`)),
      compiled: await WebAssembly.compile(fs.readFileSync(path.join(webBuild, `${program}.wasm`))),
    };
  }
  return modules[program];
}

function makeW1(folder) {
  for (let d = 0; d < 64; ++d) {
    fs.mkdirSync(`${folder}/D${d}`);
    for (let f = 0; f < 128; ++f) {
      fs.writeFileSync(`${folder}/D${d}/F${f}.DAT`, crypto.randomBytes(4096));
    }
  }
}

function makeBig(folder) {
  const header = Buffer.alloc(16 + 136);
  header.write('GOB ', 0, 'latin1');
  header.writeInt32LE(0x14, 4);
  header.writeInt32LE(12, 8);
  header.writeInt32LE(1, 12);
  header.writeInt32LE(16 + 136, 16);
  header.writeInt32LE(BigEntrySize, 20);
  header.write('BIG.BIN', 24, 'latin1');
  const fd = fs.openSync(`${folder}/BIG.GOB`, 'w');
  fs.writeSync(fd, header);
  const window = crypto.randomBytes(1 << 20);
  for (let at = 0; at < BigEntrySize; at += window.length) fs.writeSync(fd, window);
  fs.closeSync(fd);
}

// A folder as a page hands it over: Blobs read synchronously from the
// Buffers behind them.
function browserVolumeOf(folder, current) {
  const picked = new Map();
  const files = [];
  const folders = [];
  const walk = (at, prefix) => {
    for (const name of fs.readdirSync(at)) {
      const full = `${at}/${name}`;
      if (fs.statSync(full).isDirectory()) {
        folders.push(prefix + name);
        walk(full, `${prefix}${name}/`);
      } else {
        const data = fs.readFileSync(full);
        const blob = new Blob([data]);
        picked.set(blob, data);
        files.push({ name: prefix + name, blob });
      }
    }
  };
  walk(folder, '');
  const readBlob = (blob, start, end) => picked.get(blob).subarray(start, end);
  return new BrowserVolume({ files, folders, current, readBlob });
}

async function timed(program, args, volume) {
  const { factory, compiled } = await load(program);
  const started = process.hrtime.bigint();
  const result = await runProgram({ name: program, factory, compiled, args, volume });
  const milliseconds = Number(process.hrtime.bigint() - started) / 1e6;
  if (result.code !== 0) throw new Error(`${program} ${args.join(' ')}: exit ${result.code}`);
  return { milliseconds, memory: result.memory };
}

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const kib = (bytes) => (bytes / 1024).toFixed(1);
  console.log('| module | .wasm KB | gzip KB | .js KB | gzip KB | both gzip KB |');
  console.log('|---|---|---|---|---|---|');
  for (const program of Programs) {
    const wasm = fs.readFileSync(path.join(webBuild, `${program}.wasm`));
    const js = fs.readFileSync(path.join(webBuild, `${program}.js`));
    const wasmGzip = zlib.gzipSync(wasm, { level: 9 }).length;
    const jsGzip = zlib.gzipSync(js, { level: 9 }).length;
    console.log(`| ${program} | ${kib(wasm.length)} | ${kib(wasmGzip)} | ${kib(js.length)} | ` +
      `${kib(jsGzip)} | ${kib(wasmGzip + jsGzip)} |`);
  }
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'web-bench-'));
  try {
    const tree = `${scratch}/tree`;
    fs.mkdirSync(tree);
    makeW1(tree);
    const jobs = [
      { title: 'bundra packs W1', program: 'bundra', args: ['w1'], prepare: () => fs.rmSync(`${tree}/GOB`, { recursive: true, force: true }), folder: tree },
    ];
    await timed('bundra', ['w1'], new NodeVolume(tree));
    const archives = `${scratch}/archives`;
    fs.mkdirSync(archives);
    fs.copyFileSync(`${tree}/GOB/W1.GOB`, `${archives}/W1.GOB`);
    makeBig(archives);
    const out = `${scratch}/out`;
    const fresh = () => {
      fs.rmSync(out, { recursive: true, force: true });
      fs.mkdirSync(out);
    };
    jobs.push(
      { title: 'spillet unpacks W1', program: 'spillet', args: ['../archives/W1.GOB'], prepare: fresh, folder: out },
      { title: 'gob extract W1', program: 'gob', args: ['extract', '../archives/W1.GOB'], prepare: fresh, folder: out },
      { title: 'gob list W1', program: 'gob', args: ['list', 'archives/W1.GOB'], prepare: () => {}, folder: scratch },
      { title: 'spillet unpacks one 256 MiB entry', program: 'spillet', args: ['../archives/BIG.GOB'], prepare: fresh, folder: out },
    );
    console.log('');
    console.log('| job | volume | median ms | module memory MiB |');
    console.log('|---|---|---|---|');
    for (const job of jobs) {
      for (const kind of ['node', 'browser']) {
        const times = [];
        let memory = 0;
        for (let round = 0; round < rounds; ++round) {
          job.prepare();
          // The browser's volume holds the whole fixture: it is given the scratch folder.
          const current = path.relative(scratch, job.folder);
          const volume = kind === 'node' ? new NodeVolume(scratch, current) : browserVolumeOf(scratch, current);
          const { milliseconds, memory: used } = await timed(job.program, job.args, volume);
          times.push(milliseconds);
          memory = Math.max(memory, used);
        }
        console.log(`| ${job.title} | ${kind} | ${median(times).toFixed(0)} | ${(memory / 1048576).toFixed(1)} |`);
      }
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

if (require.main === module) {
  main();
} else {
  module.exports = { makeW1, makeBig };
}
