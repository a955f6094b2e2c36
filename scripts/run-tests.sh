#!/usr/bin/env bash
# Builds everything and runs every test through CTest: the test program and the
# unit-test binaries of each library. Stress cases are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/configure.sh" | tail -n 1)
cmake --build "$build"
cd "$build"
jobs=$(nproc 2>/dev/null || echo 2)
ctest --output-on-failure -LE stress -j "$jobs" "$@"
