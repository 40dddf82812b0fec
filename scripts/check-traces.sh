#!/usr/bin/env bash
# check-traces.sh snapshot|check STATE FOLDER...
# snapshot: lists every file under the folders and the caller's $HOME (size, time, mode; links
# with their target)
# into STATE. check: lists them again and fails, naming each, on anything new, changed or gone.
# The test run takes the snapshot of build/bin and the user's home first and checks them last:
# the tests must leave both as they found them. Left out: the compiler cache, which a build
# beside the tests may fill, and the folders named in TORVEL_TRACE_IGNORE (colon-separated).
set -euo pipefail
mode=$1 state=$2
shift 2
set -- "$@" "${HOME:?}"
prune=()
ignore="${CCACHE_DIR:-${HOME:-/nonexistent}/.cache/ccache}:${TORVEL_TRACE_IGNORE:-}"
IFS=: read -ra ignored <<<"$ignore"
for p in "${ignored[@]}"; do
  [ -n "$p" ] && prune+=(-path "${p%/}" -prune -o)
done
list() {
  local folder
  for folder in "$@"; do
    [ -d "$folder" ] || continue
    find "$folder" "${prune[@]}" \( -type d -printf '%p/\n' -o -type l -printf '%p -> %l\n' \
      -o -printf '%p size %s time %T@ mode %m\n' \) 2>/dev/null
  done | LC_ALL=C sort
}
case "$mode" in
  snapshot)
    list "$@" >"$state"
    echo "snapshot of $(wc -l <"$state") entries under $*"
    ;;
  check)
    if [ ! -f "$state" ]; then
      echo "no snapshot $state" >&2
      exit 2
    fi
    changes=$(LC_ALL=C diff "$state" <(list "$@") | grep '^[<>]' || true)
    if [ -n "$changes" ]; then
      echo "the tests left traces (< before, > after):"
      echo "$changes" | head -100
      exit 1
    fi
    echo "nothing new, changed or gone under $*"
    ;;
  *)
    echo "usage: $0 snapshot|check STATE FOLDER..." >&2
    exit 2
    ;;
esac
