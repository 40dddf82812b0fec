#!/usr/bin/env bash
# install-deps.sh [--tests]
# Installs the Debian packages that building and running the programs need; with --tests also
# what the tests and benchmarks need (test framework, a Firebird server of their own, PDF and
# workbook checkers, Xvfb). Idempotent: skips apt entirely when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libfmt-dev libboost-dev libboost-regex-dev libicu-dev
  zlib1g-dev libminizip-dev libfreexl-dev libcurl4-openssl-dev libssl-dev uuid-dev
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-tools-dev
  libqt6svg6 qt6-translations-l10n
  qt6-base-private-dev  # the main window takes the window manager's close from the window system's queue
  libgl-dev libxkbcommon-dev
  firebird-dev libfbclient2 firebird3.0-server-core
  libsodium-dev fonts-liberation2
  adwaita-icon-theme
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  firebird3.0-server firebird3.0-utils
  python3 python3-pyftpdlib python3-openpyxl
  poppler-utils libreoffice-calc-nogui
  xvfb xauth strace
  gdb  # the crash tests show the threads of a program that did not end after its trap
)

case "${1:-}" in
  --tests) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # The tests start servers of their own; the system's server (which the package gives a random
  # SYSDBA password of its own) is not started for them.
  echo "firebird3.0-server shared/firebird/enabled boolean false" | debconf-set-selections || true
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
