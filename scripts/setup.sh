#!/usr/bin/env bash
# Sets up a Debian 12 machine for Corvantis and then builds it.
#   scripts/setup.sh run    install, build the program and the test cluster, start the program
#   scripts/setup.sh test   install, build and run every test
#   scripts/setup.sh build  install and build only
#   scripts/setup.sh asan   install, build with AddressSanitizer and
#                           UndefinedBehaviorSanitizer (in build-asan) and run
#                           every test there, the fuzz corpora's replays included
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-run}
build_dir=${CORVANTIS_BUILD_DIR:-$here/build}
asan_dir=${CORVANTIS_ASAN_BUILD_DIR:-$here/build-asan}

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

cmake_args=(-G Ninja -S "$here" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${CI:-}" = "true" ]; then cmake_args+=(-DCORVANTIS_WERROR=ON); fi

if [ "$mode" = asan ]; then
  # Light optimisation and line tables only: the sanitizers' reports name
  # the lines, and the build stays within CI's time. No benchmarks.
  cmake "${cmake_args[@]}" -B "$asan_dir" -DCORVANTIS_SANITIZE=ON -DCORVANTIS_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  cmake --build "$asan_dir" --parallel "$(nproc)"
  cd "$asan_dir"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --output-on-failure --parallel "$(nproc)" --timeout 900
  exit
fi

cmake "${cmake_args[@]}" -B "$build_dir"
# "run" needs only the program and the test cluster, not every test and benchmark.
build_targets=()
if [ "$mode" = run ]; then build_targets=(--target corvantis testcluster); fi
cmake --build "$build_dir" --parallel "$(nproc)" "${build_targets[@]}"

# True when something accepts connections on 127.0.0.1:PORT.
port_answers() {
  timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null
}

case "$mode" in
  run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: start the program from a desktop session ($build_dir/corvantis)." >&2
      exit 1
    fi
    # A cluster of one's own on the default URL is used as it is.
    if port_answers 9200; then
      exec "$build_dir/corvantis"
    fi
    echo "Nothing answers on http://127.0.0.1:9200: starting the demonstration test cluster there until the program closes."
    cluster_log=$(mktemp)
    "$build_dir/tests/testcluster/testcluster" --demo --port 9200 >"$cluster_log" 2>&1 &
    cluster_pid=$!
    trap 'kill "$cluster_pid" 2>/dev/null; wait "$cluster_pid" 2>/dev/null; rm -f "$cluster_log"' EXIT
    trap 'exit 130' INT TERM
    for _ in $(seq 1 100); do
      if grep -q '^Listening on ' "$cluster_log"; then break; fi
      if ! kill -0 "$cluster_pid" 2>/dev/null; then
        echo "The test cluster did not start:" >&2
        cat "$cluster_log" >&2
        exit 1
      fi
      sleep 0.1
    done
    "$build_dir/corvantis"
    ;;
  test)
    cd "$build_dir"
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900
    ;;
  build) ;;
  *) echo "usage: $0 run|test|build|asan" >&2; exit 2 ;;
esac
