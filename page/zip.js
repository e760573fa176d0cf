// A store-only zip of Blobs, for a download of several files: each file's
// bytes go from its Blob into the zip's parts untouched; the CRC the zip
// needs is computed over windows of the Blob, so no file is read whole.
'use strict';

const CrcWindow = 8 << 20;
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

// The CRC of each Blob, read as one run of windows over all of them: a
// read costs milliseconds however small, and an archive's files are many.
async function crcsOf(blobs, onFile) {
  const crcs = [];
  const whole = new Blob(blobs);
  let file = 0;
  let fileEnd = 0;
  let crc = 0xffffffff;
  const finishFiles = (at) => {
    while (file < blobs.length && fileEnd + blobs[file].size <= at) {
      crcs.push((crc ^ 0xffffffff) >>> 0);
      fileEnd += blobs[file].size;
      crc = 0xffffffff;
      onFile(++file);
    }
  };
  finishFiles(0);
  for (let at = 0; at < whole.size; at += CrcWindow) {
    const window = new Uint8Array(await whole.slice(at, at + CrcWindow).arrayBuffer());
    let used = 0;
    while (used < window.length) {
      const take = Math.min(window.length - used, fileEnd + blobs[file].size - (at + used));
      crc = crcStep(crc, window.subarray(used, used + take));
      used += take;
      finishFiles(at + used);
    }
  }
  return crcs;
}

function header(size) {
  const bytes = new Uint8Array(size);
  return { bytes, view: new DataView(bytes.buffer) };
}

// files: [{ name (a string, "/" between parts), blob }]; onFile(done)
// hears of each file's CRC computed.
async function zipOf(files, onFile = () => {}) {
  const encoder = new TextEncoder();
  const crcs = await crcsOf(files.map(({ blob }) => blob), onFile);
  const parts = [];
  const central = [];
  let offset = 0;
  for (const [done, { name, blob }] of files.entries()) {
    const nameBytes = encoder.encode(name);
    const crc = crcs[done];
    const local = header(30 + nameBytes.length);
    local.view.setUint32(0, 0x04034b50, true);
    local.view.setUint16(4, 10, true);
    local.view.setUint16(6, Utf8Flag, true);
    local.view.setUint16(12, DosDate, true);
    local.view.setUint32(14, crc, true);
    local.view.setUint32(18, blob.size, true);
    local.view.setUint32(22, blob.size, true);
    local.view.setUint16(26, nameBytes.length, true);
    local.bytes.set(nameBytes, 30);
    const entry = header(46 + nameBytes.length);
    entry.view.setUint32(0, 0x02014b50, true);
    entry.view.setUint16(4, 10, true);
    entry.view.setUint16(6, 10, true);
    entry.view.setUint16(8, Utf8Flag, true);
    entry.view.setUint16(14, DosDate, true);
    entry.view.setUint32(16, crc, true);
    entry.view.setUint32(20, blob.size, true);
    entry.view.setUint32(24, blob.size, true);
    entry.view.setUint16(28, nameBytes.length, true);
    entry.view.setUint32(42, offset, true);
    entry.bytes.set(nameBytes, 46);
    parts.push(local.bytes, blob);
    central.push(entry.bytes);
    offset += local.bytes.length + blob.size;
  }
  const centralSize = central.reduce((sum, bytes) => sum + bytes.length, 0);
  const end = header(22);
  end.view.setUint32(0, 0x06054b50, true);
  end.view.setUint16(8, files.length, true);
  end.view.setUint16(10, files.length, true);
  end.view.setUint32(12, centralSize, true);
  end.view.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end.bytes], { type: 'application/zip' });
}
