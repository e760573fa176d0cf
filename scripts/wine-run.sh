#!/usr/bin/env bash
# Runs a Windows program, 32- or 64-bit, under Wine's 64-bit loader:
#   WINEPREFIX=PREFIX WINEDLLPATH=DLLS scripts/wine-run.sh PROGRAM [ARGUMENT...]
# A 32-bit program runs in Wine's WoW64 mode, which needs Wine's 32-bit DLLs in
# DLLS/i386-windows and a prefix made with them. Without either, wine64 ends a
# 32-bit program at once with exit code 0 and, under WINEDEBUG=-all, no word,
# so a test would pass without the program having run: this refuses instead,
# with exit code 125. The loader is called directly: the wine wrapper would
# switch to a 32-bit loader if one were ever installed.
set -u
loader=/usr/lib/wine/wine64
refused=125

refuse() {
  echo "wine-run: refused: $1" >&2
  exit $refused
}

dlls=${WINEDLLPATH:-}
prefix=${WINEPREFIX:-${HOME:-}/.wine}
[ -n "$dlls" ] ||
  refuse "WINEDLLPATH names no folder of Wine's 32-bit DLLs (bash scripts/install-tools.sh fetches them)"
[ -f "$dlls/i386-windows/kernel32.dll" ] ||
  refuse "no Wine 32-bit DLLs in $dlls/i386-windows (bash scripts/install-tools.sh fetches them)"
[ -f "$prefix/drive_c/windows/syswow64/kernel32.dll" ] ||
  refuse "the Wine prefix $prefix has no syswow64/kernel32.dll: make it anew with WINEDLLPATH set"
exec "$loader" "$@"
