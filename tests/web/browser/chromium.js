// The differential cases again, the modules running in a worker of the
// system's Chromium over the browser's volume: the picked files are File
// objects read with FileReaderSync, the results Blobs read back by the
// page. Driven by playwright-core (pinned in package-lock.json) with the
// browser binary Debian installs; nothing is downloaded. The pages come
// from a server on 127.0.0.1 that this test starts and stops.
// Usage: node chromium.js NATIVE_BUILD WEB_BUILD CHROMIUM_BINARY
'use strict';

const assert = require('assert');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { launchChromium } = require('./launch.js');
const { main, pickedTree, takeBack } = require('../differential.js');

const [, webBuild, browserBinary] = process.argv.slice(2).map((given) => path.resolve(given));
const repository = path.resolve(__dirname, '../../..');
// The 256 MiB entry of the memory case, in the page: parts of one MiB.
const BigEntryMebibytes = 256;
const MemoryBound = 32 * 1024 * 1024;

// The worker: the runner, the volume and the three modules, each run on
// the tree the page posts.
const WorkerScript = `
importScripts('/repo/common/web/run_program.js', '/repo/common/web/browser_volume.js',
  '/build/bundra.js', '/build/spillet.js', '/build/gob.js');
const compiled = {};
onmessage = async ({ data: { program, args, files, folders, current } }) => {
  try {
    compiled[program] = compiled[program] ||
      await WebAssembly.compile(await (await fetch('/build/' + program + '.wasm')).arrayBuffer());
    const volume = new BrowserVolume({ files, folders, current });
    const factory = self[program + 'Module'];
    const result = await runProgram({ name: program, factory, compiled: compiled[program], args, volume });
    postMessage({ ...result, tree: volume.tree(), changes: volume.changes() });
  } catch (error) {
    postMessage({ error: String(error && error.stack || error) });
  }
};
`;

// The page loads the volume's folder-handle helpers.
const Page = '<!doctype html><meta charset="utf-8"><title>volume</title>' +
  '<script src="/repo/common/web/browser_volume.js"></script>';

const Types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html' };

function serve() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = null;
    let body = null;
    if (url.pathname === '/') body = Page;
    if (url.pathname === '/worker.js') body = WorkerScript;
    if (url.pathname.startsWith('/repo/common/web/')) file = path.join(repository, url.pathname.slice(6));
    if (url.pathname.startsWith('/build/')) file = path.join(webBuild, path.basename(url.pathname));
    if (file && fs.existsSync(file)) body = fs.readFileSync(file);
    if (body === null) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': Types[path.extname(file || '.html')] || 'text/html' });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// In the page: Files made of the fixture's bytes, posted to the worker;
// the tree it gives back read from its Blobs.
async function runInWorker({ program, args, files, folders, current, bigEntry }) {
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const picked = files.map(({ name, data }) =>
    ({ name, blob: new File([fromBase64(data)], name.split('/').pop()) }));
  if (bigEntry) {
    // An archive of one entry of bigEntry MiB, made of Blob parts in the page.
    const header = new Uint8Array(16 + 136);
    const view = new DataView(header.buffer);
    header.set([0x47, 0x4f, 0x42, 0x20]);
    view.setInt32(4, 0x14, true);
    view.setInt32(8, 12, true);
    view.setInt32(12, 1, true);
    view.setInt32(16, header.length, true);
    view.setInt32(20, bigEntry << 20, true);
    header.set(new TextEncoder().encode('BIG.BIN'), 24);
    const window = new Uint8Array(1 << 20).map((_, i) => (i * 7) & 0xff);
    picked.push({ name: 'BIG.GOB', blob: new File([header, ...Array(bigEntry).fill(window)], 'BIG.GOB') });
  }
  const worker = new Worker('/worker.js');
  const result = await new Promise((resolve) => {
    worker.onmessage = ({ data }) => resolve(data);
    worker.postMessage({ program, args, files: picked, folders, current });
  });
  worker.terminate();
  if (result.error) throw new Error(result.error);
  const tree = [];
  for (const entry of result.tree) {
    const data = entry.folder ? null : new Uint8Array(await entry.blob.arrayBuffer());
    tree.push({
      name: toBase64(entry.name),
      folder: entry.folder,
      // The big entry comes back as its size and a sample of its bytes.
      data: data && (bigEntry && data.length > (1 << 20) ? null : toBase64(data)),
      size: data ? data.length : 0,
    });
  }
  return { code: result.code, memory: result.memory, stdout: toBase64(result.stdout),
    stderr: toBase64(result.stderr), tree };
}

// In the page: the fixture written into a folder of the origin's private
// file system (the same API as a folder the user picks), listed through
// its handle, the run's changes written back through it, and the folder
// read back.
async function runThroughFolderHandle({ program, args, files, folders, current, folderName }) {
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const top = await navigator.storage.getDirectory();
  await top.removeEntry(folderName, { recursive: true }).catch(() => {});
  const folder = await top.getDirectoryHandle(folderName, { create: true });
  const folderAt = async (parts) => {
    let handle = folder;
    for (const part of parts) handle = await handle.getDirectoryHandle(part, { create: true });
    return handle;
  };
  for (const name of folders) await folderAt(name.split('/'));
  for (const { name, data } of files) {
    const parts = name.split('/');
    const file = await (await folderAt(parts.slice(0, -1))).getFileHandle(parts[parts.length - 1], { create: true });
    const writable = await file.createWritable();
    await writable.write(fromBase64(data));
    await writable.close();
  }
  const picked = await treeOfFolderHandle(folder);
  const worker = new Worker('/worker.js');
  const result = await new Promise((resolve) => {
    worker.onmessage = ({ data }) => resolve(data);
    worker.postMessage({ program, args, files: picked.files, folders: picked.folders, current });
  });
  worker.terminate();
  if (result.error) throw new Error(result.error);
  await writeChangesToFolderHandle(folder, result.changes);
  const tree = [];
  const walk = async (handle, prefix) => {
    for await (const entry of handle.values()) {
      const name = prefix + entry.name;
      if (entry.kind === 'directory') {
        tree.push({ name: toBase64(new TextEncoder().encode(name)), folder: true, data: null });
        await walk(entry, `${name}/`);
      } else {
        const data = new Uint8Array(await (await entry.getFile()).arrayBuffer());
        tree.push({ name: toBase64(new TextEncoder().encode(name)), folder: false, data: toBase64(data) });
      }
    }
  };
  await walk(folder, '');
  return { code: result.code, memory: result.memory, stdout: toBase64(result.stdout),
    stderr: toBase64(result.stderr), tree };
}

async function run() {
  const server = await serve();
  let browser;
  try {
    browser = await launchChromium(browserBinary, 'chromium');
  } catch (error) {
    server.close();
    throw error;
  }
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const inPage = (how, folderName) => async (program, args, folder, current = '') => {
      const { files, folders } = pickedTree(folder);
      const result = await page.evaluate(how, {
        program, args, folders, current, folderName,
        files: files.map(({ name, data }) => ({ name, data: data.toString('base64') })),
      });
      takeBack(folder, result.tree.map((entry) => ({ name: Buffer.from(entry.name, 'base64'),
        folder: entry.folder, data: entry.data !== null && Buffer.from(entry.data, 'base64') })));
      return { code: result.code, memory: result.memory, stdout: Buffer.from(result.stdout, 'base64'),
        stderr: Buffer.from(result.stderr, 'base64') };
    };
    // The heavy fixtures are left to node's run of the same cases.
    const light = (testCase) => !/^(w1|w1Gob|tooManyTree)$/.test(testCase.fixture);
    await main({ runners: { browser: inPage(runInWorker) }, label: 'chromium', cases: light,
      memory: false });
    // Through a folder handle: names written as the browser takes them
    // (strings, each stored name as gob shows it), so the fixtures whose
    // names are not UTF-8 (Windows-1252 ones, a damaged index's) stay with the Blobs.
    const throughFolders = (testCase) => light(testCase) && !/^(names|damaged)/.test(testCase.fixture);
    await main({ runners: { browser: inPage(runThroughFolderHandle, 'case') },
      label: 'chromium folder', cases: throughFolders, memory: false });

    // Bounded memory in the browser itself: one 256 MiB entry extracted,
    // its data going from a slice of the picked File into the Blob made.
    const big = await page.evaluate(runInWorker, { program: 'gob', args: ['extract', 'BIG.GOB'],
      files: [], folders: [], current: '', bigEntry: BigEntryMebibytes });
    assert.strictEqual(big.code, 0, Buffer.from(big.stderr, 'base64').toString());
    const extracted = big.tree.find((entry) => Buffer.from(entry.name, 'base64').toString() === 'BIG.BIN');
    assert.strictEqual(extracted.size, BigEntryMebibytes << 20);
    assert.ok(big.memory < MemoryBound, `module memory ${big.memory}`);
    console.log(`[chromium memory] gob extracts one 256 MiB entry: passed, module memory ` +
      `${(big.memory / 1048576).toFixed(1)} MiB`);
  } catch (error) {
    process.exitCode = 1;
    console.log(`[chromium] FAILED\n${error.stack}`);
  } finally {
    await browser.close();
    server.close();
  }
}

run();
