#!/usr/bin/env bash
# Installs every Debian package the project needs (build, tests, demo world),
# only when something is missing. Non-interactive; run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git python3 ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-dejavu-core fonts-arkpandora xvfb xauth x11-apps imagemagick
  libcurl4-openssl-dev curl libjsoncpp-dev libssl-dev openssl libicu-dev
  nginx libcpp-httplib-dev
  libzip-dev liblzma-dev zip unzip 7zip libarchive-tools xdotool
  libsnmp-dev snmpd snmp nftables ansible-core openssh-server
  cups cups-client cups-daemon libcups2-dev
  avahi-daemon avahi-utils dbus iproute2 util-linux at-spi2-core python3-pyatspi
  usb.ids clang libclang-rt-14-dev clang-format clang-tidy fonts-wqy-microhei
  dpkg-dev file desktop-file-utils libxml2-utils pkexec
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" != 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
