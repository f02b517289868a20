#!/usr/bin/env bash
# Times a short run of lintrope-warp as a user starts it, step by step, beside
# ImageMagick's convert on the same file: --version alone, and a 4-pair warp of a
# 450 x 520 BMP to a BMP. With a second build folder, its programs are timed in the same
# run, side by side (for a before and after).
#
#   bench/startup_bench.sh [BUILD_DIR [OTHER_BUILD_DIR]]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
builds=("${1:-build/release}")
[ $# -ge 2 ] && builds+=("$2")
work=build/startup-bench
mkdir -p "$work"
# ImageMagick itself, not a wrapper that PATH may put before it.
convert=$(command -v convert-im6.q16 || command -v convert) ||
  { echo "startup_bench: needs ImageMagick's convert" >&2; exit 1; }
runs=${RUNS:-50}

[ -f "$work/in.bmp" ] || "$convert" logo: -resize 450x520\! -type TrueColor bmp3:"$work/in.bmp"
if [ ! -f "$work/four.wtp" ]; then
  printf 'lintrope-template 1\nsize 450 520\n%s\n%s\n%s\n%s\n' \
    'pair 100 100 200 150  100 110 210 160  0x0000FF 0' \
    'pair 300 100 300 400  310 100 290 400  0x0000FF 1' \
    'pair 50 450 400 450  50 440 400 470  0x0000FF 2' \
    'pair 420 20 420 300  400 20 430 300  0x0000FF 3' > "$work/four.txt"
  "${builds[0]}/tools/template/lintrope-template" build -q "$work/four.txt" "$work/four.wtp"
fi

# median milliseconds of RUNS runs of a command
median_ms() {
  local times=() i start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)] / 1000}'
}

printf '%-48s %10s\n' "what (median of $runs runs)" "ms"
for build in "${builds[@]}"; do
  warp=$build/tools/lintrope-warp
  printf '%-48s %10s\n' "$build: lintrope-warp --version" "$(median_ms "$warp" --version)"
  printf '%-48s %10s\n' "$build: 4 pairs, 450 x 520 BMP to BMP" \
    "$(median_ms "$warp" -q "$work/four.wtp" "$work/in.bmp" "$work/out.bmp")"
  # The same run in the program proper, which the start hands every other run to.
  if [ -x "$build/tools/program/lintrope-warp" ]; then
    printf '%-48s %10s\n' "$build: the same in the program proper" \
      "$(median_ms "$build/tools/program/lintrope-warp" -q "$work/four.wtp" "$work/in.bmp" \
        "$work/out.bmp")"
  fi
done
printf '%-48s %10s\n' "convert in.bmp out.bmp" "$(median_ms "$convert" "$work/in.bmp" "$work/convert.bmp")"
printf '%-48s %10s\n' "convert -version" "$(median_ms "$convert" -version)"
