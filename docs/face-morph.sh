#!/usr/bin/env bash
# Makes docs/face-landmarks.jpg and docs/face-morph-contact-sheet.jpg: a morph of two real
# faces from pairs made from their landmarks. The faces are NASA's portrait of Eileen
# Collins (astronaut.png of Debian's python3-skimage, public domain) and the U.S. Navy's
# portrait of Grace Hopper (grace_hopper.jpg of Debian's python-matplotlib-data, a work of
# the U.S. federal government, public domain). The first picture shows the 68 landmarks
# found on each face, each contour in the colour its pairs get; the second, nine frames of
# the morph with the template of 63 pairs and the picture's frame.
#
#   docs/face-morph.sh [BUILD_DIR]     (default build/release; needs imagemagick and dlib)
#
# The landmarks are drawn by the small face-points program (faces/face_points.cpp,
# not installed); the morph is one command, lintrope-morph --faces, which also saves the
# template it made.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=build/docs/faces
mkdir -p "$work"
points=$build/faces/face-points
morph=$build/tools/lintrope-morph
for program in "$points" "$morph"; do
  [ -x "$program" ] || { echo "face-morph: build $program first" >&2; exit 1; }
done

# The matplotlib sample data, unpacked once into build/docs/matplotlib (it need not be
# installed).
matplotlib_data() {
  local data=build/docs/matplotlib/usr/share/matplotlib/mpl-data/sample_data
  if [ ! -d "$data" ]; then
    local fetch
    fetch=$(mktemp -d)
    chmod 755 "$fetch"  # apt's download user writes there
    (cd "$fetch" && apt-get download python-matplotlib-data >/dev/null)
    mkdir -p build/docs
    dpkg -x "$fetch"/python-matplotlib-data_*.deb build/docs/matplotlib
    rm -r "$fetch"
  fi
  echo "$data/$1"
}

# Both cut so that the face is about half the picture's width, at the window's 450 x 520.
convert "$(docs/skimage-data.sh astronaut.png)" -crop 300x347+80+0 +repage -resize 450x520\! \
  "$work/a.png"
convert "$(matplotlib_data grace_hopper.jpg)" -crop 470x543+23+0 +repage -resize 450x520\! \
  "$work/b.png"

"$points" draw "$work/a.png" "$work/a-landmarks.png"
"$points" draw "$work/b.png" "$work/b-landmarks.png"
montage "$work/a-landmarks.png" "$work/b-landmarks.png" -tile 2x1 -geometry 300x347+4+4 \
  -background white -quality 85 docs/face-landmarks.jpg

rm -f "$work"/m_*.png
"$morph" -q --faces --with-frame --save-template "$work/face.wtp" --frames 9 --exact-ends \
  "$work/a.png" "$work/b.png" "$work/m_%d.png"
montage "$work"/m_{0..8}.png -tile 3x3 -geometry 225x260+4+4 -background white \
  -quality 85 docs/face-morph-contact-sheet.jpg
echo "wrote docs/face-landmarks.jpg and docs/face-morph-contact-sheet.jpg"
