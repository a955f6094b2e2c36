#!/usr/bin/env bash
# Builds every library, its unit tests and the test program with
# AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of their
# own (build-san/, or $QN_SAN_BUILD_DIR) and runs them through CTest; the
# stress cases are left out. Any sanitizer report fails the run. Arguments go
# to ctest (for example -R misc_tests). Not part of the default CI run.
# A request no allocator can meet throws std::bad_alloc, as it does without
# the sanitizer, so the tests of the out-of-memory paths run here too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${QN_SAN_BUILD_DIR:-$root/build-san}"
jobs="${QN_JOBS:-4}"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$sanitize -g1" -DCMAKE_CXX_FLAGS="$sanitize -g1" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
fi
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0}"
cd "$build"
ctest --output-on-failure -LE stress -j "$jobs" "$@"
