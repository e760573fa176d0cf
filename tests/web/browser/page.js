// The page (gob.html, and the same as a folder of files) in the system's
// Chromium: opened from file:// and from a server on 127.0.0.1 that this
// test starts and stops, driven as a user drives it (picking files,
// clicking, typing), its list, verdict, preview, downloads and folders
// compared with what the native programs give on the same archives.
// A folder of the origin's private file system stands in for a folder the
// user picks (the same API); file:// has none, so those cases run from
// 127.0.0.1. A screenshot with the sample open is left in the web build.
// Usage: node page.js NATIVE_BUILD WEB_BUILD CHROMIUM_BINARY
'use strict';

const assert = require('assert');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { launchChromium } = require('./launch.js');
const { prepareArchives, Fixtures, runNative, treeOf, gobOf, bytesOf } = require('../differential.js');
const { shownName } = require('../../../common/web/browser_volume.js');

const [, webBuild, browserBinary] = process.argv.slice(2).map((given) => path.resolve(given));
const SampleFolder = path.resolve(__dirname, '../../../sample');
const RowHeight = 22;
const W1Entries = 8192;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'web-page-'));

// ---- The archives, made once, and what the native programs say of them ----

// A fixture's folder, filled on first use.
function fixture(name) {
  const folder = path.join(scratch, name);
  if (fs.existsSync(folder)) return folder;
  fs.mkdirSync(folder);
  Fixtures[name](folder);
  return folder;
}

function native(program, args, folder) {
  const run = runNative(program, args, folder);
  return { code: run.code, stdout: run.stdout.toString(), stderr: run.stderr.toString() };
}

// A copy of a fixture's folder, for a native run that changes it.
function copyOf(folder) {
  const copy = fs.mkdtempSync(path.join(scratch, 'copy-'));
  fs.cpSync(folder, copy, { recursive: true });
  return copy;
}

// A folder's files by the names gob shows, each its bytes' digest.
function shownTree(folder) {
  const tree = {};
  for (const [key, value] of Object.entries(treeOf(folder))) {
    if (value !== 'folder') tree[shownName(Buffer.from(key, 'latin1'))] = value;
  }
  return tree;
}

// A zip's files (stored ones, as the page writes) by their names, read
// through its central directory; each entry's CRC checked.
function treeOfZip(zipFile) {
  const zip = fs.readFileSync(zipFile);
  const end = zip.length - 22;
  assert.strictEqual(zip.readUInt32LE(end), 0x06054b50);
  const files = {};
  let at = zip.readUInt32LE(end + 16);
  for (let i = 0; i < zip.readUInt16LE(end + 10); ++i) {
    assert.strictEqual(zip.readUInt32LE(at), 0x02014b50);
    const [method, crc, size] = [zip.readUInt16LE(at + 10), zip.readUInt32LE(at + 16), zip.readUInt32LE(at + 20)];
    const nameLength = zip.readUInt16LE(at + 28);
    const name = zip.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    const local = zip.readUInt32LE(at + 42);
    const dataAt = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const data = zip.subarray(dataAt, dataAt + size);
    assert.strictEqual(method, 0, name);
    // node 20.15 and later compute a CRC-32.
    if (zlib.crc32) assert.strictEqual(zlib.crc32(data), crc, name);
    files[name] = data;
    at += 46 + nameLength + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
  }
  return digestTree(files);
}

// ---- Serving the folder build ----

const Types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html' };

function serve() {
  const folder = path.join(webBuild, 'gob-page');
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://127.0.0.1').pathname) || 'index.html';
    const file = path.join(folder, name);
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': Types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- Driving the page ----

async function opened(page, archiveFile) {
  await page.setInputFiles('#open-input', archiveFile);
  await page.waitForFunction((name) => document.getElementById('status').textContent.startsWith(`${name}: `) ||
    document.getElementById('status').className === 'problem', path.basename(archiveFile));
}

function shownRows(page) {
  return page.$$eval('#rows .row', (rows) => rows.sort((a, b) => a.dataset.at - b.dataset.at).map((row) =>
    ({ name: row.querySelector('.name').textContent, size: row.querySelector('.size').textContent })));
}

async function clickRow(page, name, modifiers = []) {
  await page.locator('#rows .row', { has: page.locator('.name', { hasText: name }) }).first().click({ modifiers });
}

async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  const file = path.join(fs.mkdtempSync(path.join(scratch, 'download-')), download.suggestedFilename());
  await download.saveAs(file);
  return file;
}

async function idle(page) {
  await page.waitForFunction(() => !document.body.classList.contains('busy'));
}

// In the page: a folder of the origin's private file system in place of
// the one the user would pick, filled with files (name, base64 data).
async function pickFolderInPage(page, folderName, files = []) {
  await page.evaluate(async ({ folderName, files }) => {
    const top = await navigator.storage.getDirectory();
    await top.removeEntry(folderName, { recursive: true }).catch(() => {});
    const folder = await top.getDirectoryHandle(folderName, { create: true });
    for (const { name, data } of files) {
      let handle = folder;
      const parts = name.split('/');
      for (const part of parts.slice(0, -1)) handle = await handle.getDirectoryHandle(part, { create: true });
      const writable = await (await handle.getFileHandle(parts[parts.length - 1], { create: true })).createWritable();
      await writable.write(Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
      await writable.close();
    }
    window.showDirectoryPicker = async () => folder;
  }, { folderName, files });
}

// In the page: the picked folder's files, each its size and whether a swap file.
function folderInPage(page, folderName) {
  return page.evaluate(async (folderName) => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle(folderName);
    const files = {};
    const walk = async (handle, prefix) => {
      for await (const entry of handle.values()) {
        if (entry.kind === 'directory') await walk(entry, `${prefix}${entry.name}/`);
        else files[prefix + entry.name] = Array.from(new Uint8Array(await (await entry.getFile()).arrayBuffer()));
      }
    };
    await walk(folder, '');
    return files;
  }, folderName);
}

function filesOf(folder) {
  const files = [];
  const walk = (at, prefix) => {
    for (const name of fs.readdirSync(at)) {
      const full = path.join(at, name);
      if (fs.statSync(full).isDirectory()) walk(full, `${prefix}${name}/`);
      else files.push({ name: prefix + name, data: fs.readFileSync(full).toString('base64') });
    }
  };
  walk(folder, '');
  return files;
}

function digestTree(files) {
  const tree = {};
  const crypto = require('crypto');
  for (const [name, bytes] of Object.entries(files)) {
    const data = Buffer.from(bytes);
    tree[name] = `${data.length} ${crypto.createHash('sha256').update(data).digest('hex')}`;
  }
  return tree;
}

// ---- The cases ----

const folders = {};

function makeCases() {
  const sample = fixture('sampleGob');
  return [
    ['opens the sample: rows and verdict as gob gives them', async (page) => {
      await opened(page, path.join(sample, 'SAMPLE.GOB'));
      const listed = JSON.parse(native('gob', ['list', '--json', 'SAMPLE.GOB'], sample).stdout);
      assert.deepStrictEqual(await shownRows(page),
        listed.map(({ name, size }) => ({ name, size: size.toLocaleString('en') })));
      const tested = native('gob', ['test', 'SAMPLE.GOB'], sample);
      assert.strictEqual(await page.textContent('#verdict'), (tested.stdout + tested.stderr).trim());
      assert.strictEqual(await page.getAttribute('#verdict', 'class'), 'sound');
      const log = await page.textContent('#log');
      assert.ok(log.includes('$ gob test -- SAMPLE.GOB') && log.includes('exit code 0'), log);
    }],
    ['searches by text and by gob\'s pattern, sorts by size', async (page) => {
      await opened(page, path.join(sample, 'SAMPLE.GOB'));
      const listed = JSON.parse(native('gob', ['list', '--json', 'SAMPLE.GOB'], sample).stdout);
      await page.fill('#search', 'voc');
      assert.deepStrictEqual((await shownRows(page)).map(({ name }) => name),
        listed.map(({ name }) => name).filter((name) => /voc/i.test(name)));
      const matched = native('gob', ['list', '--json', 'SAMPLE.GOB', '*.VOC'], sample);
      await page.fill('#search', '*.VOC');
      await page.waitForFunction((count) => document.querySelectorAll('#rows .row').length === count,
        JSON.parse(matched.stdout).length);
      assert.deepStrictEqual((await shownRows(page)).map(({ name }) => name),
        JSON.parse(matched.stdout).map(({ name }) => name));
      await page.fill('#search', '');
      await page.click('#columns [data-key=size]');
      const sizes = (await shownRows(page)).map(({ size }) => Number(size.replace(/,/g, '')));
      assert.deepStrictEqual(sizes, [...sizes].sort((a, b) => a - b));
      await page.click('#columns [data-key=number]');
    }],
    ['previews text as text', async (page) => {
      await opened(page, path.join(sample, 'SAMPLE.GOB'));
      await clickRow(page, 'README.TXT');
      assert.strictEqual(await page.textContent('#preview pre.text'),
        fs.readFileSync(path.join(SampleFolder, 'README.TXT'), 'utf8'));
    }],
    ['extracts one entry and all as a zip, file for file as gob extract', async (page) => {
      await opened(page, path.join(sample, 'SAMPLE.GOB'));
      await clickRow(page, 'README.TXT');
      const one = await downloaded(page, () => page.click('#extract-selected'));
      assert.strictEqual(path.basename(one), 'README.TXT');
      assert.ok(fs.readFileSync(one).equals(fs.readFileSync(path.join(SampleFolder, 'README.TXT'))));
      const zip = await downloaded(page, () => page.click('#extract-all'));
      assert.strictEqual(path.basename(zip), 'SAMPLE.zip');
      const into = copyOf(sample);
      fs.rmSync(path.join(into, 'SAMPLE.GOB'));
      assert.strictEqual(native('gob', ['extract', path.join(sample, 'SAMPLE.GOB')], into).code, 0);
      assert.deepStrictEqual(treeOfZip(zip), shownTree(into));
    }],
    ['a zip of large and small files, the large ones as slices of the archive', async (page) => {
      const folder = fs.mkdtempSync(path.join(scratch, 'mixed-'));
      fs.writeFileSync(path.join(folder, 'MIXED.GOB'), gobOf([
        { name: 'LARGE\\ONE.BIN', data: bytesOf('one', 100000) },
        { name: 'small.txt', data: Buffer.from('small\n') },
        { name: 'LARGE\\TWO.BIN', data: bytesOf('two', 70000) },
        { name: 'empty.txt', data: Buffer.alloc(0) },
      ]));
      await opened(page, path.join(folder, 'MIXED.GOB'));
      const zip = await downloaded(page, () => page.click('#extract-all'));
      const into = fs.mkdtempSync(path.join(scratch, 'mixed-into-'));
      assert.strictEqual(native('gob', ['extract', path.join(folder, 'MIXED.GOB')], into).code, 0);
      assert.deepStrictEqual(treeOfZip(zip), shownTree(into));
    }],
    ['adds a file and removes entries as gob add and gob remove do', async (page) => {
      await opened(page, path.join(sample, 'SAMPLE.GOB'));
      const added = path.join(fs.mkdtempSync(path.join(scratch, 'add-')), 'NEW.TXT');
      fs.writeFileSync(added, 'a new file\n');
      const grown = await downloaded(page, () => page.setInputFiles('#add-input', added));
      await idle(page);
      const byGob = copyOf(sample);
      fs.copyFileSync(added, path.join(byGob, 'NEW.TXT'));
      assert.strictEqual(native('gob', ['add', '-v', 'SAMPLE.GOB', 'NEW.TXT'], byGob).code, 0);
      assert.ok(fs.readFileSync(grown).equals(fs.readFileSync(path.join(byGob, 'SAMPLE.GOB'))), 'added');
      await page.waitForFunction(() => document.getElementById('status').textContent.endsWith(' entries'));
      await clickRow(page, 'NEW.TXT');
      await clickRow(page, 'README.TXT', ['Control']);
      const shrunk = await downloaded(page, () => page.click('#remove-selected'));
      await idle(page);
      assert.strictEqual(native('gob', ['remove', '-v', 'SAMPLE.GOB', 'NEW.TXT', 'README.TXT'], byGob).code, 0);
      assert.ok(fs.readFileSync(shrunk).equals(fs.readFileSync(path.join(byGob, 'SAMPLE.GOB'))), 'removed');
    }],
    ['opens an archive dropped on the page', async (page) => {
      const names = fixture('namesGob');
      const data = fs.readFileSync(path.join(names, 'NAMES.GOB')).toString('base64');
      await page.evaluate((data) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], 'DROPPED.GOB'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, data);
      await page.waitForFunction(() => document.getElementById('status').textContent === 'DROPPED.GOB: 3 entries');
      assert.strictEqual(await page.textContent('#archive-name'), 'DROPPED.GOB');
    }],
    ['a file that is no archive, dropped: gob\'s reason on top, nothing offered to do with it', async (page) => {
      await page.evaluate(() => {
        const transfer = new DataTransfer();
        transfer.items.add(new File(['# not an archive\n'], 'README.md'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      });
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('README.md: not opened'));
      assert.strictEqual((await page.textContent('#verdict')).trim(),
        'gob: README.md: not a GOB archive: it does not start with "GOB "');
      assert.strictEqual(await page.isVisible('#extract-all'), false);
      assert.strictEqual(await page.isVisible('#rows'), false);
      // An archive opened after it is offered again.
      await opened(page, path.join(sample, 'SAMPLE.GOB'));
      assert.strictEqual(await page.isVisible('#extract-all'), true);
    }],
    ['without folder handles, packs a folder picked through a file input', async (page) => {
      const bare = await page.context().newPage();
      try {
        await bare.addInitScript(() => {
          window.showDirectoryPicker = undefined;
        });
        await bare.goto(page.url());
        await bare.waitForFunction(() => document.body.classList.contains('ready'));
        assert.ok(!(await bare.isVisible('#extract-folder')) && !(await bare.isVisible('#pack')));
        await bare.fill('#target', 'sample');
        const made = await downloaded(bare, () => bare.setInputFiles('#pack-input', SampleFolder));
        const byBundra = copyOf(fixture('sample'));
        assert.strictEqual(native('bundra', ['sample'], byBundra).code, 0);
        assert.ok(fs.readFileSync(made).equals(fs.readFileSync(path.join(byBundra, 'GOB', 'SAMPLE.GOB'))));
      } finally {
        await bare.close();
      }
    }],
    ['lists W1: 8,192 rows, few in the document, the last one reached', async (page) => {
      const w1 = fixture('w1Gob');
      await opened(page, path.join(w1, 'W1.GOB'));
      const listed = JSON.parse(native('gob', ['list', '--json', 'W1.GOB'], w1).stdout);
      assert.strictEqual(listed.length, W1Entries);
      assert.strictEqual(await page.$eval('#rows .spacer', (spacer) => spacer.style.height), `${W1Entries * RowHeight}px`);
      assert.ok((await page.$$('#rows .row')).length < 100);
      await page.$eval('#rows', (rows) => (rows.scrollTop = rows.scrollHeight));
      await page.waitForFunction((last) => [...document.querySelectorAll('#rows .name')].some((cell) => cell.textContent === last),
        listed[listed.length - 1].name);
    }],
    ['names in UTF-8 and Windows-1252 as gob decodes them, hex preview', async (page) => {
      const names = fixture('namesGob');
      await opened(page, path.join(names, 'NAMES.GOB'));
      const listed = JSON.parse(native('gob', ['list', '--json', 'NAMES.GOB'], names).stdout);
      assert.deepStrictEqual((await shownRows(page)).map(({ name }) => name), listed.map(({ name }) => name));
      // Binary data previewed as hex, read at the entry's offset.
      const binary = listed[2];
      await clickRow(page, binary.name);
      const bytes = fs.readFileSync(path.join(names, 'NAMES.GOB')).subarray(binary.offset, binary.offset + 16);
      const firstLine = [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join(' ');
      assert.ok((await page.textContent('#preview pre.hex')).startsWith(`00000000  ${firstLine}`));
      const zip = await downloaded(page, () => page.click('#extract-all'));
      const into = copyOf(names);
      fs.rmSync(path.join(into, 'NAMES.GOB'));
      native('gob', ['extract', path.join(names, 'NAMES.GOB')], into);
      assert.deepStrictEqual(treeOfZip(zip), shownTree(into));
    }],
    ['a damaged archive: its problems named, no preview of data outside', async (page) => {
      const damaged = fixture('damagedGob');
      await opened(page, path.join(damaged, 'CUT.GOB'));
      const tested = native('gob', ['test', 'CUT.GOB'], damaged);
      assert.strictEqual(tested.code, 1);
      assert.strictEqual(await page.getAttribute('#verdict', 'class'), 'problems');
      for (const line of tested.stderr.trim().split('\n')) assert.ok((await page.textContent('#verdict')).includes(line), line);
      await clickRow(page, 'long.bin');
      assert.match(await page.textContent('#preview'), /outside the file/);
    }],
    ['unsafe names: gob extract\'s refusals shown', async (page) => {
      const unsafe = fixture('unsafeGob');
      await opened(page, path.join(unsafe, 'UNSAFE.GOB'));
      const into = copyOf(unsafe);
      fs.rmSync(path.join(into, 'UNSAFE.GOB'));
      const extracted = native('gob', ['extract', path.join(unsafe, 'UNSAFE.GOB')], into);
      const shown = await downloaded(page, () => page.click('#extract-all'));
      assert.strictEqual(path.basename(shown), 'fine.txt');
      const refusals = (await page.textContent('#refusals')).trim().split('\n');
      const expected = extracted.stderr.trim().split('\n');
      // The archive is named as each run names it: by its path natively, by its name here.
      assert.deepStrictEqual(refusals, expected.map((line) => line.split(path.join(unsafe, 'UNSAFE.GOB')).join('UNSAFE.GOB')));
    }],
  ];
}

// The cases that need a folder the user picks, from 127.0.0.1 only.
function makeFolderCases() {
  const sample = fixture('sample');
  const sampleGob = path.join(scratch, 'sampleGob', 'SAMPLE.GOB');
  return [
    ['packs a picked folder as bundra packs it', async (page) => {
      await pickFolderInPage(page, 'picked', filesOf(sample));
      await page.fill('#target', 'sample');
      const made = await downloaded(page, () => page.click('#pack'));
      assert.strictEqual(path.basename(made), 'SAMPLE.GOB');
      const byBundra = copyOf(sample);
      const packed = native('bundra', ['sample'], byBundra);
      assert.ok(fs.readFileSync(made).equals(fs.readFileSync(path.join(byBundra, 'GOB', 'SAMPLE.GOB'))));
      await idle(page);
      assert.strictEqual(await page.textContent('#pack-lines'), packed.stdout + packed.stderr);
    }],
    ['extracts into a picked folder as gob extract does', async (page) => {
      await opened(page, sampleGob);
      await pickFolderInPage(page, 'into');
      await page.click('#extract-folder');
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Extracted'));
      const into = copyOf(path.dirname(sampleGob));
      fs.rmSync(path.join(into, 'SAMPLE.GOB'));
      native('gob', ['extract', sampleGob], into);
      assert.deepStrictEqual(digestTree(await folderInPage(page, 'into')), shownTree(into));
    }],
    ['cancelled extraction of W1 into a folder leaves only whole files', async (page) => {
      const w1 = path.join(scratch, 'w1Gob', 'W1.GOB');
      await opened(page, w1);
      await pickFolderInPage(page, 'cancelled');
      await page.click('#extract-folder');
      await page.waitForFunction(() => document.body.classList.contains('busy'));
      await page.click('#cancel');
      await idle(page);
      assert.match(await page.textContent('#status'), /cancelled/);
      const whole = new Map();
      for (let d = 0; d < 64; ++d) {
        for (let f = 0; f < 128; ++f) whole.set(`D${String(d).padStart(2, '0')}/F${String(f).padStart(3, '0')}.DAT`, 4096);
      }
      for (const [name, bytes] of Object.entries(await folderInPage(page, 'cancelled'))) {
        assert.strictEqual(bytes.length, whole.get(name), `${name}: ${bytes.length} bytes`);
      }
    }],
  ];
}

async function runCases(browser, label, url, cases) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(url);
  await page.waitForFunction(() => document.body.classList.contains('ready'));
  let failed = 0;
  for (const [title, test] of cases) {
    try {
      await test(page);
      assert.deepStrictEqual(pageErrors, []);
      console.log(`[${label}] ${title}: passed`);
    } catch (error) {
      failed += 1;
      pageErrors.length = 0;
      console.log(`[${label}] ${title}: FAILED\n${error.stack}`);
    }
    if (title.startsWith('previews text')) await page.screenshot({ path: path.join(webBuild, 'gob-page.png') });
  }
  await context.close();
  return failed;
}

async function run() {
  prepareArchives(scratch);
  const server = await serve();
  let browser;
  try {
    browser = await launchChromium(browserBinary, 'page');
    const only = process.env.WEB_CASES ? new RegExp(process.env.WEB_CASES) : /./;
    const chosen = (cases) => cases.filter(([title]) => only.test(title));
    const cases = chosen(makeCases());
    let failed = await runCases(browser, 'page file://', `file://${path.join(webBuild, 'gob.html')}`, cases);
    failed += await runCases(browser, 'page 127.0.0.1', `http://127.0.0.1:${server.address().port}/index.html`,
      [...cases, ...chosen(makeFolderCases())]);
    if (failed > 0) {
      console.log(`[page] ${failed} case(s) failed`);
      process.exitCode = 1;
    }
  } catch (error) {
    process.exitCode = 1;
    console.log(`[page] FAILED\n${error.stack}`);
  } finally {
    if (browser) await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

run();
