#!/usr/bin/env bash
# Installs the Debian packages the project builds against (with --fuzz also
# those the clang fuzz and ThreadSanitizer builds need, with QN_BENCH_PEERS=1
# also the peers of bench/peers). Safe to run again: it only calls apt-get
# when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3 lld
  libboost-dev libboost-serialization-dev libboost-thread-dev
  libboost-filesystem-dev libboost-system-dev libboost-regex-dev
  libboost-date-time-dev libboost-chrono-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libopenmesh-dev libwildmagic-dev libqhull-dev
  zlib1g-dev libbz2-dev libsoil-dev libpng-dev
  libglu1-mesa-dev libosmesa6-dev libeigen3-dev
  # test oracles of the collision library's tests only
  libccd-dev libfcl-dev
)

# Only with QN_BENCH_PEERS=1 (for -DQN_BENCH_PEERS=ON): the open libraries the
# kernels of bench/peers are measured against.
if [ "${QN_BENCH_PEERS:-0}" = "1" ]; then
  packages+=(libpolyclipping-dev libgeos-dev libassimp-dev libadmesh-dev libcgal-dev libopenvdb-dev libembree-dev)
fi

# Only for scripts/run-fuzz.sh and scripts/run-tsan.sh: clang's sanitizer
# runtimes (libFuzzer's among them) and clang's OpenMP with its archer tool.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(libclang-rt-14-dev libomp-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
  sudo_cmd=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
