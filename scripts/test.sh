#!/usr/bin/env bash
# Builds everything and runs every test stage, then prints one line naming
# each stage as passed, failed or skipped; the exit code is 1 when a stage
# failed. As root with apt-get it first installs what the stages need.
# In CI compiler warnings are errors, and a stage that cannot run fails.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/require-tools.sh
build=${BUILD_DIR:-build}
export TEST_SKIPS
TEST_SKIPS=$(mktemp)
trap 'rm -f "$TEST_SKIPS"' EXIT

build_all() {
  # ON even where an install build of the same folder turned the tests off.
  cmake -S . -B "$build" -DWARNINGS_AS_ERRORS="$werror" -DBUILD_TESTING=ON
  cmake --build "$build" -j "$(nproc)"
}

run_tests() {
  [ -f "$build/tests/CTestTestfile.cmake" ] ||
    skip_stage tests "GoogleTest is missing: apt-get install libgtest-dev"
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)"
}

# Runs one stage in a subshell that stops at its first failing command, and
# notes how it ended.
results=()
failed=false
stage() {
  local name=$1 started=$SECONDS skips_before outcome
  shift
  echo "== test: $name"
  skips_before=$(wc -l < "$TEST_SKIPS")
  (
    set -e
    "$@"
  )
  if [ $? -ne 0 ]; then
    outcome=failed
    failed=true
  else
    outcome=$(skipped_outcome "$skips_before")
  fi
  echo "== test: $name $outcome in $(duration $((SECONDS - started)))"
  results+=("$name $outcome")
}

# "passed", "skipped", or "passed (<part> skipped: <why>, ...)" when only
# parts of the stage were left out after others ran: from the lines the stage
# added to $TEST_SKIPS, each "<summary><tab><stage>: <reason>".
skipped_outcome() {
  local summaries
  summaries=$(tail -n +$(($1 + 1)) "$TEST_SKIPS" | cut -f 1)
  if [ "$(wc -l < "$TEST_SKIPS")" -eq "$1" ]; then
    echo passed
  elif grep -qx '' <<< "$summaries"; then
    echo skipped
  else
    echo "passed ($(paste -sd ';' <<< "$summaries" | sed 's/;/, /g'))"
  fi
}

duration() {
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

bash scripts/install-tools.sh || echo "test: installing the tools failed; stages that need them fail or skip"
stage build build_all
stage tests run_tests
stage web env BUILD_DIR="$build" bash scripts/test-web.sh
stage windows env BUILD_DIR="$build" bash scripts/test-windows.sh
stage packages env BUILD_DIR="$build" bash scripts/test-packages.sh
stage sanitizers bash scripts/test-sanitizers.sh
stage fuzz bash scripts/fuzz-short.sh

if [ -s "$TEST_SKIPS" ]; then
  echo "Skipped:"
  cut -f 2 "$TEST_SKIPS" | sed 's/^/  /'
fi
summary=$(printf '%s, ' "${results[@]}")
echo "test: ${summary%, } ($(duration "$SECONDS") in all)"
if $failed; then exit 1; fi
