// Makes the page from its parts and the built modules, twice: gob.html, one
// file that works opened from disk (the worker from a Blob URL, each module
// inlined, gzipped, as base64), and gob-page/, the same as separate files for hosting.
// Usage: node assemble.js WEB_BUILD
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const webBuild = path.resolve(process.argv[2]);
const repository = path.resolve(__dirname, '..');
const Programs = ['bundra', 'spillet', 'gob'];
const PageScripts = ['common/web/browser_volume.js', 'page/zip.js', 'page/entry_list.js', 'page/engine.js', 'page/app.js'];
const WorkerScripts = ['common/web/run_program.js', 'common/web/browser_volume.js',
  ...Programs.map((program) => `${program}.js`), 'page/worker.js'];

function sourceOf(name) {
  const file = name.includes('/') ? path.join(repository, name) : path.join(webBuild, name);
  const text = fs.readFileSync(file, 'utf8');
  // Inlined in a script element, a script must not close it.
  if (/<\/script/i.test(text)) throw new Error(`${file} holds "</script"`);
  return text;
}

const template = fs.readFileSync(path.join(repository, 'page/page.html'), 'utf8');
const Marker = '<!-- scripts -->';
const workerSource = WorkerScripts.map(sourceOf).join('\n');

function writeOneFile() {
  const elements = [
    `<script id="worker-source" type="text/plain">\n${workerSource}</script>`,
    // gzip before base64: base64 hides the bytes' repeats from a server's gzip.
    ...Programs.map((program) => `<script id="wasm-${program}" type="text/plain">` +
      `${zlib.gzipSync(fs.readFileSync(path.join(webBuild, `${program}.wasm`)), { level: 9 }).toString('base64')}</script>`),
    ...PageScripts.map((name) => `<script>\n${sourceOf(name)}</script>`),
  ];
  fs.writeFileSync(path.join(webBuild, 'gob.html'), template.replace(Marker, () => elements.join('\n')));
}

function writeFolder() {
  const folder = path.join(webBuild, 'gob-page');
  fs.mkdirSync(folder, { recursive: true });
  const elements = PageScripts.map((name) => `<script src="${path.basename(name)}"></script>`);
  fs.writeFileSync(path.join(folder, 'index.html'), template.replace(Marker, () => elements.join('\n')));
  for (const name of PageScripts) fs.writeFileSync(path.join(folder, path.basename(name)), sourceOf(name));
  fs.writeFileSync(path.join(folder, 'worker.js'), workerSource);
  for (const program of Programs) {
    fs.copyFileSync(path.join(webBuild, `${program}.wasm`), path.join(folder, `${program}.wasm`));
  }
}

writeOneFile();
writeFolder();
