// The volume over node's file system, for the tests: names as bytes
// (Buffers) beneath one real folder, which nothing leaves; a relative name
// starts from the run's current folder beneath it, and a ".." part at the
// top stays at the top. A link is neither file nor folder here, as the
// browser's volume has none. Errors are node's own, with their errno names.
'use strict';

const fs = require('fs');

const Slash = 0x2f;
const Dot = 0x2e;
// The bytes a copy moves at a time, in JavaScript's memory, never the module's.
const CopyWindow = 1 << 20;
const Kind = { File: 1, Folder: 2, Other: 3 };

function partsOf(name, parts = []) {
  let start = 0;
  for (let i = 0; i <= name.length; ++i) {
    if (i < name.length && name[i] !== Slash) continue;
    const part = name.subarray(start, i);
    start = i + 1;
    if (part.length === 0 || (part.length === 1 && part[0] === Dot)) continue;
    if (part.length === 2 && part[0] === Dot && part[1] === Dot) {
      parts.pop();
    } else {
      parts.push(part);
    }
  }
  return parts;
}

function statusOf(stat) {
  return {
    kind: stat.isFile() ? Kind.File : stat.isDirectory() ? Kind.Folder : Kind.Other,
    readOnly: (stat.mode & 0o222n) === 0n,
    size: Number(stat.size),
    time: Number(stat.mtimeMs / 1000n),
    device: Number(stat.dev),
    index: Number(stat.ino),
  };
}

// The process's umask, read without setting it (process.umask() alone is deprecated).
function currentUmask() {
  try {
    const line = fs.readFileSync('/proc/self/status', 'latin1').match(/^Umask:\s*([0-7]+)/m);
    if (line) return parseInt(line[1], 8);
  } catch (error) {
    // No /proc: the usual mask.
  }
  return 0o022;
}

class NodeVolume {
  // current: the run's current folder, a path beneath folder ("" for itself).
  constructor(folder, current = '') {
    this.root = Buffer.from(fs.realpathSync(folder));
    this.current = partsOf(Buffer.from(current));
    this.files = new Map();
    this.nextHandle = 3;
    this.window = Buffer.alloc(CopyWindow);
  }

  path(name) {
    const pieces = [this.root];
    const start = name.length > 0 && name[0] === Slash ? [] : this.current.slice();
    for (const part of partsOf(name, start)) pieces.push(Buffer.of(Slash), part);
    return Buffer.concat(pieces);
  }

  fd(handle) {
    const fd = this.files.get(handle);
    if (fd === undefined) throw Object.assign(new Error('no such handle'), { code: 'EBADF' });
    return fd;
  }

  stat(name) {
    return statusOf(fs.lstatSync(this.path(name), { bigint: true }));
  }

  list(name) {
    const folder = this.path(name);
    return fs.readdirSync(folder, { encoding: 'buffer' }).map((entry) => ({
      name: entry,
      status: statusOf(fs.lstatSync(Buffer.concat([folder, Buffer.of(Slash), entry]), { bigint: true })),
    }));
  }

  open(name, how) {
    const { O_RDONLY, O_RDWR, O_CREAT, O_EXCL, O_NOFOLLOW, O_NONBLOCK } = fs.constants;
    const flags = {
      read: O_RDONLY | O_NOFOLLOW | O_NONBLOCK,
      update: O_RDWR | O_NOFOLLOW | O_NONBLOCK,
      create: O_RDWR | O_CREAT | O_EXCL,
    }[how];
    const fd = fs.openSync(this.path(name), flags, 0o666);
    const handle = this.nextHandle++;
    this.files.set(handle, fd);
    return handle;
  }

  status(handle) {
    return statusOf(fs.fstatSync(this.fd(handle), { bigint: true }));
  }

  read(handle, buffer, position) {
    return fs.readSync(this.fd(handle), buffer, 0, buffer.length, position);
  }

  write(handle, buffer, position) {
    return fs.writeSync(this.fd(handle), buffer, 0, buffer.length, position);
  }

  truncate(handle, size) {
    fs.ftruncateSync(this.fd(handle), size);
  }

  copy(from, fromPosition, to, toPosition, count) {
    let moved = 0;
    while (moved < count) {
      const got = fs.readSync(this.fd(from), this.window, 0, Math.min(CopyWindow, count - moved),
        fromPosition + moved);
      if (got === 0) break;
      const put = fs.writeSync(this.fd(to), this.window, 0, got, toPosition + moved);
      moved += put;
      if (put < got) break;
    }
    return moved;
  }

  close(handle) {
    const fd = this.fd(handle);
    this.files.delete(handle);
    fs.closeSync(fd);
  }

  sync(handle) {
    fs.fsyncSync(this.fd(handle));
  }

  mode(handle) {
    return fs.fstatSync(this.fd(handle)).mode & 0o777;
  }

  // -1: the permissions of any new file, 0666 less the umask.
  setMode(handle, mode) {
    fs.fchmodSync(this.fd(handle), mode === -1 ? 0o666 & ~currentUmask() : mode);
  }

  makeFolder(name) {
    fs.mkdirSync(this.path(name), 0o777);
  }

  // Without replacing: a link fails on a name taken, then the old name goes.
  rename(from, to, replace) {
    if (replace) {
      fs.renameSync(this.path(from), this.path(to));
      return;
    }
    fs.linkSync(this.path(from), this.path(to));
    fs.unlinkSync(this.path(from));
  }

  remove(name) {
    fs.unlinkSync(this.path(name));
  }
}

module.exports = { NodeVolume };
