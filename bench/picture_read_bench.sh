#!/usr/bin/env bash
# Reading a 6000 x 4000 JPEG and BMP, and the start-up of a small BMP read, with two builds of
# bench/picture_read_bench.cpp side by side (e.g. the main branch's and this one's), and
# ImageMagick's `convert in.jpg out.jpg` for scale.
# Usage: bench/picture_read_bench.sh BEFORE_BIN AFTER_BIN
set -euo pipefail
before=$1 after=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -seed 7 -size 1500x1000 plasma:fractal -resize 6000x4000! -quality 92 "$work/big.jpg"
convert "$work/big.jpg" "$work/big.bmp"
convert -size 450x520 gradient:red-blue "$work/small.bmp"
echo "== reading (5 reads each, in one process)"
for bin in "$before" "$after"; do
    echo "-- $bin"
    "$bin" "$work/big.jpg" "$work/big.bmp"
done
echo "== ImageMagick, convert big.jpg out.jpg (whole run)"
/usr/bin/time -f "%e s, %M KB peak" convert "$work/big.jpg" "$work/out.jpg"
echo "== start-up: a fresh process reading a 450 x 520 BMP, 20 runs"
for bin in "$before" "$after"; do
    start=$(date +%s%N)
    reads=$(for _ in $(seq 20); do "$bin" --once "$work/small.bmp"; done)
    total=$(( ($(date +%s%N) - start) / 20000 ))
    median=$(awk '{print $2}' <<< "$reads" | sort -n | sed -n 10p)
    echo "-- $bin: $total us a run; the read itself $median ms (median);" \
         "$(head -1 <<< "$reads" | grep -o '[0-9]* image plugins loaded')"
done
