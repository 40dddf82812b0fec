#!/usr/bin/env bash
# check-traces.sh snapshot|check STATE [--areas ROOT] FOLDER...
# snapshot: lists every file under the folders and the caller's $HOME (size, time, mode; links
# with their target) into STATE. check: lists them again and fails, naming each, on anything
# new, changed or gone.
# The test run takes the snapshot of build/bin and the user's home first and checks them last:
# the tests must leave both as they found them. Left out: the compiler cache, which a build
# beside the tests may fill, and the folders named in TORVEL_TRACE_IGNORE (colon-separated).
# --areas ROOT: ROOT holds the tests' own areas, ROOT/<program>/<test>/. Each area's home, XDG
# folders, working folder and temporary folder are listed whole; of the folder that stands for
# the program's own (own/), only trap files, which a test must not leave unless it removes them.
# The toolkit's own file-dialog state (config/QtProject.conf) is left out: it is what the user's
# config folder holds after any file dialog. check also fails on a process still running with
# a Firebird root inside ROOT (a test's server that outlived its test), and ends it.
set -euo pipefail
mode=$1 state=$2
shift 2
areas=
if [ "${1:-}" = "--areas" ]; then
  areas=${2:?--areas needs a folder}
  shift 2
fi
set -- "$@" "${HOME:?}"
prune=()
ignore="${CCACHE_DIR:-${HOME:-/nonexistent}/.cache/ccache}:${TORVEL_TRACE_IGNORE:-}"
IFS=: read -ra ignored <<<"$ignore"
for p in "${ignored[@]}"; do
  [ -n "$p" ] && prune+=(-path "${p%/}" -prune -o)
done
entries() {
  find "$@" "${prune[@]}" \( -type d -printf '%p/\n' -o -type l -printf '%p -> %l\n' \
    -o -printf '%p size %s time %T@ mode %m\n' \) 2>/dev/null
}
list() {
  local folder
  for folder in "$@"; do
    [ -d "$folder" ] || continue
    entries "$folder"
  done
  if [ -n "$areas" ] && [ -d "$areas" ]; then
    # One pass over all areas: a find per area would take minutes on a loaded machine.
    local a
    a=$(printf '%s' "${areas%/}" | sed 's/[]\/$*.^|[+?(){}]/\\&/g')
    find "${areas%/}" -mindepth 3 -regextype posix-extended \
      \( -regex "$a/[^/]+/[^/]+/(home|config|data|cache|state|work|tmp)(/.*)?" \
         ! -regex "$a/[^/]+/[^/]+/config/QtProject\.conf" \
         \( -type d -printf '%p/\n' -o -type l -printf '%p -> %l\n' \
            -o -printf '%p size %s time %T@ mode %m\n' \) \) \
      -o \( -regex "$a/[^/]+/[^/]+/own/ExcTrap_[^/]*" -printf '%p trap file\n' \) 2>/dev/null
  fi
  true
}
# Processes whose Firebird root lies in a test's area: servers (and their tools) of tests.
servers() {
  [ -n "$areas" ] || return 0
  grep -lsz -- "^FIREBIRD=${areas%/}/" /proc/[0-9]*/environ 2>/dev/null | while read -r f; do
    f=${f#/proc/}
    [ "${f%/environ}" = "$$" ] || echo "${f%/environ}"
  done
  true
}
case "$mode" in
  snapshot)
    list "$@" | LC_ALL=C sort >"$state"
    echo "snapshot of $(wc -l <"$state") entries under $* ${areas:+and the test areas in $areas}"
    ;;
  check)
    if [ ! -f "$state" ]; then
      echo "no snapshot $state" >&2
      exit 2
    fi
    status=0
    left=$(servers)
    if [ -n "$left" ]; then
      echo "processes of the tests' Firebird servers still run; ending them:"
      for pid in $left; do
        echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
        kill -KILL "$pid" 2>/dev/null || true
      done
      status=1
    fi
    # A test empties its area's tmp/ as it starts (what a killed run of it left there): what
    # goes from there is no trace.
    gone_tmp='^< '$(printf '%s' "${areas:-/nonexistent}" | sed 's/[]\/$*.^|[+?(){}]/\\&/g')'/[^/]+/[^/]+/tmp/.'
    changes=$(LC_ALL=C diff "$state" <(list "$@" | LC_ALL=C sort) | grep '^[<>]' | grep -Ev "$gone_tmp" || true)
    if [ -n "$changes" ]; then
      echo "the tests left traces (< before, > after):"
      echo "$changes" | head -100
      status=1
    fi
    [ "$status" -ne 0 ] || echo "nothing new, changed or gone under $* ${areas:+or in the test areas}, and no server of the tests left"
    exit "$status"
    ;;
  *)
    echo "usage: $0 snapshot|check STATE [--areas ROOT] FOLDER..." >&2
    exit 2
    ;;
esac
