#!/usr/bin/env bash
# The README's recipes for frames, run as they are written: each indented block after a
# "<!-- recipe: NAME -->" line, in a scratch folder holding the inputs they name.
# Usage: readme_recipes_test.sh README BIN_DIR...
set -u
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); shift
for dir in "$@"; do PATH=$(cd "$dir" && pwd):$PATH; done
export PATH
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# recipe NAME: the block's lines, without their indent.
recipe() {
  awk -v name="$1" '
    $0 == "<!-- recipe: " name " -->" { on = 1; started = 0; next }
    on && /^    / { started = 1; print substr($0, 5); next }
    on && started && !/^$/ { exit }
    on && started && /^$/ { exit }' "$readme"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export HOME=$work
mkdir -p .parallel && touch .parallel/will-cite
# Pictures of an odd size, and a template drawn on them.
convert -size 45x31 gradient:red-blue a.png && convert -size 45x31 gradient:green-yellow b.png \
  || { echo "ImageMagick is needed"; exit 1; }
printf 'lintrope-template 1\nsize 45 31\npair 10 5 10 25 12 6 12 26 0x0 0\npair 30 5 30 25 28 5 28 25 0x0 1\n' |
  lintrope-template build - face.wtp || exit 1

count() { find "$1" -name 'm_*.png' 2>/dev/null | wc -l; }

for name in ranges parallel hosts slurm ffmpeg; do
  [ -n "$(recipe $name)" ] || fail "the README has no recipe '$name'"
done

bash -e -c "$(recipe ranges)
$(recipe parallel)" || fail "the parallel recipe exits $?"
[ "$(count out)" = 1000 ] || fail "parallel made $(count out) frames, not 1000"

if command -v ffmpeg >/dev/null; then
  bash -e -c "$(recipe ffmpeg)" || fail "the ffmpeg recipe exits $?"
  [ -s morph.mp4 ] || fail "ffmpeg made no morph.mp4"
fi

rm -rf out ranges.txt
bash -e -c "$(recipe ranges)
$(recipe hosts)" || fail "the hosts recipe exits $?"
[ "$(count out)" = 1000 ] || fail "hosts made $(count out) frames"

rm -rf out
recipe slurm > task.sh
SLURM_ARRAY_TASK_ID=9 bash -e task.sh || fail "the Slurm task exits $?"
[ "$(count out)" = 100 ] && [ -f out/m_0999.png ] || fail "the Slurm task made $(count out) frames"

if ((failed)); then echo "README recipes: failed"; exit 1; fi
echo "README recipes: all passed"
