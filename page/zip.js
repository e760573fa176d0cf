// A store-only zip, for a download of several files, each given as its
// parts (bytes, or a stretch of a Blob: BrowserVolume.partsOf): the bytes
// go into the zip's parts untouched, as slices of the Blob; the CRC the zip
// needs is computed over windows of it, so no file is read whole.
'use strict';

const CrcWindow = 8 << 20;
// A file up to this size goes into the zip as a copy of the bytes read for
// its CRC, not as a slice of its Blob: Chromium makes each slice through
// its browser process, and thousands take seconds. The copies become a Blob
// every ChunkSize bytes.
const SmallFile = 64 << 10;
const ChunkSize = 16 << 20;
const Utf8Flag = 0x0800;
const DosDate = (1 << 5) | 1;  // 1980-01-01: the archive keeps no times

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crcStep(crc, bytes) {
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

// Reads a Blob through one window of CrcWindow bytes: an archive's files
// are stretches of it in its order, so most reads are in the window.
class WindowReader {
  constructor() {
    this.blob = null;
    this.start = 0;
    this.bytes = new Uint8Array(0);
  }

  async windowAt(blob, at) {
    if (blob !== this.blob || at < this.start || at >= this.start + this.bytes.length) {
      this.blob = blob;
      this.start = at;
      this.bytes = new Uint8Array(await blob.slice(at, at + CrcWindow).arrayBuffer());
    }
    return this;
  }
}

// The CRC of a file's parts; keep(bytes) is given each stretch read.
async function crcOfParts(parts, reader, keep) {
  let crc = 0xffffffff;
  for (const part of parts) {
    if (part.bytes) {
      crc = crcStep(crc, part.bytes);
      keep(part.bytes);
      continue;
    }
    const end = part.offset + part.length;
    for (let at = part.offset; at < end;) {
      const window = await reader.windowAt(part.blob, at);
      const take = Math.min(end - at, window.start + window.bytes.length - at);
      const bytes = window.bytes.subarray(at - window.start, at - window.start + take);
      crc = crcStep(crc, bytes);
      keep(bytes);
      at += take;
    }
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function sizeOfParts(parts) {
  return parts.reduce((sum, part) => sum + (part.bytes ? part.bytes.length : part.length), 0);
}

function header(size) {
  const bytes = new Uint8Array(size);
  return { bytes, view: new DataView(bytes.buffer) };
}

// files: [{ name (a string, "/" between parts), parts }]; onFile(done)
// hears of each file's CRC computed.
async function zipOf(files, onFile = () => {}) {
  const encoder = new TextEncoder();
  const reader = new WindowReader();
  const zipParts = [];
  let chunk = [];
  let chunkSize = 0;
  const flush = () => {
    if (chunk.length > 0) zipParts.push(new Blob(chunk));
    chunk = [];
    chunkSize = 0;
  };
  const add = (bytes) => {
    chunk.push(bytes);
    chunkSize += bytes.length;
    if (chunkSize >= ChunkSize) flush();
  };
  const central = [];
  let offset = 0;
  for (const [done, { name, parts }] of files.entries()) {
    const nameBytes = encoder.encode(name);
    const size = sizeOfParts(parts);
    const copied = [];
    const crc = await crcOfParts(parts, reader, size <= SmallFile ? (bytes) => copied.push(bytes.slice()) : () => {});
    const local = header(30 + nameBytes.length);
    local.view.setUint32(0, 0x04034b50, true);
    local.view.setUint16(4, 10, true);
    local.view.setUint16(6, Utf8Flag, true);
    local.view.setUint16(12, DosDate, true);
    local.view.setUint32(14, crc, true);
    local.view.setUint32(18, size, true);
    local.view.setUint32(22, size, true);
    local.view.setUint16(26, nameBytes.length, true);
    local.bytes.set(nameBytes, 30);
    const entry = header(46 + nameBytes.length);
    entry.view.setUint32(0, 0x02014b50, true);
    entry.view.setUint16(4, 10, true);
    entry.view.setUint16(6, 10, true);
    entry.view.setUint16(8, Utf8Flag, true);
    entry.view.setUint16(14, DosDate, true);
    entry.view.setUint32(16, crc, true);
    entry.view.setUint32(20, size, true);
    entry.view.setUint32(24, size, true);
    entry.view.setUint16(28, nameBytes.length, true);
    entry.view.setUint32(42, offset, true);
    entry.bytes.set(nameBytes, 46);
    add(local.bytes);
    if (size <= SmallFile) {
      copied.forEach(add);
    } else {
      flush();
      for (const part of parts) zipParts.push(part.bytes || part.blob.slice(part.offset, part.offset + part.length));
    }
    central.push(entry.bytes);
    offset += local.bytes.length + size;
    onFile(done + 1);
  }
  const centralSize = central.reduce((sum, bytes) => sum + bytes.length, 0);
  const end = header(22);
  end.view.setUint32(0, 0x06054b50, true);
  end.view.setUint16(8, files.length, true);
  end.view.setUint16(10, files.length, true);
  end.view.setUint32(12, centralSize, true);
  end.view.setUint32(16, offset, true);
  flush();
  return new Blob([...zipParts, ...central, end.bytes], { type: 'application/zip' });
}
