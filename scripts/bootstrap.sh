#!/usr/bin/env bash
# Installs every Debian and npm package the build and the tests need. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcpp-httplib-dev
  libssl-dev libcurl4-openssl-dev libzip-dev zlib1g-dev libbrotli-dev
  libsecret-1-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  xvfb xauth dbus-x11 chromium chromium-headless-shell curl fonts-noto-color-emoji
  libboost-graph-dev python3-cryptography openssl xsltproc planner-data sqlite3
  libreoffice-calc-nogui ccache
  zbar-tools
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f web/package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
