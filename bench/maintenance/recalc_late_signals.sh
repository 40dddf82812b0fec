#!/usr/bin/env bash
# recalc_late_signals.sh [rounds] [mid|late|all]: recalculations of two weeks of field points
# (120,960) in TorvelStation's main window, told to end in the middle or late, on two cores each
# kept busy by a loop beside the run. "mid" (the default) signals at 40, 55 and 70 % of the points
# (SIGTERM and SIGHUP through the main window's tank calibration, SIGINT through the car
# dialog's), "late" at 74-91 %, "all" both; the run and the loops at nice 19. Prints, per run, the time from the signal to the
# process's end, its status, how many written rows the end undid one by one (none: the change is
# dropped whole) and what `gfix -v -full` finds in the database afterwards (the rows of
# test_recalccut's *PercentOfTwoWeeks and *LateInTwoWeeks cases; default 3 rounds). Run from the
# repository root after `bash scripts/build.sh --tests`. CORES="2 3" picks the two cores (default
# 0 and 1; take two that nothing else keeps busy).
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds="${1:-3}"
case "${2:-mid}" in
  mid) filter='*PercentOfTwoWeeks*-*SIGKILL*' ;;
  late) filter='*LateInTwoWeeks*' ;;
  all) filter='*PercentOfTwoWeeks*:*LateInTwoWeeks*-*SIGKILL*' ;;
  *) echo "usage: $0 [rounds] [mid|late|all]" >&2; exit 2 ;;
esac
build="$PWD/build"
export QT_QPA_PLATFORM=offscreen HOME="$build/Testing/RunHome" FIREBIRD_LOCK="$build/Testing/FirebirdLock"
mkdir -p "$HOME" && mkdir -p -m 0700 "$FIREBIRD_LOCK"
cores=(${CORES:-0 1})
busy=()
for core in "${cores[@]}"; do
  nice -n 19 taskset -c "$core" sh -c 'while :; do :; done' &
  busy+=("$!")
done
trap 'kill "${busy[@]}" 2>/dev/null || true' EXIT
nice -n 19 taskset -c "${cores[0]},${cores[1]}" "$build/bin/test_recalccut" --gtest_filter="$filter" --gtest_repeat="$rounds" 2>&1 |
  grep -E '^\[ cut \]|FAILED  \]|^\[  PASSED'
