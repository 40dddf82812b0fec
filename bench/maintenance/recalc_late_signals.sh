#!/usr/bin/env bash
# recalc_late_signals.sh [rounds]: recalculations of two weeks of field points (120,960) in
# TorvelStation's main window, told to end late (SIGTERM and SIGHUP through the main window's
# tank calibration, SIGINT through the car dialog's), on two cores each kept busy by a loop
# beside the run. Prints, per run, the time from the signal to the process's end, its status
# and what `gfix -v -full` finds in the database afterwards (the rows of test_recalccut's
# *LateInTwoWeeks cases; default 4 rounds of the three). Run from the repository root after
# `bash scripts/build.sh --tests`.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds="${1:-4}"
build="$PWD/build"
export QT_QPA_PLATFORM=offscreen HOME="$build/Testing/RunHome" FIREBIRD_LOCK="$build/Testing/FirebirdLock"
mkdir -p "$HOME" && mkdir -p -m 0700 "$FIREBIRD_LOCK"
busy=()
for core in 0 1; do
  taskset -c "$core" sh -c 'while :; do :; done' &
  busy+=("$!")
done
trap 'kill "${busy[@]}" 2>/dev/null || true' EXIT
taskset -c 0,1 "$build/bin/test_recalccut" --gtest_filter='*LateInTwoWeeks*' --gtest_repeat="$rounds" 2>&1 |
  grep -E '^\[ cut \]|FAILED  \]|^\[  PASSED'
