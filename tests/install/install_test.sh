#!/usr/bin/env bash
# install_test.sh <mode> <source dir> <build dir> <work dir> <make_old_database> <newest schema>
#   runpath:  every program and module of the build and of a fresh install has a RUNPATH
#             relative to itself ($ORIGIN, $ORIGIN/.. in bin/Reports) and names no build-tree path.
#   database: a fresh install's TorvelDbInit creates a database (with the shipped maps) and
#             upgrades an older one while the source tree (and the build tree) cannot be seen.
# Everything it makes stays in <work dir>, which it empties first and removes when it passes.
set -euo pipefail
mode=$1 src=$(realpath "$2") build=$(realpath "$3") work=$4 maker=$5 newest=$6
unset TORVEL_SOURCE_DIR TORVEL_BINARY_DIR TORVEL_SCHEMA_DIR || true
# The installed programs run as on a desk, with the engine's lock folder they choose themselves
# (in the private /tmp of the hidden view): a test run's own lies in the build tree, which they
# must not see, and belongs to the run's user only. Their databases are their own.
unset FIREBIRD_LOCK || true

fail() { echo "FAIL: $*" >&2; exit 1; }
# Whole outputs are read before grep: with pipefail, a grep -q that stops at its first match
# makes the writer die of SIGPIPE, and the pipeline fails although it matched.
is_elf() { [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }

runpath_of() { readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 \2/p'; }

check_runpath() {  # file, expected RUNPATH
    local file=$1 expected=$2 found
    found=$(runpath_of "$file")
    [ "$found" = "RUNPATH $expected" ] || fail "$file: '$found' instead of 'RUNPATH $expected'"
    case "$found" in *"$build"*|*"$src"*) fail "$file names the build tree: $found" ;; esac
}

if [ "$mode" = runpath ]; then
    count=0
    while IFS= read -r file; do
        [ -n "$file" ] || continue
        [ -f "$file" ] || fail "$file was not built"
        case "$file" in "$build"/bin/Reports/*) expected='$ORIGIN/..' ;; *) expected='$ORIGIN' ;; esac
        check_runpath "$file" "$expected"
        count=$((count + 1))
    done < "$build/deliverables.txt"
    [ "$count" -gt 10 ] || fail "only $count deliverables listed"
    installed=0
    while IFS= read -r -d '' file; do
        is_elf "$file" || continue
        case "$file" in "$prefix"/bin/Reports/*) expected='$ORIGIN/..' ;; *) expected='$ORIGIN' ;; esac
        check_runpath "$file" "$expected"
        installed=$((installed + 1))
    done < <(find "$prefix" -type f -print0)
    [ "$installed" -eq "$count" ] || fail "$installed programs and modules installed, $count built"
    for p in TorvelStation TorvelDbInit LiveBoard Portwarden PlugDeploy ChartLoader CrashAgent libCalcCore.so libFaultPack.so; do
        [ -f "$prefix/bin/$p" ] || fail "$p is not installed"
    done
    compgen -G "$prefix/bin/Reports/*.rpl" > /dev/null || fail "no report module installed"
    # Every library a program or module needs is found, the project's own beside it.
    while IFS= read -r -d '' p; do
        is_elf "$p" || continue
        deps=$(env -u LD_LIBRARY_PATH ldd "$p")
        if grep -q "not found" <<< "$deps"; then fail "$p: $(grep 'not found' <<< "$deps")"; fi
        if grep -E "lib(CalcCore|FaultPack|Unmangler)\.so" <<< "$deps" | grep -v -q -F "$prefix/bin/"; then
            fail "$p loads the project's libraries from elsewhere: $deps"
        fi
    done < <(find "$prefix" -type f -print0)
    deps=$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/TorvelStation")
    grep -q -F "$prefix/bin/libCalcCore.so" <<< "$deps" || fail "TorvelStation does not load the installed libCalcCore.so"
    rm -rf "$work"
    echo "install_runpath: $count programs and modules"
    exit 0
fi

if [ "$mode" = ordinary ]; then
    # An operator's own account runs the seat; the program folder belongs to root and is seen
    # read-only. The trace logs and trap files go to the user's state folder, the changed
    # settings to the user's Torvel.ini, read over the installed one.
    ini=$prefix/bin/Torvel.ini
    [ "$(stat -c %a "$ini")" = 644 ] || fail "the installed Torvel.ini is $(stat -c %a "$ini"), not readable by the seats' users"
    installed_ini=$(cat "$ini")
    listing() { (cd "$prefix/bin" && find . -printf '%p %s %T@\n' | sort); }
    before=$(listing)
    home=$work/home
    mkdir -p "$home"
    cat > "$work/seat.sh" <<'SEAT'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
bin=$1
cd "$HOME"
touch "$bin/probe" 2> /dev/null && fail "the program folder can be written"
# No [DB] in the installed ini: TorvelDbInit names an embedded database in the user's ini.
"$bin/TorvelDbInit" > dbinit.out 2>&1 || { cat dbinit.out >&2; fail "TorvelDbInit"; }
ini=$HOME/.config/Torvel/Torvel.ini
grep -q "^Alias=$HOME/.config/Torvel/torvel.fdb" "$ini" || fail "the user's ini names no database: $(cat "$ini" 2>&1)"
[ -f "$HOME/.config/Torvel/torvel.fdb" ] || fail "no database beside the user's ini"
state=$HOME/.local/state/Torvel
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Started twice, each time up to its first question (the administrator's password of a new
# database), which it asks with the database open: once closed by SIGTERM, which it logs, once
# killed by SIGSEGV, which leaves a trap file.
start_station() {
    QT_QPA_PLATFORM=offscreen "$bin/TorvelStation" >> station.out 2>&1 &
    pid=$!
    for _ in $(seq 1 1200); do
        ls -l "/proc/$pid/fd" 2> /dev/null | grep -q -F torvel.fdb && return 0
        kill -0 "$pid" 2> /dev/null || { cat station.out >&2; fail "TorvelStation ended by itself"; }
        sleep 0.1
    done
    kill -KILL "$pid"
    fail "TorvelStation did not open its database"
}
start_station
# The installed crash reporter runs beside the seat, started by it at its start.
agents=
for child in $(cat /proc/"$pid"/task/*/children); do
    [ "$(cat /proc/"$child"/comm 2> /dev/null)" = CrashAgent ] && agents="$agents $child"
done
[ -n "$agents" ] || fail "TorvelStation runs without its CrashAgent: $(cat station.out)"
kill -TERM "$pid"
wait "$pid" || true
grep -q "QuitSignals.*15" "$state/TorvelStation.log" || fail "no trace log of TorvelStation in $state: $(ls -la "$state")"
start_station
kill -SEGV "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 139 ] || fail "TorvelStation ended with $status, not by its SIGSEGV"
compgen -G "$state/ExcTrap_*.log" > /dev/null || fail "no trap file in $state: $(ls -la "$state")"
[ -s "$state/TorvelDbInit.log" ] || fail "no trace log of TorvelDbInit in $state"
grep -q "Can not open trace log" station.out && fail "$(cat station.out)"
grep -q "CrashAgent cannot be started" "$state/TorvelStation.log" && fail "$(cat "$state/TorvelStation.log")"
echo "seat: $(ls "$state" | tr '\n' ' ')"
SEAT
    # The seat starts with a clean environment: its folders come from HOME alone. The program
    # folder and the home are seen under /mnt, so that the user reaches them wherever the clone
    # lies (a clone under /root is closed to others).
    run_seat='
        set -euo pipefail
        mount -t tmpfs -o mode=755 none /mnt
        mkdir /mnt/bin /mnt/home
        mount --bind "$PREFIX/bin" /mnt/bin
        mount -o remount,bind,ro /mnt/bin
        mount --bind "$SEAT_HOME" /mnt/home
        install -m 644 "$SEAT" /mnt/seat.sh
        # The embedded engine keeps its lock folder in /tmp: a private one leaves none behind.
        mount -t tmpfs -o mode=1777 none /tmp
        exec $DROP env -i PATH="$PATH" HOME=/mnt/home XDG_RUNTIME_DIR=/mnt/home/runtime LC_ALL=C.UTF-8 \
            TZ=Europe/Moscow bash /mnt/seat.sh /mnt/bin'
    if [ "$(id -u)" = 0 ]; then
        # Root ignores file modes: an unprivileged user runs it, from a read-only folder besides.
        chown -R 65534:65534 "$home"
        PREFIX=$prefix SEAT=$work/seat.sh SEAT_HOME=$home DROP="setpriv --reuid=65534 --regid=65534 --clear-groups" \
            unshare -m --propagation private bash -c "$run_seat"
    else
        PREFIX=$prefix SEAT=$work/seat.sh SEAT_HOME=$home DROP="" unshare -rm --propagation private bash -c "$run_seat"
    fi
    [ "$(cat "$ini")" = "$installed_ini" ] || fail "the installed Torvel.ini was changed"
    [ "$(listing)" = "$before" ] || fail "the program folder was changed: $(diff <(echo "$before") <(listing))"
    rm -rf "$work"
    echo "install_ordinary: the seat's files went to the user's folders"
    exit 0
fi

[ "$mode" = database ] || fail "unknown mode $mode"
[ -f "$prefix/bin/Torvel.ini" ] || fail "no default Torvel.ini installed"
[ -f "$prefix/bin/Maps/GpsMaps.cfg" ] || fail "the shipped maps are not installed"
# The older database: every script but the newest three.
old_schema=$work/old-schema
mkdir -p "$old_schema"
mapfile -t scripts < <(ls "$src"/schema/[0-9][0-9][0-9][0-9]_*.sql | sort)
[ "${#scripts[@]}" -gt 3 ] || fail "too few schema scripts"
cp "${scripts[@]:0:${#scripts[@]}-3}" "$old_schema/"
old_version=$((10#$(basename "${scripts[${#scripts[@]}-4]}" | cut -c1-4)))

# Runs in the hidden view: the database work of the installed programs, nothing else.
cat > "$work/hidden.sh" <<'INNER'
set -euo pipefail
p=/tmp/p
fail() { echo "FAIL: $*" >&2; exit 1; }
version() {
    echo 'select gen_id(DBVersion, 0) from rdb$database;' |
        isql-fb -ch UTF8 -user SYSDBA -q "$1" | tr -d ' \r' | grep -E '^[0-9]+$' | tail -1
}
cd "$p/bin"
./TorvelDbInit --ini "$p/bin/Torvel.ini" > "$p/../create.log" 2>&1 || { cat "$p/../create.log" >&2; fail "create"; }
[ -f "$p/bin/torvel.fdb" ] || fail "no database created"
[ "$(version "$p/bin/torvel.fdb")" = "$NEWEST" ] || fail "created at version $(version "$p/bin/torvel.fdb"), not $NEWEST"
maps=$(echo 'select count(*) from GpsMaps;' | isql-fb -ch UTF8 -user SYSDBA -q "$p/bin/torvel.fdb" | tr -d ' ' | grep -E '^[0-9]+$')
[ "$maps" -gt 0 ] || fail "no shipped map stored"
printf '[DB]\nServer=\nAlias=%s\nLogin=SYSDBA\nPassword=masterkey\n' "$p/old.fdb" > "$p/upgrade.ini"
[ "$(version "$p/old.fdb")" = "$OLD" ] || fail "the old database is at $(version "$p/old.fdb"), not $OLD"
./TorvelDbInit --ini "$p/upgrade.ini" > "$p/../upgrade.log" 2>&1 || { cat "$p/../upgrade.log" >&2; fail "upgrade"; }
[ "$(version "$p/old.fdb")" = "$NEWEST" ] || fail "upgraded to $(version "$p/old.fdb"), not $NEWEST"
echo "created at $NEWEST, upgraded $OLD -> $NEWEST"
INNER

if unshare -rm true 2> /dev/null; then
    # A private view: its own /tmp (a fresh lock folder for the embedded engine), the install seen
    # at /tmp/p, and the source and build trees covered by empty folders. The old database is made
    # first (its maker lives in the build tree), and the install and the script are held open
    # before /tmp is covered: the clone may itself lie under /tmp.
    "$maker" "$prefix/old.fdb" "$old_schema"
    unshare -rm env SRC="$src" BUILD="$build" PREFIX="$prefix" WORK="$work" \
        NEWEST="$newest" OLD="$old_version" bash -c '
        set -euo pipefail
        exec 3< "$PREFIX" 4< "$WORK"
        mount -t tmpfs none /tmp
        mkdir /tmp/p /tmp/w
        mount --bind /proc/self/fd/3 /tmp/p
        cp /proc/self/fd/4/hidden.sh /tmp/w/
        exec 3<&- 4<&-
        # Under /tmp they are gone already.
        for tree in "$SRC" "$BUILD"; do
            if [ -d "$tree" ]; then mount -t tmpfs none "$tree"; fi
        done
        [ ! -e "$SRC/CMakeLists.txt" ] || { echo "FAIL: the source tree is still visible" >&2; exit 1; }
        [ ! -e "$BUILD/bin" ] || { echo "FAIL: the build tree is still visible" >&2; exit 1; }
        bash /tmp/w/hidden.sh'
else
    # No private view here: run in place and prove from the system calls that nothing under
    # the source tree outside the install is touched.
    command -v strace > /dev/null || fail "neither unshare nor strace is available to hide the source tree"
    "$maker" "$prefix/old.fdb" "$old_schema"
    ln -s "$prefix" "$work/p"
    sed -i "s|^p=/tmp/p|p=$prefix|" "$work/hidden.sh"
    NEWEST="$newest" OLD="$old_version" strace -f -qq -s 4096 -e trace=open,openat,execve -o "$work/trace.log" \
        bash "$work/hidden.sh"
    # Successful opens and starts of anything under the source tree but outside this test's folder.
    if grep -E '(open|openat|execve)\(' "$work/trace.log" | grep -v -E '= -1 [A-Z]+' | grep -F "\"$src" |
        grep -v -F "\"$work"; then
        fail "the installed programs opened files of the source or build tree"
    fi
fi
rm -rf "$work"
