# shellcheck shell=bash
# Sourced by the scripts: what they share, and the checks for what a fresh
# machine may lack.
#
#   programs                                     the programs built, by their Linux names
#   werror                                       ON in CI, where compiler warnings are errors
#   require_tools STAGE "INSTALL HINT" TOOL...   ends the stage when a tool is missing
#   skip_stage STAGE REASON                      ends the stage here, nothing checked
#   note_skipped STAGE REASON SUMMARY            leaves out one part, the stage goes on
#   skip_rest STAGE REASON SUMMARY               leaves out the rest, after parts that ran
#   note_unavailable STAGE REASON SUMMARY        leaves out a part this machine cannot
#                                                run whatever is installed (its kernel)
#
# A part left out says SKIPPED on a line of its own and is noted in the file
# $TEST_SKIPS as "SUMMARY<tab>STAGE: REASON". From it scripts/test.sh reports
# the stage as skipped, or, when only parts were left out, as passed with each
# part's SUMMARY ("install/remove skipped: TEST_PACKAGES=1"). In CI, which
# installs every tool, leaving anything out is a failure, except what no
# installation can give (note_unavailable).
# shellcheck disable=SC2034 # used by the scripts that source this
programs=(bundra spillet gob)
# shellcheck disable=SC2034
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

note_skipped() {
  local stage=$1 reason=$2 summary=${3:-}
  if [ "${CI:-}" = "true" ]; then
    echo "$stage: FAILED: $reason" >&2
    exit 1
  fi
  note_unavailable "$stage" "$reason" "$summary"
}

note_unavailable() {
  local stage=$1 reason=$2 summary=${3:-}
  echo "$stage: SKIPPED ($reason)"
  if [ -n "${TEST_SKIPS:-}" ]; then printf '%s\t%s: %s\n' "$summary" "$stage" "$reason" >> "$TEST_SKIPS"; fi
}

skip_stage() {
  note_skipped "$1" "$2"
  exit 0
}

skip_rest() {
  note_skipped "$@"
  exit 0
}

require_tools() {
  local stage=$1 hint=$2
  shift 2
  local missing=() tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  skip_stage "$stage" "missing ${missing[*]}: $hint"
}
