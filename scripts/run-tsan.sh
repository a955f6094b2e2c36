#!/usr/bin/env bash
# Builds every library, its unit tests, the test program and the benchmarks
# with clang and ThreadSanitizer in a build folder of their own (build-tsan/,
# or $QN_TSAN_BUILD_DIR) and runs them through CTest; the stress cases are
# left out. OpenMP is clang's libomp with its archer tool, which tells the
# sanitizer how the runtime's barriers, locks and tasks order the threads;
# the runtime itself is not instrumented, so what happens inside it is not
# watched, and the thread calls it makes for its own pool are left out
# (scripts/tsan-suppressions.txt). Any report fails the run (the sanitizer's exit code). Arguments go
# to ctest (for example -R misc_tests). Skipped when clang is not installed.
# Not part of the default CI run.
# A request no allocator can meet makes malloc return null, as without the
# sanitizer, so the out-of-memory paths that check it run here too; the
# sanitizer's operator new ends the process instead of throwing
# std::bad_alloc, and the tests that expect that exception skip under it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QN_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${QN_JOBS:-4}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run-tsan: clang++ is not installed; the ThreadSanitizer run is skipped"
  exit 0
fi
# clang's OpenMP runtime and its archer tool come with the fuzz packages.
"$root/scripts/install-deps.sh" --fuzz
archer=$(readlink -m "$(clang++ --print-resource-dir)/../../libarcher.so")
if [ ! -f "$archer" ]; then
  echo "run-tsan: clang's OpenMP tool libarcher.so is missing ($archer)" >&2
  exit 1
fi

sanitize="-fsanitize=thread -fno-omit-frame-pointer"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$sanitize -g1" -DCMAKE_CXX_FLAGS="$sanitize -g1" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
fi
cmake --build "$build" -j "$jobs"

export OMP_TOOL_LIBRARIES="$archer"
export ARCHER_OPTIONS="${ARCHER_OPTIONS:-verbose=0}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-ignore_noninstrumented_modules=1:allocator_may_return_null=1:second_deadlock_stack=1:history_size=4:suppressions=$root/scripts/tsan-suppressions.txt}"
cd "$build"
ctest --output-on-failure -LE stress -j "$jobs" "$@"
