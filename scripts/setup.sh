#!/usr/bin/env bash
# Sets up a Debian 12 machine for Corvantis and then builds it.
#   scripts/setup.sh run    install, build the program and the test cluster, start the program
#   scripts/setup.sh test   install, build and run every test, the ones
#                           against real Elasticsearch nodes included
#   scripts/setup.sh real   install, build and run the tests against real
#                           Elasticsearch nodes only (ctest -L real)
#   scripts/setup.sh build  install and build only
#   scripts/setup.sh asan   install, build with AddressSanitizer and
#                           UndefinedBehaviorSanitizer (in build-asan) and run
#                           every test there but the real-node ones, the fuzz
#                           corpora's replays included
#
# test and real start the real nodes (scripts/realnodes.sh) in the background
# before the build, so that their downloads and start overlap compiling, wait
# for them before ctest and stop them on every exit. The nodes live in a
# working folder of this run's own (CORVANTIS_REAL_DIR when set, else a new
# one from mktemp -d, removed at the end), so that two runs at once, in one
# clone or two, never stop or use each other's nodes; the tests read this
# run's nodes file (CORVANTIS_REAL_NODES is set to it).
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

# What scripts/realnodes.sh needs, installed here so that it finds it all.
if [ "$mode" = test ] || [ "$mode" = real ]; then
  packages+=(openjdk-17-jdk-headless maven unzip curl)
fi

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
  # The real-node tests run in the plain build only: they drive the same code.
  ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -LE real
  exit
fi

# Real Elasticsearch nodes for the tests labelled "real".
real_nodes_pid=""
real_nodes_log=""
real_nodes_own_dir=""
start_real_nodes() {
  if [ -z "${CORVANTIS_REAL_DIR:-}" ]; then
    real_nodes_own_dir=$(mktemp -d "${TMPDIR:-/tmp}/corvantis-real.XXXXXX")
    export CORVANTIS_REAL_DIR=$real_nodes_own_dir
  fi
  export CORVANTIS_REAL_NODES=$CORVANTIS_REAL_DIR/nodes.tsv
  real_nodes_log=$(mktemp)
  echo "Starting the real Elasticsearch nodes in the background (output after the build)"
  bash "$here/scripts/realnodes.sh" start >"$real_nodes_log" 2>&1 &
  real_nodes_pid=$!
  trap stop_real_nodes EXIT
}
wait_real_nodes() {
  local rc=0
  wait "$real_nodes_pid" || rc=$?
  real_nodes_pid=""
  cat "$real_nodes_log"
  if [ "$rc" -ne 0 ]; then
    echo "Not every real node started: the tests of a missing node fail under CI and skip elsewhere."
  fi
}
stop_real_nodes() {
  if [ -n "$real_nodes_pid" ]; then
    kill -TERM "$real_nodes_pid" 2>/dev/null || true
    wait "$real_nodes_pid" 2>/dev/null || true
    cat "$real_nodes_log"
  fi
  # Quietly: ctest's summary stays the last thing printed. Only this run's
  # nodes: the working folder is this run's.
  bash "$here/scripts/realnodes.sh" stop >/dev/null 2>&1 || true
  if [ -n "$real_nodes_own_dir" ]; then rm -rf -- "$real_nodes_own_dir"; fi
  rm -f "$real_nodes_log"
}
if [ "$mode" = test ] || [ "$mode" = real ]; then start_real_nodes; fi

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
    wait_real_nodes
    cd "$build_dir"
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900
    ;;
  real)
    wait_real_nodes
    cd "$build_dir"
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -L real
    ;;
  build) ;;
  *) echo "usage: $0 run|test|real|build|asan" >&2; exit 2 ;;
esac
