#!/usr/bin/env bash
# Builds bundra, spillet and gob as WebAssembly modules with emscripten in
# their own build folder (build-web), then runs the differential test under
# node: the same cases through the native programs (BUILD_DIR, default
# build) and the WebAssembly ones, compared byte for byte; then the same
# cases in a worker of the system's Chromium (CHROMIUM, default Debian's
# binary), driven by playwright-core from npm (tests/web/browser), and the
# page built over them (gob.html) used there as a user uses it.
#
# The traps of Debian 12's tools, each handled here:
# - emcc runs its JavaScript optimizer with node and needs Debian's acorn in
#   /usr/share/nodejs, which a node from elsewhere does not search: NODE_PATH.
# - emscripten 3.1.6's output takes node 18's and 20's fetch for a URL:
#   node runs the modules with --no-experimental-fetch where it knows it.
# - emcmake would still find the host's fuse3 through pkg-config: the web
#   build looks for no pkg-config and no FUSE at all (CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-tools.sh
require_tools web "apt-get install emscripten nodejs" emcc emcmake node
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 18 ]; then
  skip_stage web "node $(node --version) is older than 18: apt-get install nodejs"
fi
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
node_flags=()
if node --no-experimental-fetch -e 0 2> /dev/null; then node_flags+=(--no-experimental-fetch); fi

web_build=${WEB_BUILD_DIR:-build-web}
native_build=${BUILD_DIR:-build}
emcmake cmake -S . -B "$web_build" -DWARNINGS_AS_ERRORS="$werror" -DBUILD_TESTING=OFF > /dev/null
cmake --build "$web_build" -j 2
# The native programs: the build stage's, or built here when this runs alone.
if [ ! -x "$native_build/gob" ]; then
  cmake -S . -B "$native_build" -DWARNINGS_AS_ERRORS="$werror" > /dev/null
  cmake --build "$native_build" -j 2 --target bundra spillet gob
fi
node "${node_flags[@]}" tests/web/differential.js "$native_build" "$web_build"

# Debian's /usr/bin/chromium is a wrapper whose /dev/shm check fails on some
# machines: the binary it wraps is called.
chromium=${CHROMIUM:-/usr/lib/chromium/chromium}
if [ ! -x "$chromium" ] || ! command -v npm > /dev/null; then
  skip_rest web "Chromium or npm is missing: apt-get install chromium npm" "chromium skipped"
fi
(cd tests/web/browser && npm ci --no-audit --no-fund --silent)
# playwright-core needs node's fetch; the modules run in the browser here.
node tests/web/browser/chromium.js "$native_build" "$web_build" "$chromium"
# The page (gob.html from file://, gob-page/ from 127.0.0.1) driven as a user drives it.
node tests/web/browser/page.js "$native_build" "$web_build" "$chromium"
