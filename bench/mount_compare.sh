#!/usr/bin/env bash
# W3's four entries of 256 MiB read with cat through a fresh gob mount of
# each of two builds, and cat of the archive itself, in one hyperfine run.
#
#   bash bench/mount_compare.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [RUNS]
#
# The archive is written under $BENCH_TMP (default /dev/shm) and removed at the end.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '5p' "$0" >&2; exit 2; }
before=$(realpath "$1/gob")
after=$(realpath "$2/gob")
runs=${3:-15}
work=$(mktemp -d "${BENCH_TMP:-/dev/shm}/gob-mount.XXXXXX")
trap '"$after" umount "$work/mnt" 2> /dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/mnt"
python3 - "$work/W3.GOB" << 'PY'
import random, struct, sys
size, count = 256 << 20, 4
block = random.Random(6).randbytes(4 << 20)
at = 16 + count * 136
index = b"".join(struct.pack("<ii", at + i * size, size) + (b"BIG%d.DAT" % i).ljust(128, b"\0")
                 for i in range(count))
with open(sys.argv[1], "wb") as f:
    f.write(b"GOB " + struct.pack("<iii", 0x14, 12, count) + index)
    for _ in range(count * size // len(block)):
        f.write(block)
PY
files=$(printf "$work/mnt/BIG%d.DAT " 0 1 2 3)
remount() { echo "bash -c '$before umount $work/mnt 2> /dev/null; $after umount $work/mnt 2> /dev/null; $1 mount $work/W3.GOB $work/mnt'"; }
hyperfine -N --output=null --warmup 1 --runs "$runs" \
  --prepare "$(remount "$after")" -n "cat through gob mount ($2)" "cat $files" \
  --prepare "$(remount "$before")" -n "cat through gob mount ($1)" "cat $files" \
  --prepare "true" -n "cat of the archive" "cat $work/W3.GOB"
