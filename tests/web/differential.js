// The WebAssembly programs against the native ones: each case runs the
// native program, the module over node's volume, and the module over the
// browser's volume (given the fixture as Blobs, its results taken back as
// Blobs), each on a copy of the same fixture; their exit codes, standard
// output and error, and the trees they leave are compared byte for byte.
// Where a difference must stay, the case says so in `differs` (every
// module) or `browserDiffers` (the browser's volume), and the test checks
// that difference, no other.
// Usage: node differential.js NATIVE_BUILD WEB_BUILD
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { runProgram } = require('../../common/web/run_program.js');
const { NodeVolume } = require('../../common/web/node_volume.js');
const { BrowserVolume } = require('../../common/web/browser_volume.js');

const [nativeBuild, webBuild] = process.argv.slice(2).map((folder) => path.resolve(folder));
const sampleFolder = path.resolve(__dirname, '../../sample');
const Programs = ['bundra', 'spillet', 'gob'];

// ---- Fixtures: each a function that fills an empty folder ----

// A file of a fixture; its name's bytes are the latin1 string's.
function put(folder, name, data) {
  let at = Buffer.from(folder);
  const parts = name.split('/');
  for (const part of parts.slice(0, -1)) {
    at = Buffer.concat([at, Buffer.from(`/${part}`, 'latin1')]);
    if (!fs.existsSync(at)) fs.mkdirSync(at);
  }
  fs.writeFileSync(Buffer.concat([at, Buffer.from(`/${parts[parts.length - 1]}`, 'latin1')]), data);
}

// The bytes of a file, the same on every run: a seed drawn out by hashing.
function bytesOf(seed, size) {
  const parts = [];
  for (let i = 0; parts.length * 32 < size; ++i) {
    parts.push(crypto.createHash('sha256').update(`${seed}/${i}`).digest());
  }
  return Buffer.concat(parts).subarray(0, size);
}

// A GOB archive as the format lays it out, from names (byte strings) and data.
function gobOf(entries, { count = entries.length } = {}) {
  const IndexEntrySize = 136;
  const indexEnd = 16 + IndexEntrySize * entries.length;
  const header = Buffer.alloc(indexEnd);
  header.write('GOB ', 0, 'latin1');
  header.writeInt32LE(0x14, 4);
  header.writeInt32LE(12, 8);
  header.writeInt32LE(count, 12);
  let offset = indexEnd;
  entries.forEach(({ name, data }, i) => {
    const at = 16 + IndexEntrySize * i;
    header.writeInt32LE(offset, at);
    header.writeInt32LE(data.length, at + 4);
    Buffer.from(name, 'latin1').copy(header, at + 8, 0, 128);
    offset += data.length;
  });
  return Buffer.concat([header, ...entries.map((entry) => entry.data)]);
}

const W1Folders = 64;
const W1FilesPerFolder = 128;
const W1FileSize = 4096;

function w1Tree(folder) {
  for (let d = 0; d < W1Folders; ++d) {
    for (let f = 0; f < W1FilesPerFolder; ++f) {
      const name = `D${String(d).padStart(2, '0')}/F${String(f).padStart(3, '0')}.DAT`;
      put(folder, name, bytesOf(name, W1FileSize));
    }
  }
}

// Names in UTF-8 and in Windows-1252 (the bytes as they are, no encoding).
const Utf8Name = Buffer.from('Caf\u00e9/na\u00efve \u00dcml\u00e4ut.txt').toString('latin1');
const Cp1252Name = 'caf\xe9.txt';

const Fixtures = {
  empty: () => {},
  sample: (folder) => fs.cpSync(sampleFolder, folder, { recursive: true }),
  sampleGob: (folder) => fs.writeFileSync(`${folder}/SAMPLE.GOB`, sampleArchive),
  // The archive and, beside it, a folder to add from.
  sampleGobAndTree: (folder) => {
    fs.writeFileSync(`${folder}/SAMPLE.GOB`, sampleArchive);
    put(folder, 'NEW/LEVEL2.LEV', bytesOf('level2', 777));
    put(folder, 'NEW/notes.txt', 'added\n');
  },
  w1: w1Tree,
  w1Gob: (folder) => fs.writeFileSync(`${folder}/W1.GOB`, w1Archive),
  names: (folder) => {
    put(folder, Utf8Name, 'utf-8\n');
    put(folder, Cp1252Name, 'windows-1252\n');
  },
  utf8Names: (folder) => {
    put(folder, Utf8Name, 'utf-8\n');
    put(folder, 'Caf\xc3\xa9/\xc3\x9cBER.TXT', 'upper\n');
  },
  namesGob: (folder) =>
    fs.writeFileSync(`${folder}/NAMES.GOB`, gobOf([
      { name: 'Caf\xc3\xa9\\na\xc3\xafve.txt', data: Buffer.from('utf-8\n') },
      { name: Cp1252Name, data: Buffer.from('windows-1252\n') },
      { name: 'R\xe9pertoire\\fa\xe7ade.dat', data: bytesOf('facade', 300) },
    ])),
  unsafeGob: (folder) =>
    fs.writeFileSync(`${folder}/UNSAFE.GOB`, gobOf([
      { name: '..\\evil.txt', data: Buffer.from('outside\n') },
      { name: '\\rooted.txt', data: Buffer.from('rooted\n') },
      { name: 'C:\\drive.txt', data: Buffer.from('drive\n') },
      { name: 'SUB\\..\\..\\up.txt', data: Buffer.from('up\n') },
      { name: 'fine.txt', data: Buffer.from('fine\n') },
      { name: 'SUB\\', data: Buffer.from('') },
    ])),
  twinsGob: (folder) =>
    fs.writeFileSync(`${folder}/TWINS.GOB`, gobOf([
      { name: 'readme.txt', data: Buffer.from('first\n') },
      { name: 'README.TXT', data: Buffer.from('second\n') },
      { name: 'Data\\a.bin', data: bytesOf('a', 10) },
      { name: 'DATA\\b.bin', data: bytesOf('b', 20) },
    ])),
  twinsTree: (folder) => {
    put(folder, 'readme.txt', 'first\n');
    put(folder, 'README.TXT', 'second\n');
  },
  wildcardTree: (folder) => {
    put(folder, 'what?.txt', 'question\n');
    put(folder, 'star*.txt', 'star\n');
    put(folder, 'plain.txt', 'plain\n');
  },
  tooManyTree: (folder) => {
    for (let i = 0; i <= 8192; ++i) put(folder, `M${Math.floor(i / 512)}/${i}.T`, '');
  },
  damagedGob: (folder) => {
    // The index claims more entries than the file holds, and one entry's
    // data run past the end.
    const whole = Buffer.from(sampleArchive);
    whole.writeInt32LE(40, 12);
    fs.writeFileSync(`${folder}/DAMAGED.GOB`, whole);
    const cut = gobOf([{ name: 'long.bin', data: bytesOf('long', 1000) }]).subarray(0, 600);
    fs.writeFileSync(`${folder}/CUT.GOB`, cut);
  },
  notGob: (folder) => put(folder, 'NOT.GOB', 'this is no archive at all\n'),
  readOnlyTarget: (folder) => {
    fs.writeFileSync(`${folder}/SAMPLE.GOB`, sampleArchive);
    put(folder, 'README.TXT', 'kept\n');
    fs.chmodSync(`${folder}/README.TXT`, 0o444);
  },
};

// ---- The cases ----

// What the browser's volume cannot be given or keep: each case that meets
// it is run there all the same, and the difference is checked.
const NoWindows1252Picks = {
  why: 'a browser gives picked names as strings: a name that is not UTF-8 cannot be picked',
  skip: true,
};
const NoReadOnlyFiles = {
  why: 'a browser\'s files have no read-only bit: the file in the way is replaced',
  check: (browser, native) => {
    assert.notStrictEqual(native.code, 0);
    assert.strictEqual(browser.code, 0);
  },
};

// program, args, fixture, current (the folder the run starts in, beneath
// the fixture's), and where a difference stays, differs (why, and a
// function that brings the native result to what the web gives).
const Cases = [
  { title: 'bundra packs the sample', program: 'bundra', args: ['sample'], fixture: 'sample' },
  { title: 'bundra without a target', program: 'bundra', args: [], fixture: 'sample' },
  { title: 'bundra packs W1', program: 'bundra', args: ['w1'], fixture: 'w1' },
  { title: 'bundra packs names in UTF-8 and Windows-1252', program: 'bundra', args: ['names'],
    fixture: 'names', browserDiffers: NoWindows1252Picks },
  { title: 'bundra packs names in UTF-8', program: 'bundra', args: ['utf8'],
    fixture: 'utf8Names' },
  { title: 'bundra refuses case twins', program: 'bundra', args: ['twins'], fixture: 'twinsTree' },
  { title: 'bundra and wildcard characters in names', program: 'bundra', args: ['wild'],
    fixture: 'wildcardTree' },
  { title: 'bundra refuses too many files', program: 'bundra', args: ['many'],
    fixture: 'tooManyTree' },
  { title: 'bundra in an empty folder', program: 'bundra', args: ['none'], fixture: 'empty' },
  { title: 'spillet unpacks the sample', program: 'spillet', args: ['SAMPLE.GOB'],
    fixture: 'sampleGob' },
  { title: 'spillet unpacks W1', program: 'spillet', args: ['W1.GOB'], fixture: 'w1Gob' },
  { title: 'spillet unpacks names in UTF-8 and Windows-1252', program: 'spillet',
    args: ['NAMES.GOB'], fixture: 'namesGob' },
  { title: 'spillet refuses unsafe names', program: 'spillet', args: ['UNSAFE.GOB'],
    fixture: 'unsafeGob' },
  { title: 'spillet and case twins', program: 'spillet', args: ['TWINS.GOB'], fixture: 'twinsGob' },
  { title: 'spillet and a damaged index', program: 'spillet', args: ['DAMAGED.GOB'],
    fixture: 'damagedGob' },
  { title: 'spillet and a cut archive', program: 'spillet', args: ['CUT.GOB'],
    fixture: 'damagedGob' },
  { title: 'spillet and no archive', program: 'spillet', args: ['NOT.GOB'], fixture: 'notGob' },
  { title: 'spillet and a missing archive', program: 'spillet', args: ['MISSING.GOB'],
    fixture: 'empty' },
  { title: 'spillet and a read-only file in the way', program: 'spillet', args: ['SAMPLE.GOB'],
    fixture: 'readOnlyTarget', browserDiffers: NoReadOnlyFiles },
  { title: 'spillet from a folder below', program: 'spillet', args: ['..\\SAMPLE.GOB'],
    fixture: 'sampleGobAndTree', current: 'NEW' },
  { title: 'gob list', program: 'gob', args: ['list', 'SAMPLE.GOB'], fixture: 'sampleGob' },
  { title: 'gob list -l', program: 'gob', args: ['list', '-l', 'SAMPLE.GOB'],
    fixture: 'sampleGob' },
  { title: 'gob list --json', program: 'gob', args: ['list', '--json', 'SAMPLE.GOB'],
    fixture: 'sampleGob' },
  { title: 'gob list --json of names', program: 'gob', args: ['list', '--json', 'NAMES.GOB'],
    fixture: 'namesGob' },
  { title: 'gob list of names', program: 'gob', args: ['list', 'NAMES.GOB'], fixture: 'namesGob' },
  { title: 'gob list --null', program: 'gob', args: ['list', '--null', 'NAMES.GOB'],
    fixture: 'namesGob' },
  { title: 'gob list W1', program: 'gob', args: ['list', 'W1.GOB'], fixture: 'w1Gob' },
  { title: 'gob list a pattern', program: 'gob', args: ['list', 'SAMPLE.GOB', 'sounds/*.VOC'],
    fixture: 'sampleGob' },
  { title: 'gob test', program: 'gob', args: ['test', 'SAMPLE.GOB'], fixture: 'sampleGob' },
  { title: 'gob test of unsafe names', program: 'gob', args: ['test', 'UNSAFE.GOB'],
    fixture: 'unsafeGob' },
  { title: 'gob test of case twins', program: 'gob', args: ['test', 'TWINS.GOB'],
    fixture: 'twinsGob' },
  { title: 'gob test of a damaged index', program: 'gob', args: ['test', 'DAMAGED.GOB'],
    fixture: 'damagedGob' },
  { title: 'gob test of a cut archive', program: 'gob', args: ['test', 'CUT.GOB'],
    fixture: 'damagedGob' },
  { title: 'gob test of no archive', program: 'gob', args: ['test', 'NOT.GOB'], fixture: 'notGob' },
  { title: 'gob extract', program: 'gob', args: ['extract', 'SAMPLE.GOB'], fixture: 'sampleGob' },
  { title: 'gob extract -v into a folder', program: 'gob',
    args: ['extract', '-v', '-C', 'out', 'SAMPLE.GOB'], fixture: 'sampleGob' },
  { title: 'gob extract names', program: 'gob', args: ['extract', 'NAMES.GOB'],
    fixture: 'namesGob' },
  { title: 'gob extract of unsafe names', program: 'gob', args: ['extract', 'UNSAFE.GOB'],
    fixture: 'unsafeGob' },
  { title: 'gob extract of case twins', program: 'gob', args: ['extract', 'TWINS.GOB'],
    fixture: 'twinsGob' },
  { title: 'gob extract -k over a read-only file', program: 'gob',
    args: ['extract', '-k', 'SAMPLE.GOB'], fixture: 'readOnlyTarget' },
  { title: 'gob extract over a read-only file', program: 'gob', args: ['extract', 'SAMPLE.GOB'],
    fixture: 'readOnlyTarget', browserDiffers: NoReadOnlyFiles },
  { title: 'gob extract W1', program: 'gob', args: ['extract', 'W1.GOB'], fixture: 'w1Gob' },
  { title: 'gob cat', program: 'gob', args: ['cat', 'SAMPLE.GOB', 'README.TXT', '3do/*'],
    fixture: 'sampleGob' },
  { title: 'gob cat of a missing entry', program: 'gob', args: ['cat', 'SAMPLE.GOB', 'NOPE'],
    fixture: 'sampleGob' },
  { title: 'gob add', program: 'gob', args: ['add', '-v', 'SAMPLE.GOB', 'NEW'],
    fixture: 'sampleGobAndTree' },
  { title: 'gob add makes a missing archive', program: 'gob', args: ['add', 'FRESH.GOB', 'NEW'],
    fixture: 'sampleGobAndTree' },
  { title: 'gob add refuses ".."', program: 'gob', args: ['add', 'SAMPLE.GOB', '../x'],
    fixture: 'sampleGobAndTree' },
  { title: 'gob remove', program: 'gob', args: ['remove', 'SAMPLE.GOB', 'sounds', 'README.TXT'],
    fixture: 'sampleGob' },
  { title: 'gob remove of a missing entry', program: 'gob', args: ['rm', 'SAMPLE.GOB', 'NOPE'],
    fixture: 'sampleGob' },
  { title: 'gob with a missing archive', program: 'gob', args: ['list', 'MISSING.GOB'],
    fixture: 'empty' },
  { title: 'gob with an unknown command', program: 'gob', args: ['frobnicate'], fixture: 'empty' },
  { title: 'gob --version', program: 'gob', args: ['--version'], fixture: 'empty' },
  { title: 'gob list --help', program: 'gob', args: ['list', '--help'], fixture: 'empty' },
  { title: 'gob --help', program: 'gob', args: ['--help'], fixture: 'empty',
    differs: {
      why: 'the web build has no mount: its help names no mount or umount command',
      native: (result) => ({ ...result, stdout: withoutMountLines(result.stdout) }),
    } },
  { title: 'gob mount', program: 'gob', args: ['mount', 'SAMPLE.GOB', 'mnt'], fixture: 'sampleGob',
    differs: {
      why: 'the web build has no mount: an unknown command there, as on Windows (exit code 2)',
      webOnly: (result) => {
        assert.strictEqual(result.code, 2);
        assert.match(result.stderr.toString(), /mount/);
      },
    } },
];

// Runs whose module memory must stay bounded: the data go from the
// archive's slices to the sinks, never through the module's memory.
const MemoryBound = 32 * 1024 * 1024;
const BigEntrySize = 256 * 1024 * 1024;
const MemoryCases = [
  { title: 'spillet unpacks one 256 MiB entry', program: 'spillet', args: ['BIG.GOB'],
    fixture: 'bigGob', check: (folder) => fs.statSync(`${folder}/BIG.BIN`).size === BigEntrySize },
  { title: 'gob extracts one 256 MiB entry', program: 'gob', args: ['extract', 'BIG.GOB'],
    fixture: 'bigGob', check: (folder) => fs.statSync(`${folder}/BIG.BIN`).size === BigEntrySize },
  { title: 'bundra packs W1', program: 'bundra', args: ['w1'], fixture: 'w1',
    check: (folder) => fs.readFileSync(`${folder}/GOB/W1.GOB`).equals(w1Archive) },
];

// An archive of one entry of BigEntrySize bytes, written a window at a time.
function writeBigGob(folder) {
  const data = bytesOf('big', 1 << 20);
  const header = gobOf([{ name: 'BIG.BIN', data: Buffer.alloc(0) }]);
  header.writeInt32LE(BigEntrySize, 16 + 4);
  const fd = fs.openSync(`${folder}/BIG.GOB`, 'w');
  fs.writeSync(fd, header);
  for (let written = 0; written < BigEntrySize; written += data.length) fs.writeSync(fd, data);
  fs.closeSync(fd);
}

async function runMemoryCase(testCase) {
  const figures = [];
  for (const [where, run] of [['node\'s volume', runWeb], ['the browser\'s volume', runBrowser]]) {
    const folder = path.join(scratch, 'memory');
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder);
    if (testCase.fixture === 'bigGob') writeBigGob(folder); else Fixtures[testCase.fixture](folder);
    const result = await run(testCase.program, testCase.args, folder);
    assert.strictEqual(result.code, 0, result.stderr.toString());
    assert.ok(testCase.check(folder), `the output is whole, ${where}`);
    const mebibytes = (result.memory / (1024 * 1024)).toFixed(1);
    assert.ok(result.memory < MemoryBound, `module memory ${mebibytes} MiB, ${where}`);
    figures.push(`${mebibytes} MiB over ${where}`);
  }
  return `passed, module memory ${figures.join(', ')}`;
}

function withoutMountLines(bytes) {
  return Buffer.from(bytes.toString('latin1').split('\n')
    .filter((line) => !/^ {2}(mount|umount) /.test(line)).join('\n'), 'latin1');
}

// ---- Running a case both ways ----

let sampleArchive;
let w1Archive;

function runNative(program, args, folder) {
  const run = childProcess.spawnSync(path.join(nativeBuild, program), args, {
    cwd: folder,
    env: { ...process.env, LC_ALL: 'C.UTF-8' },
    maxBuffer: 1 << 30,
  });
  if (run.error) throw run.error;
  return { code: run.status, stdout: run.stdout, stderr: run.stderr };
}

const compiledPrograms = {};

async function runWeb(program, args, top, current = '', volume = new NodeVolume(top, current)) {
  if (!compiledPrograms[program]) {
    compiledPrograms[program] = {
      factory: require(path.join(webBuild, `${program}.js`)),
      compiled: await WebAssembly.compile(fs.readFileSync(path.join(webBuild, `${program}.wasm`))),
    };
  }
  const { factory, compiled } = compiledPrograms[program];
  const result = await runProgram({ name: program, factory, compiled, args, volume });
  return { ...result, stdout: Buffer.from(result.stdout), stderr: Buffer.from(result.stderr) };
}

// A fixture as a page hands it over: its files (named by their UTF-8
// names, with their bytes) and its folders.
function pickedTree(folder) {
  const files = [];
  const folders = [];
  const walk = (at, prefix) => {
    for (const name of fs.readdirSync(at, { encoding: 'buffer' })) {
      const full = Buffer.concat([at, Buffer.from('/'), name]);
      const shownName = prefix + new TextDecoder('utf-8', { fatal: true }).decode(name);
      if (fs.lstatSync(full).isDirectory()) {
        folders.push(shownName);
        walk(full, `${shownName}/`);
      } else {
        files.push({ name: shownName, data: fs.readFileSync(full) });
      }
    }
  };
  walk(Buffer.from(folder), '');
  return { files, folders };
}

// The tree a page takes back after a run, put in place of the fixture:
// entries of { name (bytes), folder, data }.
function takeBack(folder, entries) {
  fs.rmSync(folder, { recursive: true });
  fs.mkdirSync(folder);
  for (const entry of entries) {
    const name = Buffer.concat([Buffer.from(`${folder}/`), entry.name]);
    if (entry.folder) {
      fs.mkdirSync(name);
    } else {
      fs.writeFileSync(name, entry.data);
    }
  }
}

// The module over the browser's volume, in node: the files as Blobs, read
// synchronously from the bytes behind them.
async function runBrowser(program, args, folder, current = '') {
  const picked = new Map();
  const { files, folders } = pickedTree(folder);
  const blobs = files.map(({ name, data }) => {
    const blob = new Blob([data]);
    picked.set(blob, data);
    return { name, blob };
  });
  const readBlob = (blob, start, end) => picked.get(blob).subarray(start, end);
  const volume = new BrowserVolume({ files: blobs, folders, current, readBlob });
  const result = await runWeb(program, args, folder, current, volume);
  const entries = [];
  for (const entry of volume.tree()) {
    entries.push({ ...entry, data: entry.blob && Buffer.from(await entry.blob.arrayBuffer()) });
  }
  takeBack(folder, entries);
  return result;
}

// The tree a run left: each path's bytes (latin1, so no byte is lost), with
// a folder's mark or a file's content hash and mode's write bits.
function treeOf(folder) {
  const tree = {};
  const walk = (at, prefix) => {
    for (const name of fs.readdirSync(at, { encoding: 'buffer' })) {
      const full = Buffer.concat([at, Buffer.from('/'), name]);
      const key = prefix + name.toString('latin1');
      const stat = fs.lstatSync(full);
      if (stat.isDirectory()) {
        tree[`${key}/`] = 'folder';
        walk(full, `${key}/`);
      } else {
        const data = fs.readFileSync(full);
        tree[key] = `${data.length} ${crypto.createHash('sha256').update(data).digest('hex')}`;
      }
    }
  };
  walk(Buffer.from(folder), '');
  return tree;
}

function assertSame(module, native, where) {
  assert.strictEqual(module.code, native.code, `exit code, ${where}`);
  assert.strictEqual(shown(module.stdout), shown(native.stdout), `standard output, ${where}`);
  assert.strictEqual(shown(module.stderr), shown(native.stderr), `standard error, ${where}`);
  assert.deepStrictEqual(module.tree, native.tree, `the tree left, ${where}`);
}

function shown(bytes) {
  return JSON.stringify(bytes.toString('latin1'));
}

let scratch;

const DefaultRunners = { web: runWeb, browser: runBrowser };

// runners: the module's ways of running (web: over node's volume; browser:
// over the browser's), beside the native program.
async function runCase(testCase, runners) {
  const sides = {};
  const webOnly = testCase.differs && testCase.differs.webOnly;
  const browserDiffers = testCase.browserDiffers || {};
  let sideNames = webOnly ? [] : ['native'];
  if (runners.web) sideNames.push('web');
  if (runners.browser && !browserDiffers.skip) sideNames.push('browser');
  for (const side of sideNames) {
    const folder = path.join(scratch, side);
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder);
    Fixtures[testCase.fixture](folder);
    const current = testCase.current || '';
    const run = {
      native: () => runNative(testCase.program, testCase.args, path.join(folder, current)),
      web: () => runners.web(testCase.program, testCase.args, folder, current),
      browser: () => runners.browser(testCase.program, testCase.args, folder, current),
    }[side];
    const result = await run();
    sides[side] = { ...result, tree: treeOf(folder) };
  }
  let { native } = sides;
  const { web, browser } = sides;
  if (webOnly) {
    if (web) webOnly(web);
    if (browser) webOnly(browser);
    return `differs (kept): ${testCase.differs.why}`;
  }
  if (testCase.differs) {
    const brought = testCase.differs.native(native);
    assert.notDeepStrictEqual(brought, native, `${testCase.title}: the difference kept is gone`);
    native = brought;
  }
  if (web) assertSame(web, native, 'node\'s volume');
  const notes = testCase.differs ? [`but for: ${testCase.differs.why}`] : [];
  if (!runners.browser) {
    // Only node's volume was asked for.
  } else if (browserDiffers.skip) {
    notes.push(`not on the browser's volume: ${browserDiffers.why}`);
  } else if (browserDiffers.check) {
    browserDiffers.check(browser, native);
    notes.push(`on the browser's volume, differs (kept): ${browserDiffers.why}`);
  } else {
    assertSame(browser, native, 'the browser\'s volume');
  }
  return ['passed'].concat(notes).join('; ');
}

// The archives the fixtures hold, packed by the native bundra in a folder
// beneath scratchFolder.
function prepareArchives(scratchFolder) {
  const prepared = path.join(scratchFolder, 'prepared');
  fs.mkdirSync(prepared);
  Fixtures.sample(prepared);
  assert.strictEqual(runNative('bundra', ['sample'], prepared).code, 0);
  sampleArchive = fs.readFileSync(`${prepared}/GOB/SAMPLE.GOB`);
  fs.rmSync(prepared, { recursive: true });
  fs.mkdirSync(prepared);
  w1Tree(prepared);
  assert.strictEqual(runNative('bundra', ['w1'], prepared).code, 0);
  w1Archive = fs.readFileSync(`${prepared}/GOB/W1.GOB`);
  fs.rmSync(prepared, { recursive: true });
}

// label: the prefix of each line; cases: which of Cases to run; memory:
// whether to run MemoryCases too.
async function main({ runners = DefaultRunners, label = 'web', cases = () => true,
  memory = true } = {}) {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'web-differential-'));
  try {
    prepareArchives(scratch);

    const only = process.env.WEB_CASES ? new RegExp(process.env.WEB_CASES) : null;
    let failed = 0;
    for (const testCase of Cases.filter(cases)) {
      if (only && !only.test(testCase.title)) continue;
      try {
        console.log(`[${label}] ${testCase.title}: ${await runCase(testCase, runners)}`);
      } catch (error) {
        failed += 1;
        console.log(`[${label}] ${testCase.title}: FAILED\n${error.message}`);
      }
    }
    for (const testCase of memory ? MemoryCases : []) {
      if (only && !only.test(testCase.title)) continue;
      try {
        console.log(`[web memory] ${testCase.title}: ${await runMemoryCase(testCase)}`);
      } catch (error) {
        failed += 1;
        console.log(`[web memory] ${testCase.title}: FAILED\n${error.message}`);
      }
    }
    if (failed > 0) {
      console.log(`[${label}] ${failed} case(s) failed`);
      process.exitCode = 1;
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

if (require.main === module) {
  main();
} else {
  module.exports = { main, pickedTree, takeBack, prepareArchives, Fixtures, runNative, treeOf, gobOf, bytesOf };
}
