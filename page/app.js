// The page: an archive opened (picked or dropped), its entries listed, a
// preview, extraction, packing, adding and removing, every step one of the
// programs' command lines run in the worker, whose output the log shows.
'use strict';

// The preview shows the first mebibyte of an entry.
const PreviewBytes = 1 << 20;
const HexBytesPerLine = 16;
// The log keeps this much of one run's standard output.
const LogOutputBytes = 64 << 10;
// A folder name the page's own files take in a run's tree.
const PageFolder = '.gob-page';
const NamesListFile = `${PageFolder}/names`;

const byId = (id) => document.getElementById(id);
const engine = new Engine(logRun);
const list = new EntryList(byId('rows'), showSelection);
// The open archive: its File, the entries gob lists, the entries whose data gob test finds outside it.
let archive = null;
let cancelling = null;

// ---- The log and the work in progress ----

function logRun({ program, args, code, stdout, stderr }) {
  const log = byId('log');
  const shownOutput = stdout.length > LogOutputBytes
    ? `${stdout.slice(0, LogOutputBytes)}\n... (${stdout.length - LogOutputBytes} more characters)\n` : stdout;
  const block = document.createElement('div');
  block.className = 'run';
  block.dataset.code = code;
  const line = (text, className) => {
    const part = document.createElement('pre');
    part.className = className;
    part.textContent = text;
    block.append(part);
  };
  line(`$ ${[program, ...args].join(' ')}`, 'command');
  if (shownOutput) line(shownOutput, 'stdout');
  if (stderr) line(stderr, 'stderr');
  line(`exit code ${code}`, 'code');
  log.append(block);
  log.scrollTop = log.scrollHeight;
}

function say(text, className = '') {
  const status = byId('status');
  status.textContent = text;
  status.className = className;
}

// Runs a step with its name and a Cancel button shown; a cancelled step
// ends quietly with the status saying so.
async function busy(label, work) {
  const controller = new AbortController();
  cancelling = controller;
  document.body.classList.add('busy');
  say(label);
  byId('progress').removeAttribute('value');
  try {
    return await work(controller.signal);
  } catch (error) {
    if (error.name === 'Cancelled' || controller.signal.aborted) {
      say(`${label}: cancelled`, 'problem');
      return null;
    }
    say(`${label}: ${error.message}`, 'problem');
    throw error;
  } finally {
    cancelling = null;
    document.body.classList.remove('busy');
  }
}

function cancel() {
  if (!cancelling) return;
  cancelling.abort();
  engine.cancel();
}

function progress(done, total) {
  byId('progress').max = total;
  byId('progress').value = done;
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// ---- Opening an archive ----

function archiveTree(extra = []) {
  return { files: [{ name: archive.file.name, blob: archive.file }, ...extra] };
}

async function openArchive(file) {
  archive = { file, entries: [], outside: new Set() };
  byId('archive-name').textContent = file.name;
  document.body.classList.add('open');
  await busy(`Opening ${file.name}`, async () => {
    const listed = await engine.run('gob', ['list', '--json', '--', file.name], archiveTree());
    archive.entries = entriesOf(listed.stdout);
    list.setEntries(archive.entries);
    const tested = await engine.run('gob', ['test', '--', file.name], archiveTree());
    showVerdict(tested, listed);
    // gob's exit code 2: no archive to work on (not a GOB, a bad header);
    // its reason stays on top, and nothing offers to extract or change it.
    const unusable = listed.code === 2;
    document.body.classList.toggle('unusable', unusable);
    if (unusable) return say(`${file.name}: not opened, not a usable archive`, 'problem');
    say(`${file.name}: ${archive.entries.length} entries`);
  });
}

function entriesOf(json) {
  let entries = [];
  try {
    entries = JSON.parse(json);
  } catch (error) {
    // No list: gob said why, on standard error, in the log and the verdict.
  }
  return entries.map((entry, i) => ({ ...entry, number: i + 1 }));
}

// gob test's lines on top: sound, or each problem and note named.
function showVerdict(tested, listed) {
  const verdict = byId('verdict');
  verdict.className = tested.code === 0 ? 'sound' : 'problems';
  const lines = [tested.stdout, tested.stderr].join('').trim().split('\n').filter(Boolean);
  if (listed.code !== 0 && listed.stderr) lines.unshift(...listed.stderr.trim().split('\n'));
  verdict.replaceChildren(...[...new Set(lines)].map((text) => {
    const line = document.createElement('div');
    line.textContent = text;
    if (/^[^:]*: note: |note: /.test(text)) line.className = 'note';
    return line;
  }));
  for (const text of lines) {
    const found = /entry (\d+) \(.*\): its data lie outside the file/.exec(text);
    if (found) archive.outside.add(Number(found[1]));
  }
}

// ---- Search and sorting ----

const Wildcards = /[*?[]/;
let searchNumber = 0;

// Plain text finds names holding it, any letter case; a pattern is gob's,
// matched by gob list itself.
async function search(query) {
  const number = ++searchNumber;
  if (!query) return list.show(archive.entries);
  if (!Wildcards.test(query)) {
    const wanted = query.toLowerCase();
    return list.show(archive.entries.filter((entry) => entry.name.toLowerCase().includes(wanted)));
  }
  const listed = await engine.run('gob', ['list', '--json', '--', archive.file.name, query], archiveTree());
  if (number !== searchNumber) return undefined;
  const chosen = new Set(entriesOf(listed.stdout).map((entry) => entry.raw));
  return list.show(archive.entries.filter((entry) => chosen.has(entry.raw)));
}

let sortKey = 'number';
let sortDescending = false;

function sortBy(key) {
  sortDescending = key === sortKey ? !sortDescending : false;
  sortKey = key;
  list.sortBy(key, sortDescending);
  for (const header of document.querySelectorAll('#columns [data-key]')) {
    header.dataset.sorted = header.dataset.key === key ? (sortDescending ? 'down' : 'up') : '';
  }
}

// ---- Preview ----

function showSelection(selected) {
  byId('selected-count').textContent = `${selected.length} selected`;
  if (selected.length === 1) preview(selected[0]);
  else byId('preview').replaceChildren();
}

async function preview(entry) {
  const pane = byId('preview');
  const heading = document.createElement('div');
  heading.className = 'heading';
  heading.textContent = `${entry.name} (${entry.size.toLocaleString('en')} bytes)`;
  if (archive.outside.has(entry.number)) {
    const refusal = document.createElement('div');
    refusal.className = 'problem';
    refusal.textContent = 'gob test: its data lie outside the file; nothing to show';
    pane.replaceChildren(heading, refusal);
    return;
  }
  const length = Math.min(entry.size, PreviewBytes);
  const bytes = new Uint8Array(await archive.file.slice(entry.offset, entry.offset + length).arrayBuffer());
  const body = document.createElement('pre');
  const text = textOf(bytes);
  body.className = text === null ? 'hex' : 'text';
  body.textContent = text === null ? hexOf(bytes) : text;
  const parts = [heading, body];
  if (entry.size > length) {
    const more = document.createElement('div');
    more.className = 'more';
    more.textContent = `the first ${length.toLocaleString('en')} bytes of ${entry.size.toLocaleString('en')}`;
    parts.push(more);
  }
  pane.replaceChildren(...parts);
}

// Text where the bytes are UTF-8 (or ASCII) without control bytes but tab and line ends.
function textOf(bytes) {
  for (const byte of bytes) {
    if (byte < 0x20 && byte !== 0x09 && byte !== 0x0a && byte !== 0x0d) return null;
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch (error) {
    // A cut-off last character is still text.
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes.subarray(0, Math.max(0, bytes.length - 3)));
    } catch (again) {
      return null;
    }
  }
}

function hexOf(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += HexBytesPerLine) {
    const row = bytes.subarray(at, at + HexBytesPerLine);
    const hex = [...row].map((byte) => byte.toString(16).padStart(2, '0')).join(' ');
    const shown = [...row].map((byte) => (byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : '.')).join('');
    lines.push(`${at.toString(16).padStart(8, '0')}  ${hex.padEnd(3 * HexBytesPerLine)} ${shown}`);
  }
  return lines.join('\n');
}

// ---- Extraction, adding and removing ----

// The stored names, NUL after each, for a run's -T with --null.
function namesList(entries) {
  const bytes = [];
  for (const { raw } of entries) {
    for (let i = 0; i < raw.length; i += 2) bytes.push(parseInt(raw.slice(i, i + 2), 16));
    bytes.push(0);
  }
  return { name: NamesListFile, blob: new Blob([new Uint8Array(bytes)]) };
}

// Extracts the entries (all when none are given) in the worker; gives the
// files written, each as its parts (mostly slices of the archive).
async function extracted(entries) {
  const chosen = entries ? ['--null', '-T', NamesListFile] : [];
  const run = await engine.run('gob', ['extract', ...chosen, '--', archive.file.name],
    archiveTree(entries ? [namesList(entries)] : []));
  showRefusals(run);
  return run.changes.written;
}

function showRefusals(run) {
  const refusals = byId('refusals');
  refusals.textContent = run.stderr;
  refusals.hidden = !run.stderr;
}

function downloadName(shown) {
  return shown.split('/').pop();
}

async function extractToDownload(entries) {
  await busy('Extracting', async (signal) => {
    const written = await extracted(entries);
    if (written.length === 0) return say('Nothing extracted', 'problem');
    if (written.length === 1) {
      download(blobOfParts(written[0].parts), downloadName(written[0].shown));
      return say(`Extracted ${written[0].shown}`);
    }
    say(`Zipping ${written.length} files`);
    const zip = await zipOf(written.map(({ shown, parts }) => ({ name: shown, parts })), (done) => {
      if (signal.aborted) throw new Cancelled();
      progress(done, written.length);
    });
    download(zip, `${archive.file.name.replace(/\.[^.]*$/, '')}.zip`);
    return say(`Extracted ${written.length} files into a zip`);
  });
}

async function extractToFolder(entries) {
  const folder = await window.showDirectoryPicker({ mode: 'readwrite' });
  await busy('Extracting into a folder', async (signal) => {
    const written = await extracted(entries);
    const files = written.map(({ shown, parts }) => ({ shown, blob: blobOfParts(parts) }));
    await writeChangesToFolderHandle(folder, { folders: [], written: files, removed: [] }, signal);
    say(`Extracted ${written.length} files into ${folder.name}`);
  });
}

function changedArchive(run) {
  return run.changes.written.find(({ shown }) => shown === archive.file.name);
}

// The archive a run changed, offered as a download and opened in place of the old one.
async function replaceArchive(run) {
  const changed = changedArchive(run);
  if (!changed) return say(`${archive.file.name} is unchanged`, 'problem');
  const file = new File([blobOfParts(changed.parts)], archive.file.name);
  download(file, file.name);
  return openArchive(file);
}

async function addFiles(files) {
  const added = [...files].map((file) => ({ name: file.name, blob: file }));
  const run = await busy('Adding', () => engine.run('gob',
    ['add', '-v', '--', archive.file.name, ...added.map(({ name }) => name)], archiveTree(added)));
  if (run) await replaceArchive(run);
}

async function removeEntries(entries) {
  const run = await busy('Removing', () => engine.run('gob',
    ['remove', '-v', '--null', '-T', NamesListFile, '--', archive.file.name],
    archiveTree([namesList(entries)])));
  if (run) await replaceArchive(run);
}

// ---- Packing a folder as bundra does ----

// Small picked files are read here, a few dozen at once, and handed over
// as bytes: the worker's synchronous reads take a millisecond or two each.
const FilesReadAtOnce = 32;
const ReadSmallFile = 64 << 10;
const ReadBudget = 64 << 20;

async function withSmallFilesRead({ files, folders }) {
  let budget = ReadBudget;
  const small = files.filter(({ blob }) => blob.size <= ReadSmallFile && (budget -= blob.size) >= 0);
  for (let i = 0; i < small.length; i += FilesReadAtOnce) {
    await Promise.all(small.slice(i, i + FilesReadAtOnce).map(async (file) => {
      file.bytes = new Uint8Array(await file.blob.arrayBuffer());
    }));
  }
  return { files, folders };
}

async function pickedFolder() {
  const folder = await window.showDirectoryPicker();
  return { name: folder.name, tree: await treeOfFolderHandle(folder) };
}

// Where the browser offers no folder handle, a folder picked through a
// file input: its files named from the folder picked (no empty folders).
function folderOfInput(files) {
  const name = files[0].webkitRelativePath.split('/')[0];
  const tree = { folders: [], files: [...files].map((file) =>
    ({ name: file.webkitRelativePath.slice(name.length + 1), blob: file })) };
  return { name, tree };
}

async function packFolder(picked) {
  const target = byId('target').value.trim() || picked.name;
  const tree = await withSmallFilesRead(picked.tree);
  const run = await busy(`Packing ${picked.name}`, () => engine.run('bundra', [target], tree));
  if (!run) return;
  const made = run.changes.written.filter(({ shown }) => /^GOB\//.test(shown));
  for (const { shown, parts } of made) download(blobOfParts(parts), downloadName(shown));
  byId('pack-lines').textContent = run.stdout + run.stderr;
  say(made.length ? `Packed ${made.map(({ shown }) => shown).join(', ')}` : 'Nothing packed', made.length ? '' : 'problem');
}

// ---- Wiring ----

function chosenEntries() {
  return list.selection();
}

function reportFailure(promise) {
  promise.catch((error) => {
    if (error.name !== 'AbortError') say(error.message, 'problem');
  });
}

byId('open-input').addEventListener('change', (event) => {
  if (event.target.files[0]) reportFailure(openArchive(event.target.files[0]));
  event.target.value = '';
});
byId('pack-input').addEventListener('change', (event) => {
  if (event.target.files.length) reportFailure(packFolder(folderOfInput(event.target.files)));
  event.target.value = '';
});
byId('add-input').addEventListener('change', (event) => {
  if (event.target.files.length) reportFailure(addFiles(event.target.files));
  event.target.value = '';
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  const file = event.dataTransfer.files[0];
  if (file) reportFailure(openArchive(file));
});
byId('search').addEventListener('input', (event) => reportFailure(search(event.target.value)));
for (const header of document.querySelectorAll('#columns [data-key]')) {
  header.addEventListener('click', () => sortBy(header.dataset.key));
}
const actions = {
  'select-all': () => list.selectAll(),
  'extract-selected': () => extractToDownload(chosenEntries()),
  'extract-all': () => extractToDownload(null),
  'extract-folder': () => extractToFolder(chosenEntries().length ? chosenEntries() : null),
  'remove-selected': () => removeEntries(chosenEntries()),
  pack: async () => packFolder(await pickedFolder()),
  cancel: () => cancel(),
};
for (const [id, action] of Object.entries(actions)) {
  byId(id).addEventListener('click', () => reportFailure(Promise.resolve().then(action)));
}
if (!window.showDirectoryPicker) document.body.classList.add('no-folders');
engine.ready.then(() => {
  document.body.classList.add('ready');
  say('Ready: open or drop a .GOB archive');
});
