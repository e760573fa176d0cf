#!/usr/bin/env bash
# Cross-builds the Windows programs (32-bit into build-win32, 64-bit into
# build-win64), checks the 32-bit ones' imports, and runs the end-to-end
# suites against both under Wine's 64-bit loader, in one prefix, the 32-bit
# ones in its WoW64 mode. A round trip shows that the two and the Linux
# programs make one archive from one tree and unpack each other's. Without
# wine or mingw-w64 it is skipped, and without Wine's 32-bit DLLs or a kernel
# that runs 32-bit code the 32-bit part is; in CI only the kernel may be why.
set -euo pipefail
cd "$(dirname "$0")/.."
# Whole paths: the programs are also started from other folders.
native=$(realpath -m "${BUILD_DIR:-build}")
win32=$(realpath -m "${WIN32_BUILD_DIR:-build-win32}")
win64=$(realpath -m "${WIN64_BUILD_DIR:-build-win64}")
loader=/usr/lib/wine/wine64
launcher=$PWD/scripts/wine-run.sh

source scripts/require-tools.sh
source scripts/wine-i386.sh
require_tools test-windows "apt-get install wine wine64 g++-mingw-w64-i686 g++-mingw-w64-x86-64" \
  "$loader" wineserver i686-w64-mingw32-g++ x86_64-w64-mingw32-g++ i686-w64-mingw32-objdump

for target in i686:"$win32" x86_64:"$win64"; do
  cmake -S . -B "${target#*:}" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-mingw-${target%%:*}.cmake" \
    -DWARNINGS_AS_ERRORS="$werror"
  cmake --build "${target#*:}" -j 2
  # The gate below reads what this prints.
  if [ ! "${target#*:}/pointer-size.exe" -nt tests/windows/pointer_size.cpp ]; then
    "${target%%:*}-w64-mingw32-g++" -std=c++20 -O2 -Wall -Wextra -Werror -static -s \
      -o "${target#*:}/pointer-size.exe" tests/windows/pointer_size.cpp
  fi
done
win32_programs=()
for program in "${programs[@]}"; do win32_programs+=("$win32/${program^^}.EXE"); done
bash scripts/check-imports.sh "${win32_programs[@]}"
# The programs go out stripped: symbols would double the download.
for program in "${win32_programs[@]}"; do
  symbols=$(i686-w64-mingw32-objdump -t "$program")
  if [[ "$symbols" != *$'\nno symbols'* ]]; then
    echo "test-windows: $program is not stripped" >&2
    exit 1
  fi
done
# The zip users download: the 32-bit programs, a short text on their use and
# the licence.
bash scripts/package-windows.sh --require "$win32"

# The end-to-end suites are Linux programs that start the Windows ones.
cmake -S . -B "$native" -DWARNINGS_AS_ERRORS="$werror" -DBUILD_TESTING=ON > /dev/null
[ -f "$native/tests/CTestTestfile.cmake" ] ||
  skip_stage test-windows "the suites need GoogleTest: apt-get install libgtest-dev"
cmake --build "$native" -j 2 --target "${programs[@]}" packer_tests unpacker_tests gob_tests

# The launcher refuses when the 32-bit DLLs or the prefix's syswow64 are
# missing: with either, wine64 would end a 32-bit program at once with exit
# code 0. Fake folders stand for the present half of each case.
check_launcher_refuses() {
  local fake case output code
  fake=$(mktemp -d)
  mkdir -p "$fake/empty" "$fake/dlls/i386-windows" "$fake/prefix/drive_c/windows/syswow64"
  touch "$fake/dlls/i386-windows/kernel32.dll" "$fake/prefix/drive_c/windows/syswow64/kernel32.dll"
  for case in "WINEDLLPATH=$fake/empty WINEPREFIX=$fake/prefix" \
    "WINEDLLPATH= WINEPREFIX=$fake/prefix" \
    "WINEDLLPATH=$fake/dlls WINEPREFIX=$fake/empty"; do
    code=0
    # shellcheck disable=SC2086 # the case is a list of assignments
    output=$(env $case "$launcher" "$win32/pointer-size.exe" 2>&1) || code=$?
    if [ "$code" != 125 ] || [[ "$output" != "wine-run: refused: "* ]]; then
      echo "test-windows: the launcher ran with $case (exit code $code): $output" >&2
      rm -rf "$fake"
      exit 1
    fi
  done
  rm -rf "$fake"
}
check_launcher_refuses

# The 32-bit programs need a kernel that runs 32-bit code and Wine's 32-bit
# DLLs; without them only the 64-bit ones are tested. Missing DLLs fail CI,
# which installs them; a kernel without IA-32 emulation no installation mends.
architectures=(x86_64)
if ! kernel_runs_32bit_code "$native"; then
  reason="this kernel runs no 32-bit code (no IA-32 emulation), so Wine cannot run the 32-bit programs"
  note_unavailable test-windows "$reason" "i686 skipped: the kernel runs no 32-bit code"
elif ! wine_i386_dlls_ready; then
  reason="no Wine 32-bit DLLs in $(wine_i386_dll_path)/i386-windows"
  note_skipped test-windows "$reason; as root, bash scripts/install-tools.sh fetches them" \
    "i686 skipped: no Wine 32-bit DLLs"
else
  architectures=(i686 x86_64)
fi

# A private Wine prefix, one for both builds; no dialogs (no Mono or Gecko
# installers), no debug chatter, and UTF-8 host names whatever the caller's
# locale.
export WINEPREFIX WINEDLLPATH
WINEPREFIX=$win64/wineprefix
WINEDLLPATH=$(wine_i386_dll_path)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 LC_ALL=C.UTF-8
syswow64=$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll
# A prefix made without the 32-bit DLLs cannot be given them later.
if [ "${architectures[0]}" = i686 ] && [ -f "$WINEPREFIX/system.reg" ] && [ ! -f "$syswow64" ]; then
  echo "test-windows: the Wine prefix has no 32-bit DLLs; making it anew"
  wineserver -k > /dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: preparing the Wine prefix (slow the first time)"
  timeout 600 "$loader" wineboot -i < /dev/null > /dev/null 2>&1 || true
  wineserver -w
fi
if [ "${architectures[0]}" = i686 ] && [ ! -f "$syswow64" ]; then
  echo "test-windows: Wine made a prefix without $syswow64: its WoW64 mode failed" >&2
  exit 1
fi
# One server for the whole run, detached from our output so it cannot hold a
# pipe open. Wine's server opens the files; as root it could write read-only
# ones, which Windows refuses even to administrators, so it runs without
# root's power to pass over file permissions.
server=(wineserver)
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  server=(setpriv --bounding-set=-dac_override,-dac_read_search wineserver)
fi
wineserver -k > /dev/null 2>&1 || true
"${server[@]}" -p < /dev/null > /dev/null 2>&1
trap 'wineserver -k > /dev/null 2>&1 || true' EXIT

# What runs a build's programs: the launcher, which refuses a 32-bit run that
# cannot happen, or, when the 32-bit part is left out, the loader itself.
run_with=$launcher
[ "${architectures[0]}" = i686 ] || run_with=$loader
build_of() {
  if [ "$1" = i686 ]; then echo "$win32"; else echo "$win64"; fi
}

# The first program a fresh prefix starts may still find it being set up:
# one run whose outcome does not count, so that every test meets a ready Wine.
"$run_with" "$win64/pointer-size.exe" > /dev/null 2>&1 || true
# The gate: each build prints its own pointer size, read, not taken from an
# exit code, which a 32-bit run that never started would give as 0.
for arch in "${architectures[@]}"; do
  expected=8
  [ "$arch" = x86_64 ] || expected=4
  printed=$("$run_with" "$(build_of "$arch")/pointer-size.exe" 2> /dev/null | tr -d '\r') || true
  if [ "$printed" != "$expected" ]; then
    echo "test-windows: the $arch gate printed '$printed', not the pointer size $expected:" \
      "Wine does not run the $arch programs" >&2
    exit 1
  fi
done

# One tree, free of what Wine changes (names beyond ASCII, links, FIFOs),
# packed by each bundra: the archives are byte for byte the same, and each
# spillet unpacks each of them back into the tree.
round_trip() {
  local work tree packer unpacker
  work=$(mktemp -d)
  tree=$work/tree
  cp -r sample "$tree"
  mkdir -p "$tree/Deep/Er/Still"
  : > "$tree/Deep/EMPTY.DAT"
  head -c 64000 /dev/urandom > "$tree/Deep/Er/BLOCK.BIN"
  head -c 64001 /dev/urandom > "$tree/Deep/Er/Still/Block and one.bin"
  head -c 1000000 /dev/urandom > "$tree/Mixed Case.raw"
  for packer in linux "${architectures[@]}"; do
    if ! (cd "$tree" && run_program "$packer" bundra TRIP > /dev/null) ||
      ! mv "$tree/GOB/TRIP.GOB" "$work/$packer.GOB" ||
      ! cmp "$work/linux.GOB" "$work/$packer.GOB"; then
      echo "test-windows: the $packer bundra did not make the Linux one's archive" >&2
      rm -rf "$work"
      return 1
    fi
  done
  rmdir "$tree/GOB"
  for unpacker in linux "${architectures[@]}"; do
    for packer in linux "${architectures[@]}"; do
      mkdir "$work/out"
      if ! (cd "$work/out" && run_program "$unpacker" spillet "../$packer.GOB" > /dev/null) ||
        ! diff -r "$tree" "$work/out"; then
        echo "test-windows: the $unpacker spillet did not unpack the $packer archive" >&2
        rm -rf "$work"
        return 1
      fi
      rm -rf "$work/out"
    done
  done
  rm -rf "$work"
}

run_program() {
  local arch=$1 program=$2
  shift 2
  case $arch in
    linux) "$native/$program" "$@" ;;
    *) "$run_with" "$(build_of "$arch")/${program^^}.EXE" "$@" ;;
  esac
}

# Runs a suite under Wine. Now and then (twice in some hundred runs) Wine
# loses what a program wrote to standard error, and a test that reads it
# fails: the tests that failed run once more, and must pass then. A real
# fault fails both times.
run_suite() {
  local suite=$1 log failed
  log=$(mktemp)
  if "$native/tests/$suite" --gtest_brief=1 2>&1 | tee "$log"; then
    rm -f "$log"
    return 0
  fi
  failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_]*\.[A-Za-z0-9_]*\).*/\1/p' "$log" | sort -u | paste -sd:)
  rm -f "$log"
  [ -n "$failed" ] || return 1
  echo "test-windows: $suite: once more, alone: $failed"
  "$native/tests/$suite" --gtest_brief=1 --gtest_filter="$failed"
}

status=0
echo "test-windows: round trip between the Linux and the ${architectures[*]} programs"
round_trip || status=1

export TEST_TARGET=windows TEST_LAUNCHER=$run_with
export BUNDRA_EXE SPILLET_EXE GOB_EXE
results=()
for arch in "${architectures[@]}"; do
  build=$(build_of "$arch")
  BUNDRA_EXE=$(realpath "$build/BUNDRA.EXE")
  SPILLET_EXE=$(realpath "$build/SPILLET.EXE")
  GOB_EXE=$(realpath "$build/GOB.EXE")
  outcome=passed
  for suite in packer_tests unpacker_tests gob_tests; do
    echo "test-windows: $suite against the $arch programs under Wine"
    run_suite "$suite" || outcome=failed
  done
  [ "$outcome" = passed ] || status=1
  results+=("$arch $outcome")
done
summary=$(printf '%s, ' "${results[@]}")
echo "test-windows: the suites under Wine: ${summary%, }"
exit $status
