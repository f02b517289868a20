#!/usr/bin/env bash
# Times lintrope-warp on photograph-sized pictures, side by side with ImageMagick's
# convert on the same files, and reports wall time, CPU time and peak memory.
#
#   bench/photo_bench.sh [BUILD_DIR [OTHER_BUILD_DIR]]   (default build/release; needs imagemagick)
#
# With a second build folder, its lintrope-warp is timed in the same run (a before and after).
#
# The pictures and the template are made once in build/photo-bench/ and kept.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
other=${2:-}
warp=$build/tools/lintrope-warp
template=$build/tools/template/lintrope-template
work=build/photo-bench
mkdir -p "$work"
# ImageMagick itself, not a wrapper that PATH may put before it.
convert=$(command -v convert-im6.q16 || command -v convert) ||
  { echo "photo_bench: needs ImageMagick's convert" >&2; exit 1; }
[ -x "$warp" ] && [ -x "$template" ] || { echo "photo_bench: build $warp first" >&2; exit 1; }

# A photograph-like picture: smooth shapes with fine noise, so that JPEG has work to do.
if [ ! -f "$work/photo.jpg" ]; then
  "$convert" -size 1500x1000 plasma:fractal -blur 0x1 -resize 6000x4000\! \
          -attenuate 0.4 +noise Gaussian -quality 92 "$work/photo.jpg"
fi
[ -f "$work/photo.bmp" ] || "$convert" "$work/photo.jpg" -type TrueColor bmp3:"$work/photo.bmp"

# 100 pairs spread over the whole picture, each target a little moved and turned.
if [ ! -f "$work/whole100.wtp" ]; then
  awk 'BEGIN {
    srand(7); print "lintrope-template 1"; print "size 6000 4000"; print "fix-borders 1";
    for (i = 0; i < 100; i++) {
      x = 300 + rand() * 5400; y = 300 + rand() * 3400; dx = rand() * 400 - 200; dy = 100 + rand() * 300;
      printf "pair %g %g %g %g  %g %g %g %g  0x0000FF %d\n", x, y, x + dx, y + dy,
             x + rand() * 60 - 30, y + rand() * 60 - 30, x + dx + rand() * 60 - 30, y + dy + rand() * 60 - 30, i
    } }' > "$work/whole100.txt"
  "$template" build -q "$work/whole100.txt" "$work/whole100.wtp"
  sed -e 's/^size .*/size 450 520/' -e '/^pair/d' "$work/whole100.txt" > "$work/view4.txt"
  printf 'pair 100 100 200 150  100 110 210 160  0x0000FF %d\n' 0 >> "$work/view4.txt"
  printf 'pair 300 100 300 400  310 100 290 400  0x0000FF %d\n' 1 >> "$work/view4.txt"
  printf 'pair 50 450 400 450  50 440 400 470  0x0000FF %d\n' 2 >> "$work/view4.txt"
  printf 'pair 420 20 420 300  400 20 430 300  0x0000FF %d\n' 3 >> "$work/view4.txt"
  "$template" build -q "$work/view4.txt" "$work/view4.wtp"
  awk '/^pair/ && n < 4 { n++; print; next } !/^pair/' "$work/whole100.txt" > "$work/whole4.txt"
  "$template" build -q "$work/whole4.txt" "$work/whole4.wtp"
fi

# Prints "label  wall s  user s  sys s  peak MB" for one command, the best wall of three.
measure() {
  local label=$1; shift
  local best=""
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
    read -r wall user sys rss < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN { exit !($wall < ${best%% *}) }"; then
      best="$wall $user $sys $rss"
    fi
  done
  read -r wall user sys rss <<< "$best"
  printf '%-44s %6.2f s  user %6.2f  sys %5.2f  peak %5d MB\n' "$label" "$wall" "$user" "$sys" $((rss / 1024))
}

echo "6000 x 4000, best of three runs"
for b in "$build" ${other:+"$other"}; do
  w=$b/tools/lintrope-warp
  measure "$b: JPEG, whole, 100 pairs, b=2" \
    "$w" -q --area whole --fix-borders "$work/whole100.wtp" "$work/photo.jpg" "$work/out.jpg"
  measure "$b: JPEG, view area, 4 pairs" "$w" -q "$work/view4.wtp" "$work/photo.jpg" "$work/out.jpg"
  measure "$b: BMP, view area, 4 pairs" "$w" -q "$work/view4.wtp" "$work/photo.bmp" "$work/out.bmp"
  measure "$b: BMP, whole, 4 pairs" \
    "$w" -q --area whole "$work/whole4.wtp" "$work/photo.bmp" "$work/out.bmp"
  # The fold check beside the same warp: in one pass with it, alone, and the map.
  measure "$b: the same with --fold-mask" "$w" -q --area whole --fold-mask "$work/mask.bmp" \
    "$work/whole4.wtp" "$work/photo.bmp" "$work/out.bmp"
  t=$b/tools/template/lintrope-template
  if [ -x "$t" ]; then
    measure "$b: check of the same field" "$t" check --size 6000x4000 "$work/whole4.wtp"
    measure "$b: map of the same field" "$t" map --size 6000x4000 "$work/whole4.wtp" \
      "$work/map.flo"
  fi
done
measure "convert in.jpg out.jpg" "$convert" "$work/photo.jpg" "$work/convert.jpg"
measure "convert in.bmp out.bmp" "$convert" "$work/photo.bmp" bmp3:"$work/convert.bmp"
