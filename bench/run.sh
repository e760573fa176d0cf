#!/usr/bin/env bash
# Times bundra and spillet side by side with tar, bsdtar and cp -r on
# generated workloads, and measures each program's peak memory.
#
#   bash bench/run.sh [-b BUILD_DIR] [-p PREVIOUS_BUILD_DIR] [-r RUNS] [-w WARMUP]
#                     [-o RESULTS_DIR] [W1 W2 W3 W4 MOUNT DEEP CLASH]
#
# With -p, the programs of an earlier build are timed in the same run beside
# the current ones ("bundra previous", "spillet previous"), so that a change's
# effect is read off one set of conditions.
#
# W1: 8192 files of 4 KiB in 64 folders.
# W2: 3000 files of 100 bytes to 4 MB, log-uniform, in nested folders (fixed seed).
# W3: four files of 256 MiB.
# W4: spillet alone, 1024 and then 8192 entries in one folder: the cost per entry.
# DEEP: gob mount alone on a small hostile index: 8192 names, each 64 parts
# deep, sharing no folder below their second part (516,188 nodes in a
# 1.1 MB archive), beside W1's archive. Goals: the server's resident memory
# after a full find MNT at most 100 bytes per node, libfuse's own included
# (at most 64 MiB for that archive), and find MNT | wc -l per node at most
# 2 times what it costs per node on W1's archive through a fresh mount.
# CLASH: gob add of one file to a 1.1 MB archive of 8191 entries that all
# clash with one another (one name, 64 parts deep): the rule for names equal
# ignoring case runs over the archive as it will be, and passes over the
# clashes the archive already had. Goal: under 100 ms.
# MOUNT: gob mount alone, on the archives of W1 and W3 (which W1 and W3 also
# measure, where /dev/fuse is there): W3's four files read with cat through a
# fresh mount against cat of the archive itself, goal at most 2 times; and
# find MNT | wc -l on W1 through a fresh mount, goal under 100 ms.
#
# The floor (bench/floor.cpp, built as bench_floor) makes only the system calls
# each job needs; packing is also measured against the checked floor, which
# looks at each file as a packer that writes the index first must. Where
# valgrind is installed, bundra's instructions outside the kernel are counted
# once per workload, and the earlier build's (-p) beside them. Needs hyperfine, bsdtar (libarchive-tools), GNU time
# (/usr/bin/time) and python3. The workloads live under $BENCH_TMP (default /tmp) and are removed
# at the end; each needs up to six times its size in free space.
set -euo pipefail

build=build
previous=
runs=10
warmup=3
results=
while getopts "b:p:r:w:o:" option; do
  case $option in
    b) build=$OPTARG ;;
    p) previous=$OPTARG ;;
    r) runs=$OPTARG ;;
    w) warmup=$OPTARG ;;
    o) results=$OPTARG ;;
    *) sed -n '5p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || workloads=(W1 W2 W3 W4)

for tool in hyperfine bsdtar tar cp python3 /usr/bin/time strace; do
  if ! command -v "$tool" > /dev/null; then
    echo "missing: $tool (apt-get install hyperfine libarchive-tools time python3 strace)" >&2
    exit 2
  fi
done
# The floor and the micro-benchmarks are built only where asked for: this
# build folder asks, and the programs and the floor are brought up to date.
cmake -S "$(dirname "$0")/.." -B "$build" -DBUILD_BENCHMARKS=ON > /dev/null
cmake --build "$build" -j 2 --target bundra spillet gob bench_floor > /dev/null
bundra=$(realpath "$build/bundra")
spillet=$(realpath "$build/spillet")
gob=$(realpath "$build/gob")
floor=$(realpath "$build/bench_floor")
# The earlier build's programs, as extra commands of each group.
previous_pack=()
previous_unpack=()
if [ -n "$previous" ]; then
  previous_pack=(-n "bundra previous" "$(realpath "$previous/bundra") BENCH")
  previous_unpack=(-n "spillet previous" "$(realpath "$previous/spillet") ../BENCH.GOB")
fi
results=$(realpath -m "${results:-$build/bench-results}")
mkdir -p "$results"
work=$(mktemp -d "${BENCH_TMP:-/tmp}/gob-bench.XXXXXX")
# A mount left by an interrupted run is detached before its folder goes.
trap 'for m in "$work"/*/mnt; do [ -d "$m" ] && fusermount3 -uz "$m" 2> /dev/null; done; rm -rf "$work"' EXIT

# Writes a workload's tree. Contents are slices of one seeded random pool, so
# every run of the script packs the same bytes.
generate() {
  python3 - "$1" "$2" << 'EOF'
import math, os, random, sys
kind, root = sys.argv[1], sys.argv[2]
rng = random.Random(6)
pool = rng.randbytes(8 << 20)
def put(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        done = 0
        while done < size:
            take = min(size - done, 4 << 20)
            start = rng.randrange(0, len(pool) - take + 1)
            f.write(pool[start:start + take])
            done += take
if kind == "W1":
    for i in range(8192):
        put(f"{root}/DIR{i // 128:02d}/FILE{i % 128:03d}.DAT", 4096)
elif kind == "W2":
    tops = ["3DO", "ART", "SOUNDS", "LEVELS", "MUSIC", "TEXTURES", "MODELS", "UI"]
    folders = []
    for top in tops:
        folders.append(top)
        for a in range(rng.randrange(2, 6)):
            folders.append(f"{top}/SUB{a}")
            for b in range(rng.randrange(0, 4)):
                folders.append(f"{top}/SUB{a}/PART{b}")
    for i in range(3000):
        size = int(math.exp(rng.uniform(math.log(100), math.log(4_000_000))))
        put(f"{root}/{rng.choice(folders)}/RES{i:04d}.BIN", size)
elif kind == "W3":
    for i in range(4):
        put(f"{root}/BIG{i}.DAT", 256 << 20)
elif kind.startswith("FLAT"):
    for i in range(int(kind[4:])):
        put(f"{root}/FILE{i:05d}.DAT", 4096)
EOF
}

# Peak resident set size in KiB of one run of a command, in a given folder.
peak() {
  local folder=$1
  shift
  (cd "$folder" && /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null)
  cat "$work/rss"
}

# System calls of one run of a command, in a given folder, all threads and
# children counted (strace -c -f). Its output goes to a pipe, as in the timed
# runs (towards a character device every line would be a write of its own).
calls() {
  local folder=$1
  shift
  (cd "$folder" && strace -c -f -o "$work/calls" "$@" | cat > /dev/null)
  awk '$NF == "total" { print $(NF - 2) }' "$work/calls"
}

# Instructions run outside the kernel in one run of a command, in a given
# folder (valgrind --tool=callgrind), output to a pipe as in the timed runs.
instructions() {
  local folder=$1
  shift
  (cd "$folder" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2> "$work/callgrind" \
    | cat > /dev/null)
  awk '/Collected :/ { print $NF }' "$work/callgrind"
}

bench() {
  local name=$1 folder=$2
  shift 2
  (cd "$folder" && hyperfine -N --output=pipe --warmup "$warmup" --runs "$runs" \
    --export-json "$results/$name.json" --export-markdown "$results/$name.md" "$@")
}

# Lets the disk finish what earlier removals left it (on a file system
# mounted with discard, freed blocks are trimmed after the fact), so that
# the first program of the next group does not pay for it.
settle() {
  sync
  sleep "${BENCH_SETTLE:-10}"
}

# Packing: bundra against tar and bsdtar packing the same tree, and cp -r.
# The tree is what tar packs: bundra's GOB folder is removed before each run.
# Before each run the output of the last one is removed and everything
# written so far reaches the disk (sync), so no run pays for another's
# writeback; the sources stay in the page cache.
pack_and_unpack() {
  local w=$1 tree=$work/$1/tree out=$work/$1/x
  mkdir -p "$out"
  bench "$w-pack" "$tree" \
    --prepare "bash -c 'rm -rf $tree/GOB $work/$w/pack.tar $work/$w/copy $work/$w/floor.out && sync'" \
    -n bundra "$bundra BENCH" "${previous_pack[@]}" \
    -n floor "$floor pack $work/$w/floor.out" \
    -n "floor checked" "$floor pack-checked $work/$w/floor.out" \
    -n "tar -cf" "tar -cf $work/$w/pack.tar ." \
    -n "bsdtar -cf" "bsdtar -cf $work/$w/pack.tar ." \
    -n "cp -r" "cp -r $tree $work/$w/copy"
  rm -rf "$tree/GOB" "$work/$w/copy" "$work/$w/floor.out"
  {
    echo "$w pack bundra $(peak "$tree" "$bundra" BENCH)"
    mv "$tree/GOB/BENCH.GOB" "$work/$w/BENCH.GOB"
    rm -rf "$tree/GOB"
    echo "$w pack tar $(peak "$tree" tar -cf "$work/$w/pack.tar" .)"
    echo "$w pack bsdtar $(peak "$tree" bsdtar -cf "$work/$w/bsd.tar" .)"
    echo "$w pack cp $(peak "$tree" cp -r "$tree" "$work/$w/copy")"
  } >> "$results/rss.txt"
  rm -rf "$work/$w/copy" "$work/$w/bsd.tar"
  {
    local entries
    entries=$(find "$tree" -type f | wc -l)
    echo "$w pack bundra $(calls "$tree" "$bundra" BENCH) $entries"
    rm -rf "$tree/GOB"
    echo "$w pack floor $(calls "$tree" "$floor" pack "$work/$w/floor.out") $entries"
    rm -f "$work/$w/floor.out"
    echo "$w pack floor-checked $(calls "$tree" "$floor" pack-checked "$work/$w/floor.out") $entries"
    rm -f "$work/$w/floor.out"
    find "$out" -mindepth 1 -delete
    echo "$w unpack spillet $(calls "$out" "$spillet" ../BENCH.GOB) $entries"
    find "$out" -mindepth 1 -delete
    echo "$w unpack floor $(calls "$out" "$floor" unpack ../BENCH.GOB) $entries"
    find "$out" -mindepth 1 -delete
  } >> "$results/calls.txt"
  # Where valgrind is there, bundra's instructions, and the earlier build's (-p).
  if command -v valgrind > /dev/null; then
    rm -rf "$tree/GOB"
    echo "$w pack bundra $(instructions "$tree" "$bundra" BENCH)" >> "$results/instructions.txt"
    if [ -n "$previous" ]; then
      rm -rf "$tree/GOB"
      echo "$w pack bundra-previous $(instructions "$tree" "$(realpath "$previous/bundra")" BENCH)" \
        >> "$results/instructions.txt"
    fi
    rm -rf "$tree/GOB"
  fi
  settle

  # Unpacking into an empty folder: spillet against tar and bsdtar, and cp -r.
  bench "$w-unpack" "$out" \
    --prepare "bash -c 'find $out -mindepth 1 -delete && sync'" \
    -n spillet "$spillet ../BENCH.GOB" "${previous_unpack[@]}" \
    -n floor "$floor unpack ../BENCH.GOB" \
    -n "tar -xf" "tar -xf ../pack.tar" \
    -n "bsdtar -xf" "bsdtar -xf ../pack.tar" \
    -n "cp -r" "cp -r $tree/. $out"
  {
    find "$out" -mindepth 1 -delete
    echo "$w unpack spillet $(peak "$out" "$spillet" ../BENCH.GOB)"
    find "$out" -mindepth 1 -delete
    echo "$w unpack tar $(peak "$out" tar -xf ../pack.tar)"
    find "$out" -mindepth 1 -delete
    echo "$w unpack bsdtar $(peak "$out" bsdtar -xf ../pack.tar)"
    find "$out" -mindepth 1 -delete
    echo "$w unpack cp $(peak "$out" cp -r "$tree/." "$out")"
  } >> "$results/rss.txt"
  if ! diff -r "$tree" "$out" > /dev/null; then
    echo "$w: the tree cp -r copied differs from the original" >&2
    exit 1
  fi
  find "$out" -mindepth 1 -delete
  (cd "$out" && "$spillet" ../BENCH.GOB > /dev/null)
  if ! diff -r "$tree" "$out" > /dev/null; then
    echo "$w: the tree spillet unpacked differs from the original" >&2
    exit 1
  fi
}

# Extracting into one folder must cost no more per entry with 8192 entries
# than with 1024: names are matched ignoring case, and that must stay linear.
per_entry() {
  local n
  for n in 1024 8192; do
    local tree=$work/FLAT$n/tree out=$work/FLAT$n/x
    generate "FLAT$n" "$tree"
    (cd "$tree" && "$bundra" FLAT > /dev/null)
    mv "$tree/GOB/FLAT.GOB" "$work/FLAT$n/FLAT.GOB"
    mkdir -p "$out"
    bench "W4-$n" "$out" --prepare "bash -c 'find $out -mindepth 1 -delete && sync'" \
      -n "spillet $n" "$spillet ../FLAT.GOB"
    # Packing the one folder: bundra, and the earlier build's (-p).
    local previous_flat=()
    if [ -n "$previous" ]; then
      previous_flat=(-n "bundra previous $n" "$(realpath "$previous/bundra") FLAT")
    fi
    bench "W4-pack-$n" "$tree" --prepare "bash -c 'rm -rf $tree/GOB && sync'" \
      -n "bundra $n" "$bundra FLAT" "${previous_flat[@]}"
    rm -rf "${work:?}/FLAT$n"
  done
}

# gob mount: each run mounts anew, so that the kernel holds nothing of the
# mount: the first read, not one served from the page cache. W3 is read
# twice over: with the archive's own pages cached for both sides (what FUSE
# itself costs: its bytes are copied once more, into the mount's pages), and,
# where this user may drop the caches (root), with both read from the disk.
mount_goals() {
  local w=$1 archive=$work/$1/BENCH.GOB mnt=$work/$1/mnt
  # The goals are W1's listing and W3's reading.
  [ "$w" = W1 ] || [ "$w" = W3 ] || return 0
  if [ ! -e /dev/fuse ]; then
    echo "== $w: gob mount not measured: no /dev/fuse"
    return 0
  fi
  mkdir -p "$mnt"
  local remount="$gob umount $mnt 2> /dev/null; $gob mount $archive $mnt"
  case $w in
    W1)
      hyperfine --output=pipe --warmup "$warmup" --runs "$runs" --prepare "$remount" \
        --export-json "$results/$w-mount.json" --export-markdown "$results/$w-mount.md" \
        -n "find | wc -l through gob mount" "find $mnt | wc -l"
      ;;
    W3)
      local files
      files=$(cd "$work/$w/tree" && find . -type f -printf "$mnt/%P " | sort)
      hyperfine -N --output=null --warmup 1 --runs "$runs" --prepare "bash -c '$remount'" \
        --export-json "$results/$w-mount.json" --export-markdown "$results/$w-mount.md" \
        -n "cat through gob mount" "cat $files" -n "cat of the archive" "cat $archive"
      if [ -w /proc/sys/vm/drop_caches ]; then
        hyperfine -N --output=null --runs "$runs" \
          --prepare "bash -c '$remount && sync && echo 3 > /proc/sys/vm/drop_caches'" \
          --export-json "$results/$w-mount-cold.json" \
          --export-markdown "$results/$w-mount-cold.md" \
          -n "cat through gob mount" "cat $files" -n "cat of the archive" "cat $archive"
      fi
      ;;
  esac
  "$gob" umount "$mnt"
}

# The archives of W1 and W3 packed, and only the mount measured.
mount_only() {
  local w
  for w in W1 W3; do
    generate "$w" "$work/$w/tree"
    (cd "$work/$w/tree" && "$bundra" BENCH > /dev/null)
    mv "$work/$w/tree/GOB/BENCH.GOB" "$work/$w/BENCH.GOB"
    rm -rf "$work/$w/tree/GOB"
    mount_goals "$w"
    rm -rf "${work:?}/$w"
  done
}

# The hostile index of DEEP, written as an archive: every entry empty.
deep_archive() {
  python3 - "$1" << 'EOF'
import struct, sys
count, depth = 8192, 64
# 91 first and second parts: 36 ASCII and the Windows-1252 letters from 0xA0.
alphabet = [bytes([c]) for c in b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"] + \
    [bytes([c]) for c in range(0xA0, 0x100)]
data_at = 16 + count * 136
index = b""
for i in range(count):
    parts = [alphabet[i // 91], alphabet[i % 91]] + [b"x"] * (depth - 3) + [b"f"]
    index += struct.pack("<ii", data_at, 0) + b"\\".join(parts).ljust(128, b"\0")
with open(sys.argv[1], "wb") as f:
    f.write(b"GOB " + struct.pack("<iii", 0x14, 12, count) + index)
EOF
}

# The server of a mount: the gob process whose command line names the folder.
server_of() {
  local mnt=$1 pid
  for pid in $(pgrep -x gob); do
    if tr '\0' '\n' < "/proc/$pid/cmdline" | grep -qxF -- "$mnt"; then
      echo "$pid"
      return
    fi
  done
}

# DEEP's two goals, W1's listing through the mount measured in the same run.
deep_goals() {
  if [ ! -e /dev/fuse ]; then
    echo "== DEEP: gob mount not measured: no /dev/fuse"
    return 0
  fi
  local w1=$work/W1 deep=$work/DEEP
  generate W1 "$w1/tree"
  (cd "$w1/tree" && "$bundra" BENCH > /dev/null)
  mkdir -p "$w1/mnt" "$deep/mnt"
  local remount="$gob umount $w1/mnt 2> /dev/null; $gob mount $w1/tree/GOB/BENCH.GOB $w1/mnt"
  hyperfine --output=pipe --warmup "$warmup" --runs "$runs" --prepare "$remount" \
    --export-json "$results/DEEP-W1.json" -n "find | wc -l through gob mount" "find $w1/mnt | wc -l"
  local w1nodes
  w1nodes=$(find "$w1/mnt" | wc -l)
  "$gob" umount "$w1/mnt"
  deep_archive "$deep/DEEP.GOB"
  "$gob" mount "$deep/DEEP.GOB" "$deep/mnt"
  local server nodes rss
  server=$(server_of "$deep/mnt")
  /usr/bin/time -f %e -o "$work/deep-seconds" sh -c "find $deep/mnt | wc -l > $work/deep-nodes"
  nodes=$(cat "$work/deep-nodes")
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$server/status")
  "$gob" umount "$deep/mnt"
  echo "$w1nodes $nodes $(cat "$work/deep-seconds") $rss" > "$results/DEEP.txt"
  rm -rf "${work:?}/W1" "${work:?}/DEEP"
}

# CLASH's archive, as gob add finds it before each run.
clash_archive() {
  python3 - "$1" << 'EOF'
import struct, sys
count = 8191
name = b"\\".join([b"A"] * 63 + [b"B"])
data_at = 16 + count * 136
index = b"".join(struct.pack("<ii", data_at, 0) + name.ljust(128, b"\0") for _ in range(count))
with open(sys.argv[1], "wb") as f:
    f.write(b"GOB " + struct.pack("<iii", 0x14, 12, count) + index)
EOF
}

# CLASH's goal: gob add timed on a fresh copy of the archive each run.
clash_goal() {
  local clash=$work/CLASH
  mkdir -p "$clash"
  clash_archive "$clash/CLASH.GOB"
  echo new > "$clash/NEW.TXT"
  hyperfine --output=pipe --warmup "$warmup" --runs "$runs" \
    --prepare "cp $clash/CLASH.GOB $clash/ADD.GOB" --export-json "$results/CLASH.json" \
    -n "gob add" "cd $clash && $gob add ADD.GOB NEW.TXT"
  rm -rf "${work:?}/CLASH"
}

rm -f "$results/rss.txt" "$results/calls.txt" "$results/instructions.txt"
for w in "${workloads[@]}"; do
  echo "== $w: generating"
  case $w in
    W1 | W2 | W3)
      generate "$w" "$work/$w/tree"
      echo "== $w: $(du -sh "$work/$w/tree" | cut -f1) in $(find "$work/$w/tree" -type f | wc -l) files"
      settle
      pack_and_unpack "$w"
      mount_goals "$w"
      rm -rf "${work:?}/$w"
      ;;
    W4) per_entry ;;
    MOUNT) mount_only ;;
    DEEP) deep_goals ;;
    CLASH) clash_goal ;;
    *) echo "unknown workload: $w" >&2; exit 2 ;;
  esac
done

# The summary: medians, ratios and peak memory per workload.
python3 - "$results" << 'EOF' | tee "$results/summary.md"
import json, os, sys
results = sys.argv[1]
rss = {}
if os.path.exists(f"{results}/rss.txt"):
    for line in open(f"{results}/rss.txt"):
        w, op, prog, kib = line.split()
        rss[(w, op, prog)] = int(kib)
def medians(name):
    with open(f"{results}/{name}.json") as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}
def cpu(name):
    with open(f"{results}/{name}.json") as f:
        return {r["command"]: r["user"] + r["system"] for r in json.load(f)["results"]}
def ms(s):
    return f"{s * 1000:.1f}"
def mib(w, op, prog):
    kib = rss.get((w, op, prog))
    return "" if kib is None else f"{kib / 1024:.1f}"
print("| workload | ours | median ms: ours | tar | bsdtar | cp -r | ours/tar | ours/bsdtar | ours/cp "
      "| peak MiB: ours | tar | bsdtar | cp -r |")
print("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
def groups():
    """Each measured group: workload, operation, our program, tar's and bsdtar's commands."""
    for w in ["W1", "W2", "W3"]:
        for op, ours, tar, bsd in [("pack", "bundra", "tar -cf", "bsdtar -cf"),
                                   ("unpack", "spillet", "tar -xf", "bsdtar -xf")]:
            if os.path.exists(f"{results}/{w}-{op}.json"):
                yield w, op, ours, tar, bsd
                if f"{ours} previous" in medians(f"{w}-{op}"):
                    yield w, op, f"{ours} previous", tar, bsd
def times_and_ratios(w, ours, tar, bsd, m):
    o = m[ours]
    return (f"| {w} | {ours} | {ms(o)} | {ms(m[tar])} | {ms(m[bsd])} | {ms(m['cp -r'])} "
            f"| {o / m[tar]:.2f} | {o / m[bsd]:.2f} | {o / m['cp -r']:.2f} |")
for w, op, ours, tar, bsd in groups():
    print(times_and_ratios(w, ours, tar, bsd, medians(f"{w}-{op}"))
          + f" {mib(w, op, ours)} | {mib(w, op, 'tar')} | {mib(w, op, 'bsdtar')} "
          f"| {mib(w, op, 'cp')} |")
print()
print("CPU time (user + system, mean ms), steadier than the wall time on a busy machine:")
print()
print("| workload | ours | ours | tar | bsdtar | cp -r | ours/tar | ours/bsdtar | ours/cp |")
print("|---|---|--:|--:|--:|--:|--:|--:|--:|")
for w, op, ours, tar, bsd in groups():
    print(times_and_ratios(w, ours, tar, bsd, cpu(f"{w}-{op}")))
# Where the time goes: system calls per entry (strace -c -f, one run each)
# and CPU time per entry (the timed runs' mean user + system time).
entry_calls = {}
if os.path.exists(f"{results}/calls.txt"):
    for line in open(f"{results}/calls.txt"):
        w, op, prog, count, entries = line.split()
        entry_calls[(w, op, prog)] = (int(count), int(entries))
if entry_calls:
    print()
    print("Per entry: system calls (strace -c -f) and CPU time (user + system, mean):")
    print()
    print("| workload | ours | calls: ours | floor | floor checked | CPU µs: ours | floor "
          "| floor checked |")
    print("|---|---|--:|--:|--:|--:|--:|--:|")
    for w, op, ours, tar, bsd in groups():
        if ours.endswith("previous") or (w, op, ours) not in entry_calls:
            continue
        count, entries = entry_calls[(w, op, ours)]
        floor_count = entry_calls.get((w, op, "floor"), (0, entries))[0]
        checked = entry_calls.get((w, op, "floor-checked"))
        c = cpu(f"{w}-{op}")
        checked_calls = f"{checked[0] / entries:.2f}" if checked else ""
        checked_cpu = f"{c['floor checked'] / entries * 1e6:.1f}" if "floor checked" in c else ""
        print(f"| {w} | {ours} | {count / entries:.2f} | {floor_count / entries:.2f} "
              f"| {checked_calls} | {c[ours] / entries * 1e6:.1f} "
              f"| {c['floor'] / entries * 1e6:.1f} | {checked_cpu} |")
# The goals: against the best of tar and bsdtar, against the earlier build
# when one is timed beside (-p: no slower), against the floor, and in peak
# memory.
peer_goals = {("W1", "pack"): 0.9, ("W1", "unpack"): 0.85, ("W2", "pack"): 0.6,
              ("W2", "unpack"): 0.7, ("W3", "pack"): 0.6, ("W3", "unpack"): 0.7}
earlier_goal = 1.0
floor_goal = 1.2
checked_floor_goal = 1.15  # packing, against the floor that looks at each file
memory_goal = 4.0  # MiB
def verdict(ratio, goal):
    return f"{ratio:.2f} ({'met' if ratio <= goal else 'missed'})"
print()
print("Goals (median wall time): ours against the best of tar and bsdtar, the earlier build (-p), "
      "and the floor; peak memory")
print()
print(f"| workload | ours | best peer | ours/best peer (goal) | ours/earlier build (goal {earlier_goal}) "
      f"| ours/floor (goal {floor_goal}) | ours/floor checked (goal {checked_floor_goal}) "
      f"| peak MiB (goal {memory_goal}) |")
print("|---|---|---|--:|--:|--:|--:|--:|")
for w, op, ours, tar, bsd in groups():
    m = medians(f"{w}-{op}")
    if "floor" not in m or ours.endswith("previous"):
        continue
    o = m[ours]
    best = tar if m[tar] <= m[bsd] else bsd
    goal = peer_goals[(w, op)]
    earlier = m.get(f"{ours} previous")
    against_earlier = verdict(o / earlier, earlier_goal) if earlier else ""
    peak_mib = mib(w, op, ours)
    memory = verdict(float(peak_mib), memory_goal) if peak_mib else ""
    against_checked = verdict(o / m["floor checked"], checked_floor_goal) if "floor checked" in m else ""
    print(f"| {w} | {ours} | {best} | {verdict(o / m[best], goal)} (≤ {goal}) | {against_earlier} "
          f"| {verdict(o / m['floor'], floor_goal)} | {against_checked} | {memory} |")
# Instructions outside the kernel (valgrind), against the earlier build's:
# goal at most half.
if os.path.exists(f"{results}/instructions.txt"):
    counted = {}
    for line in open(f"{results}/instructions.txt"):
        w, op, prog, count = line.split()
        counted[(w, op, prog)] = int(count)
    for (w, op, prog), count in sorted(counted.items()):
        if prog.endswith("-previous"):
            continue
        line = f"{w}, {prog}: {count:,} instructions outside the kernel"
        earlier = counted.get((w, op, f"{prog}-previous"))
        # The goal is W1's, where the work per name shows; W2 and W3 are
        # shown beside it.
        if earlier and w == "W1":
            line += f", the earlier build {earlier:,}: {verdict(count / earlier, 0.5)} (≤ 0.5)"
        elif earlier:
            line += f", the earlier build {earlier:,}: {count / earlier:.2f}"
        print()
        print(line)
for name, what in [("W3-mount-cold", "both from the disk"),
                   ("W3-mount", "the archive's pages cached for both")]:
    if os.path.exists(f"{results}/{name}.json"):
        m = medians(name)
        ratio = m["cat through gob mount"] / m["cat of the archive"]
        print()
        print(f"W3, gob mount, {what}: cat through a fresh mount "
              f"{ms(m['cat through gob mount'])} ms, cat of the archive "
              f"{ms(m['cat of the archive'])} ms: {verdict(ratio, 2.0)} (≤ 2.0)")
if os.path.exists(f"{results}/DEEP.txt"):
    w1nodes, nodes, seconds, rss = open(f"{results}/DEEP.txt").read().split()
    w1 = medians("DEEP-W1")["find | wc -l through gob mount"] / int(w1nodes)
    deep = float(seconds) / int(nodes)
    per_node = int(rss) * 1024 / int(nodes)
    print(f"DEEP, gob mount: find MNT | wc -l {float(seconds):.1f} s for {nodes} nodes, "
          f"{deep * 1e6:.1f} us per node; W1 {w1 * 1e6:.2f} us per node: "
          f"{deep / w1:.1f}x ({'met' if deep <= 2 * w1 else 'missed'}, goal <= 2x)")
    print(f"DEEP, gob mount: the server's resident memory after it {int(rss) / 1024:.1f} MiB, "
          f"{per_node:.1f} bytes per node "
          f"({'met' if per_node <= 100 else 'missed'}, goal <= 100, 64 MiB)")
if os.path.exists(f"{results}/CLASH.json"):
    adding = medians("CLASH")["gob add"]
    print()
    print(f"CLASH, gob add of one file beside 8191 clashing entries: {ms(adding)} ms "
          f"({'met' if adding < 0.1 else 'missed'}, goal < 100 ms)")
if os.path.exists(f"{results}/W1-mount.json"):
    listing = medians("W1-mount")["find | wc -l through gob mount"]
    print()
    print(f"W1, gob mount: find MNT | wc -l through a fresh mount {ms(listing)} ms "
          f"({'met' if listing < 0.1 else 'missed'}, goal < 100 ms)")
if os.path.exists(f"{results}/W4-1024.json") and os.path.exists(f"{results}/W4-8192.json"):
    small = medians("W4-1024")["spillet 1024"] / 1024
    large = medians("W4-8192")["spillet 8192"] / 8192
    print()
    print(f"W4, spillet into one folder: {small * 1e6:.1f} us per entry with 1024 entries, "
          f"{large * 1e6:.1f} us with 8192 (ratio {large / small:.2f})")
if os.path.exists(f"{results}/W4-pack-1024.json") and os.path.exists(f"{results}/W4-pack-8192.json"):
    small, large = medians("W4-pack-1024"), medians("W4-pack-8192")
    for prog in ["bundra", "bundra previous"]:
        if f"{prog} 1024" not in small:
            continue
        per_small = small[f"{prog} 1024"] / 1024
        per_large = large[f"{prog} 8192"] / 8192
        print()
        print(f"W4, {prog} packing one folder: {per_small * 1e6:.1f} us per file with 1024 files, "
              f"{per_large * 1e6:.1f} us with 8192 (ratio {per_large / per_small:.2f})")
EOF
echo "results in $results"
