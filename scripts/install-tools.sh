#!/usr/bin/env bash
# The Debian packages that the build and every test stage need, in one list.
# As root with apt-get it installs those that are missing (after apt-get
# update); otherwise it prints the one apt-get line that would. Installs
# nothing and prints nothing when all are there.
set -euo pipefail
packages=(
  cmake make g++ libgtest-dev libbenchmark-dev
  # sanitizers and fuzzing
  clang libclang-rt-14-dev
  # the Windows programs, and Wine to run the tests against them
  wine wine64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
  # packaging checks: page formatters, man, dpkg-shlibdeps and lintian
  groff-base man-db mandoc dpkg-dev lintian
)

if ! command -v dpkg-query > /dev/null; then
  echo "install-tools: not a Debian system; the tests need the equivalents of: ${packages[*]}"
  exit 0
fi
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f '${Status}' "$package" 2> /dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null; then
  echo "install-tools: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "install-tools: the stages that need them are skipped; install them with:"
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}"
fi
