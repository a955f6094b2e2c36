#!/usr/bin/env bash
# Builds the test program and runs it in its working folder; arguments go to
# the test framework (for example --gtest_filter=Geom.*).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/configure.sh" | tail -n 1)
cmake --build "$build" --target qnArdevalUnitTest qnArdevalSampleGenerator
# The samples come from the generator: made again when missing or older than it.
generator="$build/qnArdevalUnitTest/SampleGenerator/qnArdevalSampleGenerator"
stamp="$build/testrun/samples/ChunkDetectionTest/three_chunks_milling.wp"
if [ ! -e "$stamp" ] || [ "$generator" -nt "$stamp" ]; then
  (cd "$build/testrun/work" && QN_PARAM_STORE_DIR="$build/testrun/paramstore" "$generator" "$build/testrun/samples")
fi
cd "$build/testrun/work"
# The 20-hour stress run is left out unless the caller chooses the tests.
args=("$@")
chosen=${GTEST_FILTER:+yes}
for arg in "$@"; do
  case "$arg" in
    --gtest_filter=* | --gtest_list_tests | --gtest_list_tests=*) chosen=yes ;;
  esac
done
if [ -z "$chosen" ]; then
  echo "Leaving out CuttingSTRESS.Random3Plus2 (runs 20 hours); run it with" \
       "$0 --gtest_filter=CuttingSTRESS.Random3Plus2"
  args+=("--gtest_filter=-CuttingSTRESS.Random3Plus2")
fi
exec "$build/qnArdevalUnitTest/qnArdevalUnitTest" "${args[@]}"
