#!/usr/bin/env bash
# Makes docs/fold-check.png: a fold made on purpose and its remedy, on NASA's portrait of
# Eileen Collins (from Debian's python3-skimage package). The mouth's line is raised
# until its end nears the fixed line of the chin's side: at a = 0.001 the field turns
# over there (the fold mask, red over the result, shows where); at a = 10 it does not.
#
#   docs/fold-check.sh [BUILD_DIR]     (default build/release; needs imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=build/docs/folds
mkdir -p "$work"
warp=$build/tools/lintrope-warp
template=$build/tools/lintrope-template
[ -x "$warp" ] && [ -x "$template" ] || { echo "fold-check: build $warp first" >&2; exit 1; }

"$template" preview -q "$(docs/skimage-data.sh astronaut.png)" "$work/face.png"
cat > "$work/mouth.txt" <<'TEXT'
lintrope-template 1
size 450 450
fix-borders 1
pair 165 95 165 150   165 95 165 150   0x00FF00 0
pair 228 95 228 150   228 95 228 150   0x00FF00 1
pair 178 124 216 124  178 108 216 108  0x0000FF 2
TEXT
"$template" build -q "$work/mouth.txt" "$work/mouth.wtp"
for a in 0.001 10; do
  "$warp" -q -a $a --fold-mask "$work/mask-$a.png" "$work/mouth.wtp" "$work/face.png" \
    "$work/warped-$a.png" 2> "$work/summary-$a.txt" || true
  "$template" check -a $a "$work/mouth.wtp" > "$work/check-$a.txt" || true
  # The mask in red over the result, and the face close up.
  convert "$work/warped-$a.png" \( "$work/mask-$a.png" -fill red -opaque white -transparent black \) \
    -composite -crop 140x110+127+60 +repage -scale 300% "$work/shown-$a.png"
done
convert "$work/shown-0.001.png" "$work/shown-10.png" -bordercolor white -border 4 +append \
  docs/fold-check.png
cat "$work/summary-0.001.txt" "$work/summary-10.txt"
echo "wrote docs/fold-check.png"
