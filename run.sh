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
  exec "$bin/TorvelStation" "$@"
fi
echo "TorvelStation is not part of this build yet; the libraries, tools and tests are in $bin." >&2
