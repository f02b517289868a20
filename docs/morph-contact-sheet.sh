#!/usr/bin/env bash
# Makes docs/morph-contact-sheet.jpg: nine frames of a morph of a real photograph, the cat
# of Debian's python3-skimage package (chelsea.png), into its mirror image. The template's
# lines take each eye, the nose, the mouth and the middle of the face on the left to the
# same kind of feature on the right, so the head seems to turn.
#
#   docs/morph-contact-sheet.sh [BUILD_DIR]     (default build/release; needs imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=build/docs/morph
mkdir -p "$work"
morph=$build/tools/lintrope-morph
template=$build/tools/lintrope-template
[ -x "$morph" ] && [ -x "$template" ] || { echo "morph-contact-sheet: build $morph first" >&2; exit 1; }

cp "$(docs/skimage-data.sh chelsea.png)" "$work/cat.png"
convert "$work/cat.png" -flop "$work/mirror.png"

# Source lines on the cat, target lines on its mirror image (x becomes 450 - x).
cat > "$work/turn.txt" <<'TEXT'
lintrope-template 1
size 451 300
fix-borders 1
# source p and q        target p and q          colour   number
pair 138 115 205 115    105 135 155 135         0x0000FF 0
pair 295 135 345 135    245 115 312 115         0x00FF00 1
pair 245 237 285 237    165 237 205 237         0xFF0000 2
pair 262 245 262 290    188 245 188 290         0xFFFF00 3
pair 250 30 255 180     200 30 195 180          0x00FFFF 4
TEXT
"$template" build -q "$work/turn.txt" "$work/turn.wtp"

rm -f "$work"/m_*.png
"$morph" -q --area whole -a 2 --frames 9 --exact-ends "$work/turn.wtp" \
  "$work/cat.png" "$work/mirror.png" "$work/m_%d.png"
montage "$work"/m_{0..8}.png -tile 3x3 -geometry 300x200+4+4 -background white \
  -quality 85 docs/morph-contact-sheet.jpg
echo "wrote docs/morph-contact-sheet.jpg"
