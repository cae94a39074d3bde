#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, only what is missing.
set -euo pipefail
PACKAGES=(
  build-essential g++ cmake make ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libbz2-dev qt6-base-dev libcurl4-openssl-dev
  libhowardhinnant-date-dev tzdata libcpp-httplib-dev
  fonts-dejavu-core fonts-liberation2 xvfb locales
  libssl-dev
  libcanberra-dev
  libsecret-1-dev gnome-keyring dbus dbus-x11
  clang libclang-rt-14-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
