# Bash completion for bundra, spillet and gob. The same file is installed
# under each program's name; whichever is loaded first completes all three.
#
# Nothing is ever expanded or run: not the word typed, not a file's name, not
# a name stored in an archive. Names are compared as plain text, ignoring
# letter case as the programs do, and each one offered is quoted here for the
# shell (bash's own quoting of file names leaves $ and ` bare).
#
# The helpers share the completing function's locals: typed (the word as the
# program will get it), quote (the quote left open in it, "" when none), kept
# (how many characters of typed come before that quote: Tab replaces only
# what follows it) and tilde (whether the word starts with an unquoted "~/").
#
# A backslash and a tilde in single quotes are meant literally here.
# shellcheck disable=SC1003,SC2088

# Takes quotes and backslashes away from a word as the shell will, and expands
# nothing. Sets typed, quote and kept.
__bundra_unquote() {
  local word=$1 char i
  typed="" quote="" kept=0
  for ((i = 0; i < ${#word}; i++)); do
    char=${word:i:1}
    if [ "$quote" = "'" ]; then
      if [ "$char" = "'" ]; then quote=""; else typed+=$char; fi
    elif [ "$char" = '\' ]; then
      i=$((i + 1))
      char=${word:i:1}
      # Within double quotes a backslash quotes only \ $ ` and ".
      if [ "$quote" = '"' ] && [[ $char != [\\\$\`\"] ]]; then typed+='\'; fi
      typed+=$char
    elif [ -n "$quote" ] && [ "$char" = "$quote" ]; then
      quote=""
    elif [ -z "$quote" ] && [[ $char == [\'\"] ]]; then
      quote=$char
      kept=${#typed}
    else
      typed+=$char
    fi
  done
}

# Reads the word being completed; $1 is the text Tab replaces, as bash gives
# it to a completion function. Sets typed, quote, kept and tilde.
__bundra_read_word() {
  local word=${COMP_WORDS[COMP_CWORD]}
  # With the cursor inside a word, only the text before it counts.
  [[ $word == *"$1" ]] || word=$1
  __bundra_unquote "$word"
  tilde=false
  if [[ $word == "~/"* ]]; then tilde=true; fi
}

# Whether a name is one the word typed begins: the text before an open quote
# exactly as typed (Tab cannot change it), the whole ignoring letter case.
__bundra_fits() {
  [ "${1:0:kept}" = "${typed:0:kept}" ] && [[ ${1,,} == "${typed,,}"* ]]
}

# Offers a name: what Tab puts in place of the text, quoted for the quote
# left open, where readline adds the closing quote.
__bundra_offer() {
  local name=${1:kept} text
  case $quote in
    "'") text=${name//"'"/"'\\''"} ;;
    '"')
      text=${name//'\'/'\\'}
      text=${text//'$'/'\$'}
      text=${text//'`'/'\`'}
      text=${text//'"'/'\"'}
      # History expansion would take "!" even within double quotes.
      text=${text//'!'/'"\!"'}
      ;;
    *)
      if $tilde; then
        printf -v text '~/%q' "${name:2}"
      else
        printf -v text '%q' "$name"
      fi
      ;;
  esac
  # Readline closes the quote unless the text ends in that quote character;
  # then the text, still within quotes, closes it itself.
  if [ -n "$quote" ] && [[ $text == *"$quote" ]]; then text+=$quote; fi
  COMPREPLY+=("$text")
}

# Offers each word given that fits.
__bundra_offer_words() {
  local word
  for word; do
    if __bundra_fits "$word"; then __bundra_offer "$word"; fi
  done
}

# The names in a folder ("" for the current one), each ended by a NUL byte;
# hidden ones too when $2 is not empty. The pattern is matched in a subshell,
# so the user's settings for patterns neither change nor matter.
__bundra_list() {
  (
    shopt -s nullglob
    shopt -u failglob nocaseglob
    if [ -n "$2" ]; then shopt -s dotglob; else shopt -u dotglob; fi
    unset GLOBIGNORE
    for path in "$1"*; do printf '%s\0' "${path#"$1"}"; done
  )
}

# Offers the folders, with a "/" after them, and the files in the folder the
# word names that the word begins; $1 says which files: "archives" (ending
# in .gob in any letter case), "all" or "none". $2, when given, goes before
# a path that starts with "-", which the program would take for an option.
__bundra_offer_paths() {
  local files=$1 dash_guard=${2-} folder="" real name path hidden=""
  if [[ $typed == */* ]]; then folder=${typed%/*}/; fi
  if [[ ${typed##*/} == .* ]]; then hidden=yes; fi
  real=$folder
  if $tilde; then real=$HOME/${folder:2}; fi
  while IFS= read -r -d '' name; do
    __bundra_fits "$folder$name" || continue
    path=$folder$name
    if [[ $path == -* ]]; then path=$dash_guard$path; fi
    if [ -d "$real$name" ]; then
      __bundra_offer "$path/"
    elif [ "$files" = all ] || { [ "$files" = archives ] && [[ ${name,,} == *.gob ]]; }; then
      __bundra_offer "$path"
    fi
  done < <(__bundra_list "$real" "$hidden")
  # A lone folder: Tab goes on into it, so no blank after the "/".
  if [ ${#COMPREPLY[@]} -eq 1 ] && [[ ${COMPREPLY[0]} == */ ]]; then
    compopt -o nospace 2> /dev/null
  fi
}

# bundra: its one argument names the archive to write, so the names offered
# are those of the archives already in the GOB folder: one Tab rebuilds an
# archive under its own name.
_bundra() {
  local typed quote kept tilde folder name
  COMPREPLY=()
  [ "$COMP_CWORD" -eq 1 ] || return 0
  if __gob_folder_word "$COMP_CWORD"; then folder_before=true; fi
  __bundra_read_word "${2-}"
  while IFS= read -r -d '' folder; do
    if [ "${folder,,}" != gob ] || [ ! -d "$folder" ]; then continue; fi
    while IFS= read -r -d '' name; do
      if [[ ${name,,} != *.gob ]] || [ ! -f "$folder/$name" ]; then continue; fi
      name=${name%.*}
      if __bundra_fits "$name"; then __bundra_offer "$name"; fi
    done < <(__bundra_list "$folder/" "")
  done < <(__bundra_list "" "")
}

# spillet: folders, and archives whose names end in .gob in any letter case
# (.gob, .GOB, .Gob), as archives copied between systems come in all of them.
_spillet() {
  local typed quote kept tilde
  COMPREPLY=()
  [ "$COMP_CWORD" -eq 1 ] || return 0
  if __gob_folder_word "$COMP_CWORD"; then folder_before=true; fi
  __bundra_read_word "${2-}"
  __bundra_offer_paths archives
}

# Whether word $1 is a folder given to -C or --directory: after it as a word
# of its own, or after "--directory=", which bash splits at the "=".
__gob_folder_word() {
  local before=${COMP_WORDS[$1 - 1]:-} two_before=${COMP_WORDS[$1 - 2]:-}
  [ "$before" = "-C" ] || [ "$before" = "--directory" ] ||
    { [ "$before" = "=" ] && [ "$two_before" = "--directory" ]; } ||
    { [ "${COMP_WORDS[$1]}" = "=" ] && [ "$before" = "--directory" ]; }
}

# The option whose value word $1 is, besides -C and --directory (mount's -o,
# -T, --files-from, --exclude, --strip-components): after it as a word of its
# own, or after "=", which bash splits off. Prints it; false for none.
__gob_value_of() {
  local before=${COMP_WORDS[$1 - 1]:-} word=${COMP_WORDS[$1]:-}
  if [ "$before" = "=" ]; then before=${COMP_WORDS[$1 - 2]:-}; fi
  case $before in
    -o | -T) [ "$word" != "=" ] || return 1 ;;
    --files-from | --exclude | --strip-components) ;;
    *) return 1 ;;
  esac
  printf '%s' "$before"
}

# gob: the commands, each command's options, archives, and after the archive
# the entry names it holds, read from gob list --null; for mount, the folder
# after the archive, and for umount the folder alone. gob takes a word that
# starts with "-" for an option, wherever it stands, until "--": before it,
# such a name is never offered bare. An entry's is kept for after "--",
# which is offered in its place; a path gets "./" before it.
_gob() {
  local typed quote kept tilde
  local command=${COMP_WORDS[1]:-}
  local archive="" ended=false options word name i dash_guard="./" dashed=false
  local folder_before=false # the word before the cursor's is -C's or --directory's folder
  local value_of
  COMPREPLY=()
  # The archive: the first word after the command that is not an option;
  # "--" ends the options wherever it comes.
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ! $ended && [ "$word" = "--" ]; then
      ended=true
      dash_guard=""
      continue
    fi
    if ! $ended && __gob_folder_word "$i"; then continue; fi
    if ! $ended && __gob_value_of "$i" > /dev/null; then continue; fi
    if [ -z "$archive" ] && { $ended || [[ $word != -* ]]; }; then
      __bundra_unquote "$word"
      archive=$typed
      if [[ $word == "~/"* ]]; then archive=$HOME/${archive:2}; fi
    fi
  done
  if __gob_folder_word "$COMP_CWORD"; then folder_before=true; fi
  __bundra_read_word "${2-}"
  if [ "$COMP_CWORD" -eq 1 ]; then
    __bundra_offer_words list test extract cat create add remove mount umount l t x c rm \
      --help --version
    return 0
  fi
  if [ "$command" = mount ] && [ "${COMP_WORDS[COMP_CWORD - 1]}" = "-o" ]; then
    __bundra_offer_words allow_other
    return 0
  fi
  case "$command" in
    list | l) options="-l --long -v --verbose --json --null -h --help --" ;;
    test | t) options="-q --quiet -h --help --" ;;
    extract | x)
      options="-C --directory -v --verbose -k --skip-old-files --keep-old-files -O --to-stdout"
      options+=" --strip-components -T --files-from --null"
      options+=" -h --help --"
      ;;
    cat) options="-h --help --" ;;
    create | c | add)
      options="-C --directory -v --verbose --exclude -T --files-from --null -h --help --"
      ;;
    remove | rm) options="-v --verbose -T --files-from --null -h --help --" ;;
    mount) options="-f --foreground -o -h --help --" ;;
    umount) options="-h --help --" ;;
    *) return 0 ;;
  esac
  if $folder_before; then
    __bundra_offer_paths none "$dash_guard"
    return 0
  fi
  # A file of names, or a count or a pattern, which have nothing to offer.
  if ! $ended && value_of=$(__gob_value_of "$COMP_CWORD"); then
    if [ "$value_of" = -T ] || [ "$value_of" = --files-from ]; then
      __bundra_offer_paths all "$dash_guard"
    fi
    return 0
  fi
  if [[ $typed == -* ]] && ! $ended; then
    # shellcheck disable=SC2086 # a fixed list of words
    __bundra_offer_words $options
    return 0
  fi
  if [ -z "$archive" ]; then
    if [ "$command" = umount ]; then
      __gob_offer_mounts
    else
      __bundra_offer_paths archives "$dash_guard"
    fi
    return 0
  fi
  case "$command" in
    create | c | add) __bundra_offer_paths all "$dash_guard" ;;
    mount) __bundra_offer_paths none "$dash_guard" ;;
    test | t | umount) ;;
    *) __gob_offer_entries ;;
  esac
}

# Offers the entries of the archive one folder level at a time, as paths are
# offered: below the folder the word names, each file, and each folder once
# with a "/" after it. Names have "/" between folders: gob takes either,
# and "/" needs no quoting. Shares _gob's locals.
__gob_offer_entries() {
  local name level folder="" next
  local -A offered=()
  [ -f "$archive" ] || return 0
  typed=${typed//'\'/'/'}
  if [[ $typed == */* ]]; then folder=${typed%/*}/; fi
  while IFS= read -r -d '' name; do
    name=${name//'\'/'/'}
    if [ -z "$name" ] || ! __bundra_fits "$name"; then continue; fi
    # The name down to the end of its part below the folder typed.
    next=${name:${#folder}}
    level=$name
    if [[ $next == */* ]]; then level=${name:0:${#folder}}${next%%/*}/; fi
    if [ -n "${offered[$level]+set}" ]; then continue; fi
    offered[$level]=1
    if ! $ended && [[ $level == -* ]]; then
      dashed=true
    else
      __bundra_offer "$level"
    fi
  done < <(command gob list --null -- "$archive" 2> /dev/null)
  if $dashed; then __bundra_offer "--"; fi
  # A lone folder: Tab goes on into it, so no blank after the "/".
  if [ ${#COMPREPLY[@]} -eq 1 ] && [[ ${COMPREPLY[0]} == */ ]]; then
    compopt -o nospace 2> /dev/null
  fi
}

# Offers the folders that show a mount of gob's (fuse.gob in the kernel's
# table of mounts), beneath the current folder by their path from it.
__gob_offer_mounts() {
  local table=${__gob_mounts_table:-/proc/self/mountinfo} line point type path
  [ -r "$table" ] || return 0
  while IFS= read -r line; do
    # Fields: id, parent, device, root, mount point, options... " - " type.
    type=${line#* - }
    type=${type%% *}
    [ "$type" = fuse.gob ] || continue
    point=${line#* * * * }
    point=${point%% *}
    # The table writes a blank, a tab, a line end and a backslash in octal.
    printf -v point '%b' "${point//\\/\\0}"
    path=$point
    if [[ $point == "$PWD"/* ]]; then path=${point#"$PWD"/}; fi
    if __bundra_fits "$path"; then __bundra_offer "$path"; fi
  done < "$table"
}

complete -F _bundra bundra
complete -F _spillet spillet
complete -F _gob gob
