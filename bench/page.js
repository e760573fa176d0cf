// The page (gob.html) in the system's Chromium against its goals, beside
// the native programs on the same archives: cold load to ready, W1 (8192
// entries) listed and shown, W1 extracted to a zip, one 256 MiB entry
// extracted, W1 packed from a picked folder (a folder of the origin's
// private file system stands in for it, from 127.0.0.1). The browser's
// memory is the summed resident size of its processes, sampled during each
// job, from /proc (the DevTools protocol's measure of memory needs cross-origin
// isolation, which file:// lacks). Prints a markdown table.
// Usage: node bench/page.js NATIVE_BUILD WEB_BUILD [CHROMIUM_BINARY]
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { launchChromium } = require('../tests/web/browser/launch.js');
const { makeW1, makeBig } = require('./web.js');

const [nativeBuild, webBuild] = process.argv.slice(2, 4).map((given) => path.resolve(given));
const browserBinary = process.argv[4] || '/usr/lib/chromium/chromium';
const SampleEvery = 50;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'page-bench-'));

function nativeMs(program, args, cwd) {
  const start = process.hrtime.bigint();
  const run = childProcess.spawnSync(path.join(nativeBuild, program), args, { cwd, maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${run.stderr}`);
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// The summed resident size of the browser's processes (every process
// beneath this one), in bytes.
function browserMemory() {
  const children = new Map();
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const parent = Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(pid));
    } catch (error) {
      // Gone meanwhile.
    }
  }
  let total = 0;
  const visit = (pid) => {
    for (const child of children.get(pid) || []) {
      try {
        total += Number(fs.readFileSync(`/proc/${child}/statm`, 'utf8').split(' ')[1]) * 4096;
      } catch (error) {
        // Gone meanwhile.
      }
      visit(child);
    }
  };
  visit(process.pid);
  return total;
}

// A job's time and the growth of the browser's memory while it ran.
async function measured(job) {
  const before = browserMemory();
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, browserMemory())), SampleEvery);
  const start = process.hrtime.bigint();
  try {
    await job();
  } finally {
    clearInterval(sampler);
  }
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  peak = Math.max(peak, browserMemory());
  return { ms, growth: (peak - before) / 1048576 };
}

function serve() {
  const folder = path.join(webBuild, 'gob-page');
  const server = http.createServer((request, response) => {
    const file = path.join(folder, path.basename(new URL(request.url, 'http://127.0.0.1').pathname) || 'index.html');
    if (!fs.existsSync(file)) return response.writeHead(404).end();
    const type = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html' }[path.extname(file)];
    return response.writeHead(200, { 'Content-Type': type || 'application/octet-stream' }).end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const ready = (page) => page.waitForFunction(() => document.body.classList.contains('ready'));
const status = (page, prefix) => page.waitForFunction((text) => document.getElementById('status').textContent.startsWith(text), prefix);

async function run() {
  try {
    await measureAll();
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

async function measureAll() {
  const w1Tree = path.join(scratch, 'w1');
  fs.mkdirSync(w1Tree);
  makeW1(w1Tree);
  const packMs = nativeMs('bundra', ['w1'], w1Tree);
  const w1 = path.join(w1Tree, 'GOB', 'W1.GOB');
  makeBig(scratch);
  const big = path.join(scratch, 'BIG.GOB');
  const out = path.join(scratch, 'out');
  fs.mkdirSync(out);
  const native = {
    list: nativeMs('gob', ['list', '--json', w1], out) + nativeMs('gob', ['test', w1], out),
    extract: nativeMs('gob', ['extract', w1], out),
    big: nativeMs('gob', ['extract', big], out),
    pack: packMs,
  };
  const server = await serve();
  const browser = await launchChromium(browserBinary, 'page bench');
  const rows = [];
  try {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const load = await measured(async () => {
      await page.goto(`file://${path.join(webBuild, 'gob.html')}`);
      await ready(page);
    });
    rows.push(['cold load to ready (file://, gob.html)', load, null, '≤ 1000']);
    const listed = await measured(async () => {
      await page.setInputFiles('#open-input', w1);
      await status(page, 'W1.GOB: 8192 entries');
    });
    rows.push(['W1 listed and tested, rows shown', listed, native.list, '≤ 500']);
    const zipped = await measured(async () => {
      await Promise.all([page.waitForEvent('download'), page.click('#extract-all')]);
      await status(page, 'Extracted');
    });
    rows.push(['W1 extracted to a zip', zipped, native.extract, '≤ 3000, ≤ 128 MiB']);
    const bigOne = await measured(async () => {
      await page.setInputFiles('#open-input', big);
      await status(page, 'BIG.GOB: 1 entries');
      await Promise.all([page.waitForEvent('download'), page.click('#extract-all')]);
      await status(page, 'Extracted');
    });
    rows.push(['one 256 MiB entry opened and extracted', bigOne, native.big, '≤ 5000, ≤ 128 MiB']);
    await context.close();

    const hosted = await browser.newContext({ acceptDownloads: true });
    const served = await hosted.newPage();
    await served.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await ready(served);
    await served.evaluate(async () => {
      const top = await navigator.storage.getDirectory();
      await top.removeEntry('w1', { recursive: true }).catch(() => {});
      const folder = await top.getDirectoryHandle('w1', { create: true });
      const data = new Uint8Array(4096).map((_, i) => i * 13);
      for (let d = 0; d < 64; ++d) {
        const sub = await folder.getDirectoryHandle(`D${d}`, { create: true });
        await Promise.all(Array.from({ length: 128 }, async (_, f) => {
          const writable = await (await sub.getFileHandle(`F${f}.DAT`, { create: true })).createWritable();
          await writable.write(data);
          await writable.close();
        }));
      }
      window.showDirectoryPicker = async () => folder;
    });
    await served.fill('#target', 'w1');
    const packed = await measured(async () => {
      await Promise.all([served.waitForEvent('download'), served.click('#pack')]);
    });
    rows.push(['W1 packed from a picked folder', packed, native.pack, '≤ 8000']);
    await hosted.close();
  } finally {
    await browser.close();
    server.close();
  }
  const html = fs.readFileSync(path.join(webBuild, 'gob.html'));
  console.log(`gob.html: ${(html.length / 1024).toFixed(1)} KB raw, ` +
    `${(require('zlib').gzipSync(html, { level: 9 }).length / 1024).toFixed(1)} KB gzip (goal ≤ 250 KB gzip)\n`);
  console.log('| job | page ms | browser memory growth MiB | native ms | goal (ms, memory) |');
  console.log('|---|---|---|---|---|');
  for (const [job, { ms, growth }, nativeTime, goal] of rows) {
    console.log(`| ${job} | ${ms.toFixed(0)} | ${growth.toFixed(0)} | ${nativeTime === null ? '' : nativeTime.toFixed(0)} | ${goal} |`);
  }
}

run().catch((error) => {
  process.exitCode = 1;
  console.log(error.stack);
});
