# shellcheck shell=bash
# Sourced by install-tools.sh and test-windows.sh: Wine's 32-bit Windows DLLs,
# which its 64-bit loader needs to run 32-bit programs (its WoW64 mode).
#
#   wine_i386_version      the installed libwine's version; empty without Wine
#   wine_i386_dll_path     the folder for WINEDLLPATH: it holds i386-windows/
#   wine_i386_dlls_ready   true when that folder holds the DLLs
#   fetch_wine_i386_dlls   unpacks libwine:i386 of that version there; needs
#                          no root, only apt's package lists for i386
#   kernel_runs_32bit_code FOLDER   whether this kernel runs 32-bit code at all,
#                          by a probe built into FOLDER
#
# The DLLs go into the user's cache, one folder per Wine version, so that a
# Wine update makes them be fetched anew; nothing goes under /usr.
wine_i386_version() {
  dpkg-query -W -f '${Version}' libwine 2> /dev/null || true
}

wine_i386_dll_path() {
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/bundra/wine-i386/$(wine_i386_version)"
}

wine_i386_dlls_ready() {
  [ -n "$(wine_i386_version)" ] && [ -f "$(wine_i386_dll_path)/i386-windows/kernel32.dll" ]
}

# The package is unpacked, not installed: installing wine32:i386 would pull in
# about 200 packages. Only its Windows DLLs are kept.
fetch_wine_i386_dlls() {
  local version folder work
  version=$(wine_i386_version)
  folder=$(wine_i386_dll_path)
  work=$(mktemp -d)
  # As root apt drops to its own user to download, which cannot write here.
  local sandbox=()
  [ "$(id -u)" != 0 ] || sandbox=(-o APT::Sandbox::User=root)
  if ! (cd "$work" && apt-get download -q "${sandbox[@]}" "libwine:i386=$version") ||
    ! dpkg-deb -x "$work"/libwine_*_i386.deb "$work/unpacked"; then
    rm -rf "$work"
    return 1
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  mv "$work/unpacked/usr/lib/i386-linux-gnu/wine/i386-windows" "$folder/"
  rm -rf "$work"
  # Earlier versions' DLLs are of no more use (about 550 MB each).
  find "$(dirname "$folder")" -mindepth 1 -maxdepth 1 ! -path "$folder" -exec rm -rf {} +
}

# Some kernels run 64-bit code only (IA-32 emulation left out or turned off):
# there no 32-bit program runs, and Wine's 32-bit DLLs would be of no use.
kernel_runs_32bit_code() {
  local folder=$1 source=tests/windows/compat_mode_probe.cpp
  if [ ! "$folder/compat-mode-probe" -nt "$source" ]; then
    mkdir -p "$folder"
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -no-pie -o "$folder/compat-mode-probe" "$source" ||
      return 1
  fi
  { "$folder/compat-mode-probe"; } 2> /dev/null
}
