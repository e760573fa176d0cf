#!/usr/bin/env bash
# Zips the three Windows programs with a short text on their use and the licence:
#   scripts/package-windows.sh [--require] [FOLDER [OUTPUT_FOLDER]]
# FOLDER holds BUNDRA.EXE, SPILLET.EXE and GOB.EXE (default build-win32); the zip goes
# to OUTPUT_FOLDER (default FOLDER/packages) as bundra-<version>-win32.zip,
# with the page beside the programs where the web build made it (WEB_PAGE,
# default build-web/gob.html); it says so when the page is left out.
# Without the programs it says SKIPPED and succeeds, unless --require is
# given, for a build that is meant to have made them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/require-tools.sh"
require=false
if [ "${1:-}" = "--require" ]; then
  require=true
  shift
fi
folder=${1:-build-win32}
output=${2:-$folder/packages}

version=$(sed -n 's/^project([a-z]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
name=bundra-$version-win32

# The programs as the build names them, in upper or lower case.
found=()
for program in "${programs[@]}"; do
  file=$(find "$folder" -maxdepth 1 -type f -iname "${program^^}.EXE" -print -quit 2> /dev/null || true)
  [ -z "$file" ] || found+=("$file")
done
if [ ${#found[@]} -ne ${#programs[@]} ]; then
  message="no BUNDRA.EXE, SPILLET.EXE and GOB.EXE in $folder (build the Windows programs first)"
  if $require; then
    echo "package-windows: error: $message" >&2
    exit 1
  fi
  echo "package-windows: SKIPPED: $message"
  exit 0
fi
for file in "${found[@]}"; do
  # A Windows program starts with "MZ"; anything else is the wrong file.
  if [ "$(head -c 2 "$file")" != "MZ" ]; then
    echo "package-windows: error: $file is not a Windows program" >&2
    exit 1
  fi
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for i in "${!programs[@]}"; do
  cp "${found[i]}" "$stage/$name/${programs[i]^^}.EXE"
done
# CR LF line ends, whatever a checkout did to the files.
sed 's/\r*$/\r/' "$root/packaging/windows/README.TXT" > "$stage/$name/README.TXT"
sed 's/\r*$/\r/' "$root/LICENSE" > "$stage/$name/LICENSE.TXT"
page=${WEB_PAGE:-$root/build-web/gob.html}
if [ -f "$page" ]; then
  cp "$page" "$stage/$name/gob.html"
else
  echo "package-windows: the page is left out: no $page (the web build makes it)"
fi

mkdir -p "$output"
zip=$(cd "$output" && pwd)/$name.zip
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$name")
echo "package-windows: $zip"
