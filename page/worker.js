// The page's worker: runs one program per message over a browser volume
// made of the tree the page hands over, and answers with the program's
// output, exit code and the changes it made (each file as its parts). Loaded after run_program.js,
// browser_volume.js and the three modules' factories.
'use strict';

const factories = { bundra: self.bundraModule, spillet: self.spilletModule, gob: self.gobModule };
const compiled = {};

onmessage = async ({ data }) => {
  if (data.wasm) {
    for (const [program, bytes] of Object.entries(data.wasm)) compiled[program] = WebAssembly.compile(bytes);
    return;
  }
  const { id, program, args, files, folders, current } = data;
  try {
    const volume = new BrowserVolume({ files, folders, current });
    const result = await runProgram({
      name: program, factory: factories[program], compiled: await compiled[program], args, volume,
    });
    postMessage({ id, ...result, changes: volume.changes({ parts: true }) });
  } catch (error) {
    postMessage({ id, error: String((error && error.stack) || error) });
  }
};
