#!/usr/bin/env bash
# Compares two bundra builds packing one tree, in alternating runs so that a
# drift of the machine weighs on both alike; prints each build's median.
#   bash bench/compare-pack.sh BEFORE AFTER [ROUNDS] [TREE]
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
cd "$tree"
for program in "$before" "$after"; do rm -rf GOB && "$program" w1 > /dev/null; done # warm-up
for ((i = 0; i < rounds; i++)); do
  for program in "$before" "$after"; do
    rm -rf GOB && sync
    start=$(date +%s%N)
    "$program" w1 > /dev/null
    echo "$program $((($(date +%s%N) - start) / 1000))"
  done
done | sort -k1,1 -k2,2n | awk '{ v[$1] = v[$1] " " $2; n[$1]++ }
  END { for (p in v) { split(v[p], a, " "); printf "%s: median %.1f ms\n", p, a[int((n[p] + 1) / 2)] / 1000 } }'
rm -rf GOB
