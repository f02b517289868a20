#!/usr/bin/env bash
# Times a 100-frame morph of two 450 x 520 pictures with 20 pairs, written as PNG, beside
# what a user would script without it: per frame two lintrope-warp runs on templates of
# that moment and an ImageMagick blend. Also the cost of a frame with 4 pairs, where the
# warp's set-up weighs most.
#
#   bench/morph_bench.sh [BUILD_DIR]     (default build/release; needs imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tools=$build/tools
work=build/morph-bench
mkdir -p "$work"
command -v composite >/dev/null || { echo "morph_bench: needs ImageMagick" >&2; exit 1; }
[ -x "$tools/lintrope-morph" ] || { echo "morph_bench: build $tools/lintrope-morph first" >&2; exit 1; }

if [ ! -f "$work/a.png" ]; then
  convert "$(docs/skimage-data.sh astronaut.png)" -resize 450x520\! "$work/a.png"
  convert "$(docs/skimage-data.sh chelsea.png)" -resize 450x520\! "$work/b.png"
fi
for n in 20 4; do
  awk -v n=$n 'BEGIN {
    srand(3); print "lintrope-template 1"; print "size 450 520"; print "fix-borders 1";
    for (i = 0; i < n; i++) {
      x = 40 + rand() * 370; y = 40 + rand() * 440; dx = rand() * 80 - 40; dy = 20 + rand() * 60;
      printf "pair %g %g %g %g  %g %g %g %g  0x0000FF %d\n", x, y, x + dx, y + dy,
             x + rand() * 30 - 15, y + rand() * 30 - 15, x + dx + rand() * 30 - 15, y + dy + rand() * 30 - 15, i
    } }' > "$work/t$n.txt"
  "$tools/template/lintrope-template" build -q "$work/t$n.txt" "$work/t$n.wtp"
done

seconds() { local start=$1; echo "$(date +%s.%N) - $start" | bc; }

rm -rf "$work/frames" && mkdir "$work/frames"
start=$(date +%s.%N)
"$tools/lintrope-morph" -q --frames 100 "$work/t20.wtp" "$work/a.png" "$work/b.png" "$work/frames/m_%03d.png"
morph=$(seconds "$start")

# The same by hand: the second picture is warped with the reversed template at 1 - t.
rm -rf "$work/script" && mkdir "$work/script"
"$tools/template/lintrope-template" reverse -q "$work/t20.wtp" "$work/r20.wtp"
start=$(date +%s.%N)
for k in $(seq 0 99); do
  t=$(echo "scale=6; $k / 99" | bc); u=$(echo "scale=6; 1 - $t" | bc)
  "$tools/template/lintrope-template" lerp -q "$work/t20.wtp" "$t" "$work/script/a.wtp"
  "$tools/template/lintrope-template" lerp -q "$work/r20.wtp" "$u" "$work/script/b.wtp"
  "$tools/lintrope-warp" -q "$work/script/a.wtp" "$work/a.png" "$work/script/wa.png"
  "$tools/lintrope-warp" -q "$work/script/b.wtp" "$work/b.png" "$work/script/wb.png"
  composite -blend "$(echo "$t * 100" | bc)" "$work/script/wb.png" "$work/script/wa.png" \
    "$work/script/m_$k.png"
done
script=$(seconds "$start")

rm -rf "$work/small" && mkdir "$work/small"
start=$(date +%s.%N)
"$tools/lintrope-warp" -q --frames 100 -f bmp "$work/t4.wtp" "$work/a.png" "$work/small/f_%03d"
small=$(seconds "$start")

printf '100-frame morph, 450 x 520, 20 pairs, PNG:       %6.2f s\n' "$morph"
printf 'the same scripted: 200 warps + 100 blends:       %6.2f s  (%.1fx)\n' "$script" \
  "$(echo "$script / $morph" | bc -l)"
printf '100 warp frames with 4 pairs, BMP:               %6.2f s  (%.1f ms a frame)\n' "$small" \
  "$(echo "$small * 10" | bc -l)"
