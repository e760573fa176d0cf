#!/usr/bin/env bash
# Checks what users install:
#   1. the manual pages render without a warning;
#   2. the Windows zip holds the programs, the licence and a CR LF text (with
#      stand-ins);
#   3. bash completion offers what each program takes;
#   4. the Debian package: built, its files, lintian without an error or a
#      warning, the programs hardened (readelf);
#   5. the package installed, its programs run once from the installed paths,
#      its manual pages found by man, then removed cleanly.
# Step 5 installs a package on this machine, so it runs only as root with
# apt-get and dpkg, and only in CI or with TEST_PACKAGES=1; else SKIPPED.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-tools.sh
build=${BUILD_DIR:-build}
work=$(mktemp -d)
installed=false

fail() {
  echo "test-packages: FAILED: $*" >&2
  exit 1
}

cleanup() {
  # A failed step must not leave the package on the machine.
  if $installed; then
    apt-get remove -y bundra > /dev/null 2>&1 || dpkg --remove bundra > /dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A page passes when the formatters say nothing about it.
check_page() {
  local page=$1 source=$work/page.1
  case "$page" in
    *.gz) zcat "$page" > "$source" ;;
    *) cp "$page" "$source" ;;
  esac
  local messages
  messages=$(groff -ww -z -man "$source" 2>&1) || fail "groff failed on $page"
  [ -z "$messages" ] || fail "groff warns about $page: $messages"
  if command -v mandoc > /dev/null; then
    messages=$(mandoc -Tlint -W warning "$source" 2>&1) || fail "mandoc warns about $page: $messages"
  elif [ "${CI:-}" = "true" ]; then
    fail "mandoc is missing"
  fi
  if command -v man > /dev/null; then
    messages=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > "$work/page.txt") ||
      fail "man -l failed on $page"
    [ -z "$messages" ] || fail "man -l warns about $page: $messages"
    grep -q '^NAME' "$work/page.txt" || fail "man -l shows no NAME section for $page"
  fi
}

# ---- 1. Manual pages ----------------------------------------------------------
if command -v groff > /dev/null || [ "${CI:-}" = "true" ]; then
  for program in "${programs[@]}"; do check_page "man/$program.1"; done
  echo "test-packages: manual pages render without warnings"
else
  note_skipped test-packages "manual pages: no groff (apt-get install groff-base mandoc)" \
    "manual pages skipped: no groff"
fi

# ---- 2. Windows zip, with stand-ins for the programs ----------------------------
mkdir "$work/win"
out=$(bash scripts/package-windows.sh "$work/win") || fail "package-windows.sh failed without programs"
[[ "$out" == *SKIPPED* ]] || fail "package-windows.sh did not say SKIPPED: $out"
if bash scripts/package-windows.sh --require "$work/win" > /dev/null 2>&1; then
  fail "package-windows.sh --require succeeded without programs"
fi
printf 'MZ bundra' > "$work/win/BUNDRA.EXE"
printf 'MZ spillet' > "$work/win/SPILLET.EXE"
printf 'MZ gob' > "$work/win/GOB.EXE"
out=$(WEB_PAGE="$work/none.html" bash scripts/package-windows.sh "$work/win" "$work/nopage")
[[ "$out" == *"the page is left out"* ]] || fail "package-windows.sh did not say the page is left out: $out"
printf '<!doctype html>' > "$work/page.html"
WEB_PAGE="$work/page.html" bash scripts/package-windows.sh "$work/win" "$work/zip" > /dev/null
zip=$(ls "$work"/zip/bundra-*-win32.zip)
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
listing=$(cd "$work/unzipped" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
folder='\./bundra-[0-9.]+-win32'
[[ "$listing" =~ ^$folder/BUNDRA\.EXE\ $folder/GOB\.EXE\ $folder/LICENSE\.TXT\ $folder/README\.TXT\ $folder/SPILLET\.EXE\ $folder/gob\.html\ $ ]] ||
  fail "the zip holds: $listing"
cmp -s "$work/page.html" "$work"/unzipped/*/gob.html || fail "gob.html changed in the zip"
cmp -s "$work/win/BUNDRA.EXE" "$work"/unzipped/*/BUNDRA.EXE || fail "BUNDRA.EXE changed in the zip"
for text in README.TXT LICENSE.TXT; do
  if grep -q $'[^\r]$\|^$' "$work"/unzipped/*/"$text"; then fail "$text has a line without CR LF"; fi
done
tr -d '\r' < "$work"/unzipped/*/LICENSE.TXT | cmp -s - LICENSE || fail "LICENSE.TXT is not LICENSE"
cmp -s "$work/win/GOB.EXE" "$work"/unzipped/*/GOB.EXE || fail "GOB.EXE changed in the zip"
echo "test-packages: the Windows zip holds the three programs, README.TXT and LICENSE.TXT with CR LF, and the page where it was made"

# ---- 3. Bash completion ---------------------------------------------------------------
# What Tab offers for the last word, in a folder with archives in all letter cases.
complete_word() {
  (
    cd "$work/completion"
    source "$OLDPWD/completions/programs.bash"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    "_$1" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  )
}
mkdir -p "$work/completion/GOB" "$work/completion/sub"
touch "$work"/completion/{a.gob,B.GOB,c.Gob,d.txt,GOB/LEVEL1.GOB,GOB/level2.gob}
[ "$(complete_word spillet '')" = "B.GOB GOB/ a.gob c.Gob sub/ " ] ||
  fail "spillet completes: $(complete_word spillet '')"
[ "$(complete_word spillet 'c')" = "c.Gob " ] || fail "spillet c completes: $(complete_word spillet 'c')"
[ "$(complete_word bundra 'l')" = "LEVEL1 level2 " ] || fail "bundra l completes: $(complete_word bundra 'l')"
[ "$(complete_word gob 'e')" = "extract " ] || fail "gob e completes: $(complete_word gob 'e')"
[ "$(complete_word gob list '--')" = "-- --help --json --long --null --verbose " ] ||
  fail "gob list -- completes: $(complete_word gob list '--')"
[ "$(complete_word gob x '')" = "B.GOB GOB/ a.gob c.Gob sub/ " ] ||
  fail "gob x completes: $(complete_word gob x '')"
# Entry names come from the archive, through the gob just built.
if [ -x "$build/gob" ]; then
  (cd "$work/completion/sub" && printf 1 > ONE.TXT && mkdir -p DIR && printf 2 > DIR/TWO.TXT &&
    "$OLDPWD/$build/gob" add ../names.gob ONE.TXT DIR > /dev/null) || fail "gob add failed"
  # A folder at a time: the first level, then what lies in the folder typed.
  entries=$(PATH=$PWD/$build:$PATH complete_word gob cat names.gob '')
  [ "$entries" = "DIR/ ONE.TXT " ] || fail "gob cat names.gob completes: $entries"
  entries=$(PATH=$PWD/$build:$PATH complete_word gob cat names.gob 'DIR/')
  [ "$entries" = "DIR/TWO.TXT " ] || fail "gob cat names.gob DIR/ completes: $entries"
fi
echo "test-packages: bash completion offers archives in any letter case, gob's commands and entries"

# ---- 4. Debian package: its files, lintian, hardening --------------------------------
command -v dpkg-deb > /dev/null ||
  skip_rest test-packages "Debian package: no dpkg-deb" "Debian package skipped: no dpkg-deb"
[ -f "$build/CPackConfig.cmake" ] || fail "no $build/CPackConfig.cmake: build first"

rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" > "$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
deb=$(cd "$build/packages" && ls "$PWD"/bundra_*.deb)

# Exactly the programs, their completion, licence, changelog and pages, under /usr.
files=$(dpkg-deb -c "$deb" | awk '$NF !~ /\/$/ {print $NF}' | sort | tr '\n' ' ')
expected="./usr/bin/bundra ./usr/bin/gob ./usr/bin/spillet"
expected+=" ./usr/share/bash-completion/completions/bundra ./usr/share/bash-completion/completions/gob"
expected+=" ./usr/share/bash-completion/completions/spillet"
expected+=" ./usr/share/doc/bundra/changelog.gz ./usr/share/doc/bundra/copyright"
expected+=" ./usr/share/man/man1/bundra.1.gz ./usr/share/man/man1/gob.1.gz ./usr/share/man/man1/spillet.1.gz "
# The page, where the web build made it (the web stage comes first).
page=build-web/gob.html
if [ -f "$page" ]; then
  expected="${expected/.\/usr\/share\/doc/./usr/share/bundra/gob.html ./usr/share/doc}"
else
  echo "test-packages: the page is left out of the package: no $page (the web build makes it)"
fi
[ "$files" = "$expected" ] || fail "the package holds: $files"
for field in Maintainer Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done
depends=$(dpkg-deb -f "$deb" Depends)
# The C++ run time is linked into the programs: the C library is all they need.
[[ "$depends" == libc6* && "$depends" != *libstdc++* ]] || fail "the package depends on: $depends"

# Hardened as every Release build on Linux is: a position-independent program
# (type DYN), relocations resolved at start (BIND_NOW) and then made read-only
# (GNU_RELRO), stack canaries. Fortify leaves no mark to read here: no call
# has a buffer size known when compiling, so none becomes a checked one
# (lintian notes that at level I only, hardening-no-fortify-functions).
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
if [ -f "$page" ]; then
  cmp -s "$page" "$work/deb/usr/share/bundra/gob.html" || fail "the packaged gob.html is not $page"
  echo "test-packages: the package holds the page as /usr/share/bundra/gob.html"
fi
for program in "${programs[@]}"; do
  binary=$work/deb/usr/bin/$program
  # Read whole into variables: grep -q on a pipe would cut readelf short.
  header=$(readelf -h -W "$binary") dynamic=$(readelf -d -W "$binary")
  segments=$(readelf -l -W "$binary") symbols=$(readelf --dyn-syms -W "$binary")
  [[ "$header" =~ Type:\ +DYN ]] || fail "$program is not position-independent"
  [[ "$dynamic" == *BIND_NOW* ]] || fail "$program has no BIND_NOW"
  [[ "$segments" == *GNU_RELRO* ]] || fail "$program has no GNU_RELRO segment"
  [[ "$symbols" == *__stack_chk_fail* ]] || fail "$program has no stack protector"
  sections=$(readelf -S -W "$binary")
  for unneeded in .comment .note .symtab; do
    [[ "$sections" != *" $unneeded "* ]] || fail "$program keeps its $unneeded section"
  done
done
echo "test-packages: the three programs are PIE with BIND_NOW and GNU_RELRO, stripped"

# The shipped programs carry no fault hook: it is built into the tests' copy
# of the layer only. Read off the programs before stripping, where symbols remain.
for program in "${programs[@]}"; do
  built=$(find "$build" -maxdepth 1 -name "$program" -type f | head -n 1)
  [ -n "$built" ] || fail "no $program in $build"
  names=$(nm -C "$built")
  for hook in InjectedFault FaultsPlanned SetFaultPlan; do
    [[ "$names" != *"$hook"* ]] || fail "$program holds the fault hook ($hook)"
  done
done
echo "test-packages: no program holds the fault hook"

if command -v lintian > /dev/null; then
  # Root is warned that lintian should not run as root; that is not a finding.
  lintian --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log"
    fail "lintian failed"
  }
  if grep -q '^[EW]: ' "$work/lintian.log"; then
    cat "$work/lintian.log"
    fail "lintian reports an error or a warning"
  fi
  echo "test-packages: lintian finds no error and no warning in $(basename "$deb")"
else
  note_skipped test-packages "lintian: not installed (apt-get install lintian)" \
    "lintian skipped: not installed"
fi

# ---- 5. Debian package: installed, run, removed ------------------------------------
[ "$(id -u)" = 0 ] ||
  skip_rest test-packages "installing the Debian package: not root" "install/remove skipped: not root"
command -v apt-get > /dev/null ||
  skip_rest test-packages "installing the Debian package: no apt-get" \
    "install/remove skipped: no apt-get"
[ "${CI:-}" = "true" ] || [ "${TEST_PACKAGES:-}" = 1 ] ||
  skip_rest test-packages \
    "installing the Debian package changes this machine: run with TEST_PACKAGES=1" \
    "install/remove skipped: TEST_PACKAGES=1"
if dpkg-query -W -f '${Status}' bundra 2> /dev/null | grep -q 'ok installed'; then
  skip_rest test-packages "installing the Debian package: a bundra package is installed already" \
    "install/remove skipped: a bundra package is installed"
fi

installed=true
apt-get install -y -o DPkg::Lock::Timeout=120 "$deb" > "$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  fail "apt-get install failed"
}

# Pack a small tree with the installed bundra, unpack it with the installed spillet.
mkdir -p "$work/tree/sub" "$work/out"
printf 'first\r\n' > "$work/tree/A.TXT"
printf '\000\001\002 binary\n' > "$work/tree/sub/B.DAT"
(cd "$work/tree" && /usr/bin/bundra pack > "$work/bundra.log") ||
  fail "installed bundra ended with $?: $(cat "$work/bundra.log")"
grep -q $'^Adding sub\\\\B.DAT...\r$' "$work/bundra.log" || fail "bundra's output: $(cat "$work/bundra.log")"
(cd "$work/out" && /usr/bin/spillet ../tree/GOB/pack.gob > "$work/spillet.log") ||
  fail "installed spillet ended with $?: $(cat "$work/spillet.log")"
grep -q $'^Number of files in archive: 2\r$' "$work/spillet.log" ||
  fail "spillet's output: $(cat "$work/spillet.log")"
diff -r --exclude=GOB "$work/tree" "$work/out" || fail "the unpacked tree differs"
status=0
(cd "$work/out" && /usr/bin/spillet missing > /dev/null) || status=$?
[ "$status" = 2 ] || fail "installed spillet on a missing archive ended with $status, not 2"
status=0
(cd "$work/out" && /usr/bin/bundra > /dev/null) || status=$?
[ "$status" = 1 ] || fail "installed bundra without an argument ended with $status, not 1"
listing=$(/usr/bin/gob list "$work/tree/GOB/PACK.GOB") || fail "installed gob list ended with $?"
[ "$(tail -n 1 <<< "$listing")" = "        18  2 entries" ] || fail "gob list shows: $listing"

# man finds the pages where they were installed, and they render cleanly.
for program in "${programs[@]}"; do
  [ "$(man -w "$program")" = "/usr/share/man/man1/$program.1.gz" ] ||
    fail "man -w $program gives $(man -w "$program" 2>&1)"
  check_page "/usr/share/man/man1/$program.1.gz"
done
echo "test-packages: the installed programs pack, list and unpack; man shows the three pages"

apt-get remove -y -o DPkg::Lock::Timeout=120 bundra > "$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  fail "apt-get remove failed"
}
installed=false
for file in /usr/bin/bundra /usr/bin/spillet /usr/bin/gob /usr/share/man/man1/bundra.1.gz \
  /usr/share/man/man1/spillet.1.gz /usr/share/man/man1/gob.1.gz \
  /usr/share/bash-completion/completions/bundra /usr/share/bash-completion/completions/gob \
  /usr/share/doc/bundra; do
  [ ! -e "$file" ] || fail "$file is still there after removal"
done
status=$(dpkg-query -W -f '${Status}' bundra 2> /dev/null || true)
case "$status" in
  *" installed" | *config-files* | *half-*) fail "dpkg still lists bundra: $status" ;;
esac
echo "test-packages: $(basename "$deb") installs and is removed cleanly"
