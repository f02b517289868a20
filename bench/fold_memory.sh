#!/usr/bin/env bash
# The peak memory of the fold check, of a map's positions and of the warp with its fold
# check, beside the plain warp, on a 6000 x 4000 work area with 4 pairs: each case in
# a process of its own, as warp_bench's FoldPeak reports it.
#
#   bench/fold_memory.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/release}/bench/warp_bench
[ -x "$bench" ] || { echo "fold_memory: build $bench first" >&2; exit 1; }
names=("warp" "check" "map positions" "check before (whole arrays)" "warp+fold"
       "check, then warp (two passes)")
printf '%-38s %10s %10s\n' "6000 x 4000, 4 pairs" "peak MB" "ms"
for i in 0 1 2 3 4 5; do
  line=$(LINTROPE_FOLD_PEAK=1 "$bench" --benchmark_filter="^FoldPeak/6000/4000/4/$i/" \
           2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | grep '^FoldPeak')
  # name, wall time, ms, processor time, ms, iterations, peak_MB
  ms=$(echo "$line" | awk '{print $2}')
  peak=$(echo "$line" | awk '{print $NF}')
  printf '%-38s %10.0f %10.0f\n' "${names[$i]}" "$peak" "$ms"
done
