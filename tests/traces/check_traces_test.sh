#!/usr/bin/env bash
# The traces check itself: it must see a stray file in a test's own home, a trap file left in a
# test's own folder and a server of the tests still running, and must pass a run that only wrote
# its logs.
set -uo pipefail
script=${1:?path of check-traces.sh}
root=$(mktemp -d "${TMPDIR:-/tmp}/torvel-traces-XXXXXX")
sleeper=
cleanup() {
  [ -n "$sleeper" ] && kill -KILL "$sleeper" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
export HOME=$root/runhome
mkdir -p "$HOME" "$root/bin"
area=$root/areas/test_prog/Some_Test
for d in own home config data cache state work tmp runtime; do mkdir -p "$area/$d"; done
failures=0

run() { # name, expected status, what to plant
  local name=$1 expected=$2 status
  bash "$script" snapshot "$root/state" --areas "$root/areas" "$root/bin" >/dev/null
  eval "$3"
  bash "$script" check "$root/state" --areas "$root/areas" "$root/bin" >"$root/out" 2>&1
  status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: status $status, expected $expected"
    cat "$root/out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
  eval "${4:-true}"
}

mkdir -p "$area/tmp/left/lock"
run "a log in the program's own folder is no trace" 0 'echo x >"$area/own/Test.log"; echo x >"$area/config/QtProject.conf"'
run "a stray file in the test's own home" 1 'echo x >"$area/home/.stray"' 'rm -f "$area/home/.stray"'
run "a file left in the working folder" 1 'echo x >"$area/work/out.txt"' 'rm -f "$area/work/out.txt"'
run "a temporary folder left behind" 1 'mkdir "$area/tmp/torvel-db-abc"' 'rmdir "$area/tmp/torvel-db-abc"'
run "a trap file in the program's own folder" 1 'echo x >"$area/own/ExcTrap_18_12_2026__01_02_03_004.log"' 'rm -f "$area/own/ExcTrap_"*'
run "a file beside the programs" 1 'echo x >"$root/bin/stray.log"' 'rm -f "$root/bin/stray.log"'
run "a server of the tests still running" 1 '(FIREBIRD=$area/tmp/fb/root exec sleep 300) & sleeper=$!'
if [ -n "$sleeper" ] && kill -0 "$sleeper" 2>/dev/null; then
  echo "FAIL the check left the server running"
  failures=$((failures + 1))
fi
sleeper=
run "what a killed run left in tmp/ and the next run removed" 0 'rm -rf "$area/tmp/left"' 
run "a clean run after all that" 0 'true'
exit $((failures > 0))
