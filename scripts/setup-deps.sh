#!/usr/bin/env bash
# Installs every Debian package the monitor needs to build, run and test.
# A quick no-op when all of them are present already.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev libqt5sql5-sqlite libsqlite3-dev libqt5websockets5-dev libqt5serialport5-dev
  qttools5-dev-tools qttools5-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libopencv-dnn-dev
  libdlib-dev libdlib-data libblas-dev liblapack-dev libjpeg-dev
  libgoogle-glog-dev libmicrohttpd-dev libmodbus-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-onnx python3-pymodbus python3-serial python3-serial-asyncio python3-numpy
  xvfb xauth fonts-wqy-zenhei sqlite3 curl util-linux iproute2 net-tools procps
  python3-websockets
  e2fsprogs xfsprogs ntfs-3g libjpeg-turbo-progs
  jq
  iputils-ping
  xdotool
  valgrind
  nginx-light
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]; then
  $SUDO apt-get update
fi
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  # Package lists may be stale on a long-lived machine.
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
