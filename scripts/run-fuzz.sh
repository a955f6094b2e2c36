#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in a build folder of their
# own (build-fuzz/, or $QN_FUZZ_BUILD_DIR), writes their seeds with the seed
# writer and runs every target for the given number of seconds (default 60).
# Fails when a target crashes, breaks a property, leaks, hangs or runs out of
# memory; the input is kept in <build>/fuzz-artifacts/<target>/. Skipped when
# clang is not installed. Not part of the default CI run.
# QN_FUZZ_ONLY names the targets to run (all by default); QN_FUZZ_PARALLEL=1
# runs them side by side, one process each, instead of one after another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
build="${QN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${QN_JOBS:-4}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run-fuzz: clang++ is not installed; the fuzz targets are skipped"
  exit 0
fi

# libFuzzer's runtime and clang's OpenMP runtime come in packages of their own.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
probe() {
  printf '#include <omp.h>\nextern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return omp_get_max_threads() > 0 ? 0 : 1; }\n' \
    >"$probe_dir/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined -fopenmp "$probe_dir/probe.cpp" -o "$probe_dir/probe" >/dev/null 2>&1
}
if ! probe; then
  "$root/scripts/install-deps.sh" --fuzz
  if ! probe; then
    echo "run-fuzz: clang cannot build a libFuzzer target with OpenMP" >&2
    exit 1
  fi
fi
"$root/scripts/install-deps.sh"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g1"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQN_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build "$build" --target fuzz_all -j "$jobs"

seeds="$build/fuzz-seeds"
rm -rf "$seeds"
"$build/fuzz/fuzz_seeds" "$seeds"

read -r -a targets <<<"$(tr ';' ' ' <"$build/fuzz/targets.txt")"
if [ -n "${QN_FUZZ_ONLY:-}" ]; then
  read -r -a targets <<<"$QN_FUZZ_ONLY"
fi
run_target() {
  local target=$1
  local corpus="$build/fuzz-corpus/$target"
  local artifacts="$build/fuzz-artifacts/$target"
  local log="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds/$target" >"$log" 2>&1
}
report() {
  local target=$1 status=$2
  local log="$build/fuzz-logs/$target.log"
  if [ "$status" -eq 0 ]; then
    echo "run-fuzz: $target: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs"
  else
    failed+=("$target")
    tail -n 60 "$log"
  fi
}
failed=()
if [ "${QN_FUZZ_PARALLEL:-0}" = 1 ]; then
  declare -A pids
  for target in "${targets[@]}"; do
    echo "run-fuzz: $target for ${seconds}s"
    run_target "$target" &
    pids[$target]=$!
  done
  for target in "${targets[@]}"; do
    status=0
    wait "${pids[$target]}" || status=$?
    report "$target" "$status"
  done
else
  for target in "${targets[@]}"; do
    echo "run-fuzz: $target for ${seconds}s"
    status=0
    run_target "$target" || status=$?
    report "$target" "$status"
  done
fi

if [ ${#failed[@]} -ne 0 ]; then
  echo "run-fuzz: failed: ${failed[*]} (inputs in $build/fuzz-artifacts/, logs in $build/fuzz-logs/)" >&2
  exit 1
fi
echo "run-fuzz: all ${#targets[@]} targets ran ${seconds}s without a crash"
