#!/usr/bin/env bash
# Checks what the build options build, from the targets a fresh configure
# offers: -DBUILD_TESTING=OFF no test code at all (neither the layer with the
# fault hook nor a test program), the benchmarks' programs only with
# -DBUILD_BENCHMARKS=ON.
#   bash scripts/check-build-options.sh [SOURCE_DIR]
set -euo pipefail
source_dir=$(realpath "${1:-$(dirname "$0")/..}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The targets a build folder configured with the options given offers.
targets() {
  local build=$work/build-$#-${1//[^A-Za-z0-9]/_}
  cmake -S "$source_dir" -B "$build" "$@" > /dev/null
  cmake --build "$build" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p'
}

failed=0
check() {
  local what=$1 pattern=$2 want=$3 list=$4
  if grep -Eqx "$pattern" <<< "$list"; then found=yes; else found=no; fi
  if [ "$found" != "$want" ]; then
    echo "check-build-options: $what: $pattern $( [ "$want" = yes ] && echo missing || echo built)" >&2
    failed=1
  fi
}

off=$(targets -DBUILD_TESTING=OFF)
check "BUILD_TESTING=OFF" 'gobtools_faults|host_half_faults|test_support|.*_tests|bench_floor|layer_bench' no "$off"
check "BUILD_TESTING=OFF" 'gob' yes "$off"
benchmarks=$(targets -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON)
check "BUILD_BENCHMARKS=ON" 'bench_floor' yes "$benchmarks"
check "BUILD_BENCHMARKS=ON" 'gobtools_faults|.*_tests' no "$benchmarks"
[ "$failed" -eq 0 ] && echo "check-build-options: passed"
exit "$failed"
