#!/usr/bin/env bash
# Installs what is needed, builds, creates the embedded default database on the first run and
# starts TorvelStation on it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh
bin=build/bin
if [ -x "$bin/TorvelDbInit" ]; then
  "$bin/TorvelDbInit" --ini "$bin/Torvel.ini"
fi
# The report modules of the build go into the catalogue of that database (an unchanged module
# is left as it is).
if [ -x "$bin/PlugDeploy" ] && compgen -G "$bin/Reports/*.rpl" > /dev/null; then
  "$bin/PlugDeploy" -i "$bin/Reports/*.rpl"
fi
if [ -x "$bin/TorvelStation" ]; then
  # A desktop program: without a display it could only fail after the database work above.
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "The database and the report modules are ready; TorvelStation needs a display:" >&2
    echo "  run it in a desktop session, over 'ssh -X', or under Xvfb:" >&2
    echo "  Xvfb :99 -screen 0 1600x1000x24 & DISPLAY=:99 $bin/TorvelStation" >&2
    exit 1
  fi
  exec "$bin/TorvelStation" "$@"
fi
echo "TorvelStation is not part of this build yet; the libraries, tools and tests are in $bin." >&2
