#!/usr/bin/env bash
# Makes docs/photo-before-after.png: the photograph workflow of the README run on a real
# photograph, NASA's public-domain portrait of Eileen Collins (astronaut.png, as Debian's
# python3-skimage package ships it).
#
#   docs/photo-workflow.sh [BUILD_DIR]     (default build/release; needs imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=build/docs
mkdir -p "$work"
warp=$build/tools/lintrope-warp
template=$build/tools/lintrope-template
[ -x "$warp" ] && [ -x "$template" ] || { echo "photo-workflow: build $warp first" >&2; exit 1; }

# The photograph, from the package's data files.
cp "$(docs/skimage-data.sh astronaut.png)" "$work/astronaut.png"

# 1. A copy small enough for the window's views.
"$template" preview -q "$work/astronaut.png" "$work/preview.bmp"

# 2. The lines, as drawn on the preview in the window (here written as the template's
#    text): eyes, nose, chin and the sides of the face stay; the eyebrows go up and the
#    mouth grows wider.
cat > "$work/face.txt" <<'EOF'
lintrope-template 1
size 450 450
fix-borders 1
# source p and q      target p and q        colour  number
pair 167 81 190 81    167 74 190 73         0x0000FF 0
pair 207 82 227 82    207 73 227 74         0x0000FF 1
pair 172 89 187 89    172 89 187 89         0x00FF00 2
pair 210 90 222 90    210 90 222 90         0x00FF00 3
pair 196 95 196 115   196 95 196 115        0x00FF00 4
pair 177 124 216 124  170 121 223 121       0x0000FF 5
pair 182 145 212 145  182 145 212 145       0x00FF00 6
pair 159 87 159 125   159 87 159 125        0x00FF00 7
pair 237 87 237 125   237 87 237 125        0x00FF00 8
EOF
"$template" build -q "$work/face.txt" "$work/face.wtp"

# 3. The template applied to the original, scaled onto it.
"$warp" -q --fit -a 2 "$work/face.wtp" "$work/astronaut.png" "$work/warped.png"

# Before and after, whole and the face close up.
face=150x150+150+40
convert \
  \( "$work/astronaut.png" -resize 300x300 \) \
  \( "$work/warped.png" -resize 300x300 \) \
  \( "$work/astronaut.png" -crop $face +repage -resize 300x300 \) \
  \( "$work/warped.png" -crop $face +repage -resize 300x300 \) \
  -bordercolor white -border 4 +append docs/photo-before-after.png
echo "wrote docs/photo-before-after.png"
