// The volume in a browser's worker: a tree that the page hands over before
// a run (picked files as File or Blob, and folders) and takes back after it.
// A synchronous program cannot wait for the browser's promises without
// Asyncify (a bigger, slower module), so the page lists the picked tree
// first and the worker reads the Files synchronously with FileReaderSync.
//
// Names cross as bytes, as the half gives them: a picked file's name
// enters as UTF-8, and a name the run makes is shown as gob shows it, each
// part UTF-8 where its bytes are, else Windows-1252 (shownName).
// A file's content is a list of extents: bytes the run wrote, or a slice
// of a picked Blob; a copy from one file to another copies extents, so an
// entry's data never pass through the module's memory, nor through
// JavaScript's until the page reads the Blob a run's file becomes.
//
// What a browser lacks, each answered here: no links (nothing is one); no
// permission bits (every file may be written, mode 0666, setMode ignored);
// nothing to sync (a file is the page's Blob when the run is over); no
// other process (the tree is this run's alone). Locks and signals are the
// half's (web/replace.cpp, web/process.cpp).
'use strict';

const Slash = 0x2f;
const Dot = 0x2e;
// Bytes read at once from a picked file: each synchronous read costs a
// millisecond or two, so reads go in wide windows.
const ReadAhead = 8 << 20;
const Kind = { File: 1, Folder: 2 };
const Device = 1;

function failure(code) {
  return Object.assign(new Error(code), { code });
}

function keyOf(bytes) {
  let key = '';
  for (const byte of bytes) key += String.fromCharCode(byte);
  return key;
}

function bytesOfKey(key) {
  return Uint8Array.from(key, (character) => character.charCodeAt(0));
}

function partsOf(name, parts) {
  let start = 0;
  for (let i = 0; i <= name.length; ++i) {
    if (i < name.length && name[i] !== Slash) continue;
    const part = name.subarray(start, i);
    start = i + 1;
    if (part.length === 0 || (part.length === 1 && part[0] === Dot)) continue;
    if (part.length === 2 && part[0] === Dot && part[1] === Dot) {
      parts.pop();
    } else {
      parts.push(keyOf(part));
    }
  }
  return parts;
}

const utf8 = new TextDecoder('utf-8', { fatal: true });
const windows1252 = new TextDecoder('windows-1252');

// A stored name (bytes, "/" or "\" between parts) as gob shows it.
function shownName(bytes) {
  const parts = [];
  let start = 0;
  for (let i = 0; i <= bytes.length; ++i) {
    if (i < bytes.length && bytes[i] !== Slash && bytes[i] !== 0x5c) continue;
    const part = bytes.subarray(start, i);
    let text;
    try {
      text = utf8.decode(part);
    } catch (error) {
      text = windows1252.decode(part);
    }
    parts.push(text);
    if (i < bytes.length) parts.push(String.fromCharCode(bytes[i]));
    start = i + 1;
  }
  return parts.join('');
}

// The extents of a file's content, sorted and apart; gaps read as zeros.
class Content {
  // A picked file's content: a Blob, or its bytes already read.
  constructor(blob, bytes = null) {
    if (bytes) {
      this.extents = bytes.length > 0 ? [{ start: 0, length: bytes.length, bytes }] : [];
      this.size = bytes.length;
      return;
    }
    this.extents = blob && blob.size > 0 ? [{ start: 0, length: blob.size, blob, offset: 0 }] : [];
    this.size = blob ? blob.size : 0;
  }

  // Cuts the extents at a position, so that one starts there.
  split(position) {
    for (let i = 0; i < this.extents.length; ++i) {
      const extent = this.extents[i];
      if (position <= extent.start || position >= extent.start + extent.length) continue;
      const head = position - extent.start;
      // Neither part grows in place any more: its buffer holds the other's bytes.
      extent.owned = false;
      const tail = { ...extent, start: position, length: extent.length - head };
      if (extent.bytes) {
        tail.bytes = extent.bytes.subarray(head, extent.length);
        extent.bytes = extent.bytes.subarray(0, head);
      } else {
        tail.offset = extent.offset + head;
      }
      extent.length = head;
      this.extents.splice(i + 1, 0, tail);
      return;
    }
  }

  // Puts extents in place of whatever lay in [start, start + length).
  place(start, length, added) {
    const last = this.extents[this.extents.length - 1];
    if (!last || last.start + last.length <= start) {
      this.extents.push(...added);
      this.size = Math.max(this.size, start + length);
      return;
    }
    this.split(start);
    this.split(start + length);
    const kept = this.extents.filter((e) => e.start + e.length <= start || e.start >= start + length);
    this.extents = kept.concat(added).sort((a, b) => a.start - b.start);
    this.size = Math.max(this.size, start + length);
  }

  write(position, source) {
    const last = this.extents[this.extents.length - 1];
    // Most writes follow the last: they grow its buffer in place.
    if (last && last.owned && last.start + last.length === position && position === this.size) {
      if (last.length + source.length > last.buffer.length) {
        const wider = new Uint8Array(Math.max(2 * last.buffer.length, last.length + source.length));
        wider.set(last.bytes);
        last.buffer = wider;
      }
      last.buffer.set(source, last.length);
      last.length += source.length;
      last.bytes = last.buffer.subarray(0, last.length);
      this.size += source.length;
      return;
    }
    const buffer = Uint8Array.from(source);
    this.place(position, source.length,
      [{ start: position, length: source.length, bytes: buffer, buffer, owned: true }]);
  }

  // The extents that lie in [start, start + length), cut to it.
  slice(start, length) {
    const end = Math.min(start + length, this.size);
    const pieces = [];
    for (const extent of this.extents) {
      const from = Math.max(start, extent.start);
      const to = Math.min(end, extent.start + extent.length);
      if (from >= to) continue;
      const piece = { start: from, length: to - from };
      if (extent.bytes) {
        piece.bytes = extent.bytes.subarray(from - extent.start, to - extent.start);
      } else {
        piece.blob = extent.blob;
        piece.offset = extent.offset + from - extent.start;
      }
      pieces.push(piece);
    }
    return { pieces, end };
  }

  truncate(size) {
    this.split(size);
    this.extents = this.extents.filter((extent) => extent.start < size);
    this.size = size;
  }
}

class BrowserVolume {
  // files: [{ name: "folder/file" (a string, as the browser gives it), blob,
  // and where the page has read them already, bytes (a Uint8Array)}];
  // folders: the names of folders, empty ones included; current: the run's
  // current folder. readBlob(blob, start, end) gives the bytes of a picked
  // file synchronously (FileReaderSync by default, in a worker).
  constructor({ files = [], folders = [], current = '', readBlob = readWithFileReaderSync } = {}) {
    this.nextIndex = 1;
    this.top = this.folder();
    this.readBlob = readBlob;
    this.handles = new Map();
    this.nextHandle = 3;
    this.cache = null;  // the last window read from a picked file
    this.removed = new Set();
    const encoder = new TextEncoder();
    for (const name of folders) this.makeFolders(partsOf(encoder.encode(name), []));
    for (const { name, blob, bytes } of files) {
      const parts = partsOf(encoder.encode(name), []);
      const parent = this.makeFolders(parts.slice(0, -1));
      const file = this.file(blob, bytes);
      file.time = Math.floor((blob.lastModified || 0) / 1000);
      file.changed = false;
      parent.children.set(parts[parts.length - 1], file);
    }
    this.current = partsOf(encoder.encode(current), []);
  }

  folder() {
    return { kind: Kind.Folder, index: this.nextIndex++, time: 0, children: new Map() };
  }

  file(blob, bytes) {
    return { kind: Kind.File, index: this.nextIndex++, time: Math.floor(Date.now() / 1000),
      content: new Content(blob, bytes), changed: true };
  }

  makeFolders(parts) {
    let at = this.top;
    for (const part of parts) {
      if (!at.children.has(part)) at.children.set(part, this.folder());
      at = at.children.get(part);
    }
    return at;
  }

  // The folder a name's last part is in, and that part.
  locate(name) {
    const start = name.length > 0 && name[0] === Slash ? [] : this.current.slice();
    const parts = partsOf(name, start);
    let folder = this.top;
    for (const part of parts.slice(0, -1)) {
      const next = folder.children.get(part);
      if (!next) throw failure('ENOENT');
      if (next.kind !== Kind.Folder) throw failure('ENOTDIR');
      folder = next;
    }
    return { folder, leaf: parts.length > 0 ? parts[parts.length - 1] : null, parts };
  }

  lookup(name) {
    const { folder, leaf } = this.locate(name);
    if (leaf === null) return folder;
    const node = folder.children.get(leaf);
    if (!node) throw failure('ENOENT');
    return node;
  }

  statusOf(node) {
    return { kind: node.kind, readOnly: false, size: node.kind === Kind.File ? node.content.size : 0,
      time: node.time, device: Device, index: node.index };
  }

  node(handle) {
    const node = this.handles.get(handle);
    if (!node) throw failure('EBADF');
    return node;
  }

  stat(name) {
    return this.statusOf(this.lookup(name));
  }

  list(name) {
    const folder = this.lookup(name);
    if (folder.kind !== Kind.Folder) throw failure('ENOTDIR');
    return [...folder.children].map(([key, node]) => ({ name: bytesOfKey(key), status: this.statusOf(node) }));
  }

  open(name, how) {
    let node;
    if (how === 'create') {
      const { folder, leaf, parts } = this.locate(name);
      if (leaf === null || folder.children.has(leaf)) throw failure('EEXIST');
      node = this.file(null);
      folder.children.set(leaf, node);
      this.removed.delete(parts.join('/'));
    } else {
      node = this.lookup(name);
      if (how === 'update' && node.kind === Kind.Folder) throw failure('EISDIR');
    }
    const handle = this.nextHandle++;
    this.handles.set(handle, node);
    return handle;
  }

  status(handle) {
    return this.statusOf(this.node(handle));
  }

  read(handle, buffer, position) {
    const node = this.node(handle);
    if (node.kind !== Kind.File) throw failure('EISDIR');
    const { pieces, end } = node.content.slice(position, buffer.length);
    if (end <= position) return 0;
    buffer.fill(0, 0, end - position);
    for (const piece of pieces) {
      const bytes = piece.bytes || this.readPicked(piece.blob, piece.offset, piece.length);
      buffer.set(bytes, piece.start - position);
    }
    return end - position;
  }

  // A picked file's bytes, from the window read last where it holds them.
  readPicked(blob, offset, length) {
    const cache = this.cache;
    if (!cache || cache.blob !== blob || offset < cache.start ||
        offset + length > cache.start + cache.bytes.length) {
      const end = Math.min(blob.size, offset + Math.max(length, ReadAhead));
      this.cache = { blob, start: offset, bytes: this.readBlob(blob, offset, end) };
    }
    const start = offset - this.cache.start;
    return this.cache.bytes.subarray(start, start + length);
  }

  write(handle, buffer, position) {
    const node = this.node(handle);
    node.content.write(position, buffer);
    node.changed = true;
    return buffer.length;
  }

  truncate(handle, size) {
    const node = this.node(handle);
    node.content.truncate(size);
    node.changed = true;
  }

  copy(from, fromPosition, to, toPosition, count) {
    const source = this.node(from).content;
    const target = this.node(to);
    const { pieces, end } = source.slice(fromPosition, count);
    const moved = Math.max(0, end - fromPosition);
    const shift = toPosition - fromPosition;
    // Written bytes are copied (the source may change them later); a picked
    // file's slice is shared.
    const added = pieces.map((piece) => ({ ...piece, start: piece.start + shift,
      bytes: piece.bytes && Uint8Array.from(piece.bytes) }));
    target.content.place(toPosition, moved, added);
    target.changed = true;
    return moved;
  }

  close(handle) {
    this.node(handle);
    this.handles.delete(handle);
  }

  sync(handle) {
    this.node(handle);
  }

  mode(handle) {
    this.node(handle);
    return 0o666;
  }

  setMode(handle) {
    this.node(handle);
  }

  makeFolder(name) {
    const { folder, leaf } = this.locate(name);
    if (leaf === null || folder.children.has(leaf)) throw failure('EEXIST');
    const made = this.folder();
    made.made = true;
    folder.children.set(leaf, made);
  }

  rename(from, to, replace) {
    const source = this.locate(from);
    const node = source.leaf !== null && source.folder.children.get(source.leaf);
    if (!node) throw failure('ENOENT');
    const target = this.locate(to);
    const taken = target.folder.children.get(target.leaf);
    if (taken && !replace) throw failure('EEXIST');
    if (taken && taken.kind === Kind.Folder) throw failure('EISDIR');
    source.folder.children.delete(source.leaf);
    target.folder.children.set(target.leaf, node);
    this.removed.add(source.parts.join('/'));
    this.removed.delete(target.parts.join('/'));
    node.changed = true;
  }

  remove(name) {
    const { folder, leaf, parts } = this.locate(name);
    const node = leaf !== null && folder.children.get(leaf);
    if (!node) throw failure('ENOENT');
    if (node.kind === Kind.Folder) throw failure('EISDIR');
    folder.children.delete(leaf);
    this.removed.add(parts.join('/'));
  }

  // After a run: every folder it made, every file it wrote, as a Blob (or,
  // given { parts: true }, as its parts: Chromium makes each Blob through its
  // browser process, and thousands take seconds), and every name it removed
  // that no file has now, each name as bytes and as shown.
  changes({ parts = false } = {}) {
    const written = [];
    const folders = [];
    const walk = (folder, prefix) => {
      for (const [key, node] of folder.children) {
        const name = prefix + key;
        if (node.kind === Kind.Folder) {
          if (node.made) folders.push({ name: bytesOfKey(name), shown: shownName(bytesOfKey(name)) });
          walk(node, `${name}/`);
        } else if (node.changed) {
          const content = parts ? { parts: this.partsOf(node) } : { blob: this.blobOf(node) };
          written.push({ name: bytesOfKey(name), shown: shownName(bytesOfKey(name)), ...content });
        }
      }
    };
    walk(this.top, '');
    const removed = [...this.removed].map((key) => ({ name: bytesOfKey(key), shown: shownName(bytesOfKey(key)) }));
    return { folders, written, removed };
  }

  // The whole tree, folders and files, for a page that shows it.
  tree() {
    const entries = [];
    const walk = (folder, prefix) => {
      for (const [key, node] of folder.children) {
        const name = bytesOfKey(prefix + key);
        if (node.kind === Kind.Folder) {
          entries.push({ name, folder: true });
          walk(node, `${prefix}${key}/`);
        } else {
          entries.push({ name, folder: false, blob: this.blobOf(node) });
        }
      }
    };
    walk(this.top, '');
    return entries;
  }

  blobOf(node) {
    return blobOfParts(this.partsOf(node));
  }

  // A file's content as parts: bytes the run wrote, or a stretch of a
  // picked Blob ({ blob, offset, length }).
  partsOf(node) {
    const parts = [];
    let at = 0;
    for (const extent of node.content.extents) {
      if (extent.start > at) parts.push({ bytes: new Uint8Array(extent.start - at) });
      parts.push(extent.bytes ? { bytes: extent.bytes }
        : { blob: extent.blob, offset: extent.offset, length: extent.length });
      at = extent.start + extent.length;
    }
    if (node.content.size > at) parts.push({ bytes: new Uint8Array(node.content.size - at) });
    return parts;
  }
}

// Parts of a file's content (BrowserVolume.partsOf) as one Blob.
function blobOfParts(parts) {
  return new Blob(parts.map((part) => part.bytes || part.blob.slice(part.offset, part.offset + part.length)));
}

// Entries of a folder handle read at once: each is a promise, and one at a
// time is slow.
const FolderReadsAtOnce = 32;
// Files written into a folder handle at once.
const FolderWritesAtOnce = 8;

async function inBatches(items, size, work) {
  for (let i = 0; i < items.length; i += size) await Promise.all(items.slice(i, i + size).map(work));
}

// A picked folder (a FileSystemDirectoryHandle) as the tree a volume takes:
// listed whole before the run, which cannot wait for promises.
async function treeOfFolderHandle(folder) {
  const files = [];
  const folders = [];
  const walk = async (handle, prefix) => {
    const entries = [];
    for await (const entry of handle.values()) entries.push(entry);
    await inBatches(entries, FolderReadsAtOnce, async (entry) => {
      const name = prefix + entry.name;
      if (entry.kind === 'directory') {
        folders.push(name);
        await walk(entry, `${name}/`);
      } else {
        files.push({ name, blob: await entry.getFile() });
      }
    });
  };
  await walk(folder, '');
  return { files, folders };
}

// Writes a run's changes into a folder handle, names as gob shows them.
// Each file is made only once its data are there (the browser makes it
// empty at once, and puts the data in only when it is closed). Once the
// signal is aborted no further file is begun: the files written are whole.
async function writeChangesToFolderHandle(folder, { folders, written, removed }, signal = null) {
  const folderOf = async (parts) => {
    let handle = folder;
    for (const part of parts) handle = await handle.getDirectoryHandle(part, { create: true });
    return handle;
  };
  for (const { shown } of removed) {
    const parts = shown.split('/');
    try {
      await (await folderOf(parts.slice(0, -1))).removeEntry(parts[parts.length - 1]);
    } catch (error) {
      if (error.name !== 'NotFoundError') throw error;
    }
  }
  for (const { shown } of folders) await folderOf(shown.split('/'));
  await inBatches(written, FolderWritesAtOnce, async ({ shown, blob }) => {
    if (signal && signal.aborted) return;
    const parts = shown.split('/');
    const file = await (await folderOf(parts.slice(0, -1))).getFileHandle(parts[parts.length - 1], { create: true });
    const writable = await file.createWritable();
    await writable.write(blob);
    await writable.close();
  });
}

function readWithFileReaderSync(blob, start, end) {
  return new Uint8Array(new FileReaderSync().readAsArrayBuffer(blob.slice(start, end)));
}

if (typeof module !== 'undefined') {
  module.exports = { BrowserVolume, blobOfParts, shownName, treeOfFolderHandle, writeChangesToFolderHandle };
}
