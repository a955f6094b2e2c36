#!/usr/bin/env bash
# Builds the test program and runs it in its working folder; arguments go to
# the test framework (for example --gtest_filter=Geom.*).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/configure.sh" | tail -n 1)
cmake --build "$build" --target qnArdevalUnitTest
cd "$build/testrun/work"
exec "$build/qnArdevalUnitTest/qnArdevalUnitTest" "$@"
