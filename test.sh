#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh --tests
bash scripts/build.sh --tests
cd build
export QT_QPA_PLATFORM=offscreen
# The run gets a home of its own: the tests must leave it as they found it (traces_left_by_tests),
# and whatever else writes into the user's home meanwhile is none of the run's business.
run_home=$PWD/Testing/RunHome
rm -rf "$run_home"
mkdir -p "$run_home"
export HOME=$run_home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
# And a lock folder of its own for the embedded engine (the programs the tests start inherit it):
# the user's default one is shared with every other run and program of the user, whose
# processes, descheduled while they hold the engine's lock table, would stall the tests'.
run_lock=$PWD/Testing/FirebirdLock
rm -rf "$run_lock"
mkdir -p -m 0700 "$run_lock"
export FIREBIRD_LOCK=$run_lock
status=0
# Twice as many tests as cores: many of them wait on a server, a dialog or a timer.
ctest --output-on-failure --timeout 600 -j "$(( $(nproc) * 2 ))" || status=$?
[ "$status" -ne 0 ] || rm -rf "$run_home"
rm -rf "$run_lock"
exit "$status"
