#!/usr/bin/env bash
# Sets up a Debian 12 machine for Corvantis and then builds it.
#   scripts/setup.sh run    install, build the program and the test cluster, start the program
#   scripts/setup.sh test   install, build and run every test
#   scripts/setup.sh build  install and build only
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-run}
build_dir=${CORVANTIS_BUILD_DIR:-$here/build}

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libsimdjson-dev
  libxlsxwriter-dev liborcus-dev libixion-dev libboost-dev
  libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  python3-elasticsearch
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake_args=(-G Ninja -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${CI:-}" = "true" ]; then cmake_args+=(-DCORVANTIS_WERROR=ON); fi
cmake "${cmake_args[@]}"
# "run" needs only the program and the test cluster, not every test and benchmark.
build_targets=()
if [ "$mode" = run ]; then build_targets=(--target corvantis testcluster); fi
cmake --build "$build_dir" --parallel "$(nproc)" "${build_targets[@]}"

case "$mode" in
  run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: start the program from a desktop session ($build_dir/corvantis)." >&2
      exit 1
    fi
    exec "$build_dir/corvantis"
    ;;
  test)
    cd "$build_dir"
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900
    ;;
  build) ;;
  *) echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac
