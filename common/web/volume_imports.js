// The web half's calls into the volume that the page (or node) gives each
// run as Module.volume, with the run's standard streams as Module.streams.
// Names cross as bytes (Uint8Array), never as strings, so every byte of a
// stored name survives. A volume throws an Error whose code is an errno
// name ('ENOENT'); the half receives it as a negative errno.
mergeInto(LibraryManager.library, {
  $volumeName: function (pointer, length) {
    return HEAPU8.slice(pointer, pointer + length);
  },
  // The six doubles of a WebStatus (web.h).
  $volumeStatus: function (pointer, status) {
    const at = pointer >> 3;
    HEAPF64[at] = status.kind;
    HEAPF64[at + 1] = status.readOnly ? 1 : 0;
    HEAPF64[at + 2] = status.size;
    HEAPF64[at + 3] = status.time;
    HEAPF64[at + 4] = status.device;
    HEAPF64[at + 5] = status.index;
  },
  $volumeAnswer__deps: ['$ERRNO_CODES'],
  $volumeAnswer: function (call) {
    try {
      const answer = call();
      return answer === undefined ? 0 : answer;
    } catch (error) {
      // A fault of the volume's own code is no file system's answer.
      if (!error || typeof error.code !== 'string') throw error;
      return -(ERRNO_CODES[error.code] || ERRNO_CODES.EIO);
    }
  },
  $volumeListing: null,

  web_stat__deps: ['$volumeName', '$volumeStatus', '$volumeAnswer'],
  web_stat: function (name, length, status) {
    return volumeAnswer(() => {
      volumeStatus(status, Module.volume.stat(volumeName(name, length)));
    });
  },
  web_list__deps: ['$volumeName', '$volumeAnswer', '$volumeListing'],
  web_list: function (name, length, nameBytes) {
    return volumeAnswer(() => {
      volumeListing = Module.volume.list(volumeName(name, length));
      HEAPU32[nameBytes >> 2] = volumeListing.reduce((sum, entry) => sum + entry.name.length, 0);
      return volumeListing.length;
    });
  },
  web_take_listing__deps: ['$volumeStatus', '$volumeListing'],
  web_take_listing: function (names, lengths, statuses) {
    let at = names;
    volumeListing.forEach((entry, i) => {
      HEAPU8.set(entry.name, at);
      at += entry.name.length;
      HEAPU32[(lengths >> 2) + i] = entry.name.length;
      volumeStatus(statuses + 48 * i, entry.status);
    });
    volumeListing = null;
  },
  web_open__deps: ['$volumeName', '$volumeAnswer'],
  web_open: function (name, length, how) {
    return volumeAnswer(() => Module.volume.open(volumeName(name, length), ['read', 'update', 'create'][how]));
  },
  web_handle_status__deps: ['$volumeStatus', '$volumeAnswer'],
  web_handle_status: function (handle, status) {
    return volumeAnswer(() => {
      volumeStatus(status, Module.volume.status(handle));
    });
  },
  web_read__deps: ['$volumeAnswer'],
  web_read: function (handle, buffer, count, position) {
    return volumeAnswer(() => Module.volume.read(handle, HEAPU8.subarray(buffer, buffer + count), position));
  },
  web_write__deps: ['$volumeAnswer'],
  web_write: function (handle, buffer, count, position) {
    return volumeAnswer(() => Module.volume.write(handle, HEAPU8.subarray(buffer, buffer + count), position));
  },
  web_truncate__deps: ['$volumeAnswer'],
  web_truncate: function (handle, size) {
    return volumeAnswer(() => Module.volume.truncate(handle, size));
  },
  web_copy__deps: ['$volumeAnswer'],
  web_copy: function (from, fromPosition, to, toPosition, count) {
    return volumeAnswer(() => Module.volume.copy(from, fromPosition, to, toPosition, count));
  },
  web_close__deps: ['$volumeAnswer'],
  web_close: function (handle) {
    return volumeAnswer(() => Module.volume.close(handle));
  },
  web_sync__deps: ['$volumeAnswer'],
  web_sync: function (handle) {
    return volumeAnswer(() => Module.volume.sync(handle));
  },
  web_mode__deps: ['$volumeAnswer'],
  web_mode: function (handle) {
    return volumeAnswer(() => Module.volume.mode(handle));
  },
  web_set_mode__deps: ['$volumeAnswer'],
  web_set_mode: function (handle, mode) {
    return volumeAnswer(() => Module.volume.setMode(handle, mode));
  },
  web_make_folder__deps: ['$volumeName', '$volumeAnswer'],
  web_make_folder: function (name, length) {
    return volumeAnswer(() => Module.volume.makeFolder(volumeName(name, length)));
  },
  web_rename__deps: ['$volumeName', '$volumeAnswer'],
  web_rename: function (from, fromLength, to, toLength, replace) {
    return volumeAnswer(() =>
      Module.volume.rename(volumeName(from, fromLength), volumeName(to, toLength), replace !== 0));
  },
  web_remove__deps: ['$volumeName', '$volumeAnswer'],
  web_remove: function (name, length) {
    return volumeAnswer(() => Module.volume.remove(volumeName(name, length)));
  },
  // Standard output (1) and error (2): the bytes as they are, copied.
  web_stream_write__deps: ['$volumeAnswer'],
  web_stream_write: function (which, data, size) {
    return volumeAnswer(() => Module.streams.write(which, HEAPU8.slice(data, data + size)));
  },
  web_stream_read__deps: ['$volumeAnswer'],
  web_stream_read: function (buffer, count) {
    return volumeAnswer(() => Module.streams.read(HEAPU8.subarray(buffer, buffer + count)));
  },
});
