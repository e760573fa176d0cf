// Runs one of the programs (bundra, spillet, gob) built as a WebAssembly
// module: a fresh instance per run, so no run sees another's state, with
// its arguments, a volume (node_volume.js, browser_volume.js) and standard
// input; gives the exit code and the exact bytes of standard output and
// error, and the module's memory at the end (it only grows: the peak).
'use strict';

function concatenate(parts) {
  const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

// factory: the module's JavaScript (bundra.js ...); compiled: its
// WebAssembly.Module, compiled once for all runs.
async function runProgram({ name, factory, compiled, args, volume, stdin = new Uint8Array(0) }) {
  const stdout = [];
  const stderr = [];
  let stdinAt = 0;
  const streams = {
    write(which, bytes) {
      (which === 1 ? stdout : stderr).push(bytes);
    },
    read(buffer) {
      const count = Math.min(buffer.length, stdin.length - stdinAt);
      buffer.set(stdin.subarray(stdinAt, stdinAt + count));
      stdinAt += count;
      return count;
    },
  };
  const instance = await factory({
    thisProgram: name,
    volume,
    streams,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((made) => receive(made));
      return {};
    },
    // The run-time's own messages are not the program's output.
    print() {},
    printErr() {},
  });
  const code = instance.callMain(args);
  return {
    code,
    stdout: concatenate(stdout),
    stderr: concatenate(stderr),
    memory: instance.HEAPU8.length,
  };
}

if (typeof module !== 'undefined') module.exports = { runProgram };
