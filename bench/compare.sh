#!/usr/bin/env bash
# Compares two builds packing (bundra) and unpacking (spillet) one tree, in
# alternating runs so that a drift of the machine weighs on both alike; prints
# each program's median and the second build's ratio to the first.
#   bash bench/compare.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [TREE]
# TREE defaults to a W1 tree (8192 files of 4 KiB in 64 folders) made in the
# current folder, so that the file system measured is the current folder's.
set -euo pipefail
before=$(realpath "$1") after=$(realpath "$2") rounds=${3:-15} tree=${4:-w1-tree}
if [ ! -d "$tree" ]; then
  python3 - "$tree" << 'PY'
import os, random, sys
random.seed(1)
for d in range(64):
    folder = os.path.join(sys.argv[1], f"D{d:02}")
    os.makedirs(folder)
    for f in range(128):
        with open(os.path.join(folder, f"F{f:03}.DAT"), "wb") as out:
            out.write(random.randbytes(4096))
PY
fi
tree=$(realpath "$tree")
out=$(mktemp -d "$PWD/compare-out.XXXXXX")
trap 'rm -rf "$out" "$tree/GOB"' EXIT

# One timed run of a command in a folder, in microseconds.
timed() {
  local folder=$1 start
  shift
  start=$(date +%s%N)
  (cd "$folder" && "$@" > /dev/null)
  echo $((($(date +%s%N) - start) / 1000))
}

pack() { rm -rf "$tree/GOB" && sync && timed "$tree" "$1/bundra" w1; }
unpack() {
  rm -rf "$out/x" && mkdir "$out/x" && sync && timed "$out/x" "$1/spillet" "$out/W1.GOB"
}

(cd "$tree" && rm -rf GOB && "$before/bundra" w1 > /dev/null && cp GOB/W1.GOB "$out/")
for build in "$before" "$after"; do pack "$build" > /dev/null; unpack "$build" > /dev/null; done # warm-up
for ((i = 0; i < rounds; i++)); do
  for build in "$before" "$after"; do
    echo "bundra $build $(pack "$build")"
    echo "spillet $build $(unpack "$build")"
  done
done | sort -k1,1 -k2,2 -k3,3n | awk -v before="$before" '
  { key = $1 " " $2; v[key] = v[key] " " $3; n[key]++ }
  END {
    for (k in v) { split(v[k], a, " "); median[k] = a[int((n[k] + 1) / 2)] / 1000 }
    for (k in median) {
      split(k, p, " ")
      line = sprintf("%s %s: median %.1f ms", p[1], p[2], median[k])
      if (p[2] != before) line = line sprintf(" (%.3f of before)", median[k] / median[p[1] " " before])
      print line
    }
  }' | sort
