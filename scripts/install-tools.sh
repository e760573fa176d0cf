#!/usr/bin/env bash
# The Debian packages that the build and every test stage need, in one list.
# As root with apt-get it installs those that are missing (after apt-get
# update); otherwise it prints the one apt-get line that would. Then it
# fetches Wine's 32-bit DLLs, for which as root it adds apt's i386 lists once.
# Installs nothing and prints nothing when all are there.
set -euo pipefail
packages=(
  cmake make g++ libgtest-dev libbenchmark-dev
  # gob mount: libfuse 3, found through pkg-config, and fusermount3 for the tests
  libfuse3-dev fuse3 pkg-config
  # sanitizers and fuzzing
  clang libclang-rt-14-dev
  # the Windows programs, and Wine to run the tests against them
  wine wine64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
  # the programs as WebAssembly modules, node to test them, and Chromium with npm
  # (for playwright-core) to test them in a browser (scripts/test-web.sh)
  emscripten nodejs chromium
  # packaging checks: page formatters, man, dpkg-shlibdeps and lintian
  groff-base man-db mandoc dpkg-dev lintian
)
# npm, unless a node from elsewhere brought its own (Debian's npm would not go with it).
command -v npm > /dev/null || packages+=(npm)

if ! command -v dpkg-query > /dev/null; then
  echo "install-tools: not a Debian system; the tests need the equivalents of: ${packages[*]}"
  exit 0
fi
root=false
if [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null; then root=true; fi
export DEBIAN_FRONTEND=noninteractive

install_packages() {
  local missing=() package status
  for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f '${Status}' "$package" 2> /dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if $root; then
    echo "install-tools: installing ${missing[*]}"
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "install-tools: the stages that need them are skipped; install them with:"
    echo "  sudo apt-get install --no-install-recommends ${missing[*]}"
  fi
}

# Wine's 32-bit DLLs, which the 32-bit Windows programs' tests need
# (scripts/wine-i386.sh). Root only for the apt lists; the DLLs are fetched as
# the user who ran sudo, into that user's cache.
install_wine_i386() {
  local version
  version=$(wine_i386_version)
  # Without Wine the stages that need it say so already.
  [ -n "$version" ] || return 0
  wine_i386_dlls_ready && return 0
  # Of no use where no 32-bit code runs; the Windows stage says why.
  local probe
  probe=$(mktemp -d)
  if ! kernel_runs_32bit_code "$probe"; then
    rm -rf "$probe"
    return 0
  fi
  rm -rf "$probe"
  if ! apt-cache show "libwine:i386=$version" > /dev/null 2>&1; then
    if ! $root; then
      echo "install-tools: the 32-bit Windows programs are not tested without Wine's 32-bit DLLs;"
      echo "  run once as root: bash scripts/install-tools.sh (it adds apt's i386 lists to fetch them)"
      return 0
    fi
    add_i386_lists "$version" || return 0
  fi
  echo "install-tools: fetching Wine's 32-bit DLLs (libwine:i386 $version, about 95 MB)"
  as_invoking_user env HOME="$HOME" bash -c 'source scripts/wine-i386.sh && fetch_wine_i386_dlls' ||
    echo "install-tools: fetching libwine:i386 $version failed; the 32-bit Windows programs are not tested" >&2
}

# apt's lists for i386, a lasting change to the machine's apt set-up. When
# they hold no libwine:i386 of the installed version, the change is undone.
add_i386_lists() {
  local version=$1 added=false
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-tools: adding the i386 architecture to apt (dpkg --add-architecture i386)"
    dpkg --add-architecture i386
    added=true
  fi
  if apt-get update && apt-cache show "libwine:i386=$version" > /dev/null 2>&1; then return 0; fi
  echo "install-tools: apt offers no libwine:i386 $version; the 32-bit Windows programs are not tested" >&2
  if $added; then
    dpkg --remove-architecture i386
    apt-get update || true
  fi
  return 1
}

invoking_user=
if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then invoking_user=$SUDO_USER; fi
as_invoking_user() {
  if [ -n "$invoking_user" ]; then runuser -u "$invoking_user" -- "$@"; else "$@"; fi
}

cd "$(dirname "$0")/.."
install_packages
# From here the cache is the invoking user's.
if [ -n "$invoking_user" ]; then
  HOME=$(getent passwd "$invoking_user" | cut -d: -f6)
  unset XDG_CACHE_HOME
fi
source scripts/wine-i386.sh
install_wine_i386
