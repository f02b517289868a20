#!/usr/bin/env bash
# Saving a picture, two builds side by side: `bench/save_bench.sh BEFORE_PROBE AFTER_PROBE`
# where each is a save_probe binary (bench/save_probe.cpp). For a 450 x 520 BMP and a
# 6000 x 4000 JPEG: milliseconds per save (the median of three runs of REPEAT saves), and
# under strace -c the write calls and all system calls of one run; then the start-up of
# a run that saves a 1 x 1 BMP (the libraries every run loads).
set -euo pipefail
before=$1 after=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | sed -n 2p; }
per_save() {  # probe out w h repeat
  for _ in 1 2 3; do "$1" "$work/$2" "$3" "$4" "$5" | awk '{print $1}'; done | median
}
calls() {  # probe out w h: "writes/all"
  strace -f -c -o "$work/strace" "$1" "$work/$2" "$3" "$4" 1 >/dev/null
  awk '$NF == "write" {w = $4} $NF == "total" {t = $4} END {printf "%s/%s", w, t}' "$work/strace"
}
startup() {  # ms for 20 runs of a 1 x 1 save, per run
  local start end
  start=$(date +%s%N)
  for _ in $(seq 20); do "$1" "$work/one.bmp" 1 1 1 >/dev/null; done
  end=$(date +%s%N)
  echo "scale=1; ($end - $start) / 20 / 1000000" | bc
}

printf '%-28s %16s %16s\n' "" before after
printf '%-28s %16s %16s\n' "450x520 BMP, ms per save" "$(per_save "$before" s.bmp 450 520 20)" "$(per_save "$after" s.bmp 450 520 20)"
printf '%-28s %16s %16s\n' "450x520 BMP, writes/calls" "$(calls "$before" s.bmp 450 520)" "$(calls "$after" s.bmp 450 520)"
printf '%-28s %16s %16s\n' "6000x4000 JPEG, ms per save" "$(per_save "$before" b.jpg 6000 4000 1)" "$(per_save "$after" b.jpg 6000 4000 1)"
printf '%-28s %16s %16s\n' "6000x4000 JPEG, writes/calls" "$(calls "$before" b.jpg 6000 4000)" "$(calls "$after" b.jpg 6000 4000)"
printf '%-28s %16s %16s\n' "start + 1x1 BMP, ms per run" "$(startup "$before")" "$(startup "$after")"
