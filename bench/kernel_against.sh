#!/usr/bin/env bash
# Times the engine of this build against another build's (an older commit's, built with
# its benchmarks on), on the widest kernel: the warp of 100 pairs over 450 x 520 with
# b = 2, 1.5 and 0.7, the two builds' warp_bench run in turn, round after round, so
# that a change in the machine's load strikes both alike. Prints each round's ratio and
# the median.
#
#   bench/kernel_against.sh OTHER_BUILD_DIR [BUILD_DIR [ROUNDS]]   (default build/release, 7)
#
# This build's engine runs tiled (its default); the other build's as it ran then. An
# older warp_bench names its cases without the tiles' argument, and both forms are tried.
set -euo pipefail
cd "$(dirname "$0")/.."
other=${1:?usage: bench/kernel_against.sh OTHER_BUILD_DIR [BUILD_DIR [ROUNDS]]}
build=${2:-build/release}
rounds=${3:-7}
for b in "$other" "$build"; do
  [ -x "$b/bench/warp_bench" ] || { echo "kernel_against: build $b/bench/warp_bench first" >&2; exit 1; }
done

# The real time in ms of the first case whose name matches, of warp_bench in build $1
# (from its console table, without its colours, which it prints whatever it is told).
time_of() {
  "$1/bench/warp_bench" --benchmark_filter="$2" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' |
    awk '/^Engine/ && $3 == "ms" { print $2; exit }'
}

for bx10 in 20 15 7; do
  ratios=()
  for _ in $(seq "$rounds"); do
    before=$(time_of "$other" "^Engine/100/$bx10/2/(1/process_time/)?real_time$")
    after=$(time_of "$build" "^Engine/100/$bx10/2/1/process_time/real_time$")
    ratios+=("$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.3f", a / b }')")
    printf 'b = %-4s other %7.2f ms  this %7.2f ms  ratio %s\n' "$(awk -v v="$bx10" 'BEGIN { print v / 10 }')" \
      "$before" "$after" "${ratios[-1]}"
  done
  printf 'b = %s: median ratio %s\n' "$(awk -v v="$bx10" 'BEGIN { print v / 10 }')" \
    "$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
done
