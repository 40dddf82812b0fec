#!/usr/bin/env bash
# build.sh [--tests]
# Configures (once) and builds into ./build: the programs, libraries and report modules; with
# --tests (or in a build configured with them) also every test and benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=
case "${1:-}" in
  --tests) tests=ON ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVEL_TESTS="${tests:-OFF}"
elif [ -n "$tests" ] && ! grep -q '^TORVEL_TESTS:BOOL=ON$' build/CMakeCache.txt; then
  cmake -S . -B build -DTORVEL_TESTS=ON
fi
cmake --build build -j "$(nproc)"
