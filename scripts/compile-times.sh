#!/usr/bin/env bash
# Prints the slowest compile units of a build folder and the sum of all its
# build steps, from Ninja's log (the last run of each output). Steps of a
# parallel build run side by side, so the sum is what a one-core build would
# take, give or take the load.
#   scripts/compile-times.sh [build-folder] [count]
# Exits 1 when a compile unit took longer than QN_COMPILE_LIMIT seconds (if set).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
count="${2:-25}"
log="$build/.ninja_log"
if [ ! -f "$log" ]; then
  echo "compile-times: no $log" >&2
  exit 2
fi
exec python3 - "$log" "$count" "${QN_COMPILE_LIMIT:-}" <<'PY'
import collections, sys

log, count, limit = sys.argv[1], int(sys.argv[2]), sys.argv[3]
last = {}
for line in open(log):
    if line.startswith('#'):
        continue
    start, end, _, output, _ = line.rstrip('\n').split('\t')
    last[output] = (int(end) - int(start)) / 1000.0

def group(output):
    if '/CMakeFiles/' in output and output.endswith('.o'):
        return output.split('/CMakeFiles/')[1].split('/')[0].removesuffix('.dir')
    return 'link and other steps'

steps = sorted(last.items(), key=lambda kv: -kv[1])
print('slowest steps (s):')
for output, seconds in steps[:count]:
    print(f'{seconds:8.1f}  {output}')

by_group = collections.Counter()
for output, seconds in last.items():
    by_group[group(output)] += seconds
print('\nby target (s):')
for name, seconds in by_group.most_common(count):
    print(f'{seconds:8.1f}  {name}')

total = sum(last.values())
print(f'\n{len(last)} steps, {total:.0f} s ({total / 60:.1f} min) in all; the longest {steps[0][1]:.1f} s'
      if steps else 'no steps')
if limit:
    over = [(o, s) for o, s in steps if o.endswith('.o') and s > float(limit)]
    for output, seconds in over:
        print(f'compile-times: {output} took {seconds:.1f} s, over {limit} s', file=sys.stderr)
    sys.exit(1 if over else 0)
PY
