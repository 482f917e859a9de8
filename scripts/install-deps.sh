#!/usr/bin/env bash
# Installs every system package the project needs on Debian 12. Non-interactive and idempotent:
# packages already present are left alone, so a second run costs one dpkg query.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libgtest-dev libgmock-dev
  clang clang-format libclang-rt-14-dev libfuzzer-14-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  pxlib-dev
  fonts-liberation fonts-dejavu-core
  xvfb x11vnc xauth xdotool x11-apps imagemagick
  iproute2 python3
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# A system server left running by the package would hold the default port and lock folder.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet firebird3.0 2>/dev/null; then
  $SUDO systemctl stop firebird3.0 || true
fi
exit 0
