#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Idempotent: skips apt entirely when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libfmt-dev libboost-dev libboost-regex-dev libicu-dev
  zlib1g-dev libminizip-dev libcurl4-openssl-dev libssl-dev uuid-dev
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-tools-dev
  libqt6svg6 qt6-translations-l10n
  libgl-dev libxkbcommon-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  python3 python3-pyftpdlib python3-openpyxl
  libsodium-dev poppler-utils fonts-liberation2 libreoffice-calc-nogui
  xvfb xauth strace
)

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
  # The server package asks for a SYSDBA password; preseed it so the install stays silent.
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password masterkey" | debconf-set-selections
  echo "firebird3.0-server shared/firebird/enabled boolean false" | debconf-set-selections || true
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
