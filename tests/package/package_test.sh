#!/usr/bin/env bash
# Builds the Debian package from a release build, unpacks it into a scratch root and
# checks what it holds and that its programs run from there; as root, also installs it
# with dpkg and removes it again, leaving the system as it was.
#
#   package_test.sh SOURCE_DIR BUILD_DIR [CMAKE_OPTION...]
#
# BUILD_DIR is configured as a release build of the programs alone (no tests, no
# benchmarks) with the options given, built, and packed with cpack.
set -euo pipefail

src=$(realpath "$1")
build=$(realpath -m "$2")
shift 2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLINTROPE_TESTS=OFF -DLINTROPE_BENCH=OFF \
    "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j2
rm -f "$build"/lintrope_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/lintrope_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single lintrope_*.deb in $build"
fi
deb=${debs[0]}
echo "package: $deb"

scratch=$(mktemp -d)
installed_here=0
cleanup() {
    if ((installed_here)); then dpkg --purge lintrope >/dev/null 2>&1 || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# What the package declares: computed dependencies beside the named one.
version=$(grep -m1 -o '"[^"]*"' "$build/generated/lintrope_version.h" | tr -d '"')
[ "$(dpkg-deb -f "$deb" Package)" = lintrope ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-image-formats-plugins; do
    grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
# Computed from the binaries, the libraries carry the versions they need.
grep -qE "libqt6core6 \(>= [0-9]" <<<"$depends" || fail "Depends not computed: $depends"

# What it holds.
root=$scratch/root
dpkg -x "$deb" "$root"
for f in usr/bin/lintrope usr/bin/lintrope-warp usr/bin/lintrope-morph usr/bin/lintrope-template; do
    [ -x "$root/$f" ] || fail "missing program /$f"
done
for f in usr/share/lintrope/help.rtf usr/share/applications/lintrope.desktop \
    usr/share/icons/hicolor/scalable/apps/lintrope.svg usr/share/doc/lintrope/copyright; do
    [ -s "$root/$f" ] || fail "missing /$f"
done
cmp -s "$root/usr/share/lintrope/help.rtf" "$src/help.rtf" || fail "the guide differs from help.rtf"
desktop=$root/usr/share/applications/lintrope.desktop
grep -qx 'Exec=/usr/bin/lintrope' "$desktop" || fail "desktop entry: Exec is not /usr/bin/lintrope"
grep -qx 'Path=/usr/share/lintrope' "$desktop" || fail "desktop entry: Path is not the guide's folder"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi

# The programs run from the unpacked root, on the system's Qt.
bin=$root/usr/bin
for p in lintrope-warp lintrope-morph lintrope-template; do
    out=$("$bin/$p" --version)
    [ "$out" = "$p $version" ] || fail "$p --version says '$out'"
done
# A warp: a template of one pair moved by 20 pixels, on a picture of the work area's size.
work=$scratch/work
mkdir "$work"
printf 'lintrope-template 1\nsize 450 520\npair 100 100 300 300  120 100 320 300  0x0000ff 1\n' \
    >"$work/t.txt"
"$bin/lintrope-template" build -q "$work/t.txt" "$work/t.wtp"
convert -size 450x520 gradient:white-blue "$work/in.png"
"$bin/lintrope-warp" -q "$work/t.wtp" "$work/in.png" "$work/out.png"
[ "$(identify -format '%w %h' "$work/out.png")" = "450 520" ] || fail "warped picture size"
[ "$(compare -metric AE "$work/in.png" "$work/out.png" null: 2>&1 || true)" != 0 ] ||
    fail "the warp left the picture unchanged"
# The programs proper, which the starts in /usr/bin run, and the metadata module they load.
for p in lintrope-warp lintrope-morph lintrope-template; do
    proper=$(find "$root/usr/lib" -path "*/lintrope/$p" -type f | head -n 1)
    [ -n "$proper" ] && [ -x "$proper" ] || fail "missing the program proper of $p"
    out=$("$proper" --version)
    [ "$out" = "$p $version" ] || fail "the program proper of $p says '$out'"
done
convert "$work/in.png" "$work/in.jpg"
exiftool -q -overwrite_original -Artist=Lintrope "$work/in.jpg"
"$bin/lintrope-warp" -q "$work/t.wtp" "$work/in.jpg" "$work/out.jpg"
[ "$(exiftool -s3 -Artist "$work/out.jpg")" = Lintrope ] || fail "the warp lost the EXIF"

# Man pages and completions, once the build makes them.
shopt -s nullglob
pages=("$root"/usr/share/man/man1/*)
for page in "${pages[@]}"; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l ${page##*/}: $warnings"
done
for script in "$root"/usr/share/bash-completion/completions/*; do
    bash -n "$script" || fail "bash completion ${script##*/} does not parse"
done
if command -v zsh >/dev/null; then
    for script in "$root"/usr/share/zsh/vendor-completions/*; do
        zsh -n "$script" || fail "zsh completion ${script##*/} does not parse"
    done
fi
echo "man pages: ${#pages[@]}"

# Installed and removed by dpkg, where this runs as root and no lintrope is installed.
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: dpkg -i / dpkg -r left out"
    exit 0
fi
status() { dpkg-query -W -f='${Status}' lintrope 2>/dev/null || true; }
case $(status) in
    "" | *" not-installed") ;;
    *)
        echo "a lintrope package is on the system already: dpkg -i / dpkg -r left out"
        exit 0
        ;;
esac
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
for f in $listed; do [ ! -e "$f" ] || fail "$f exists before the package is installed"; done

# Another dpkg or apt may hold dpkg's lock for a while: wait for it.
with_dpkg() {
    local tries=0 err
    until err=$(dpkg "$@" 2>&1 >/dev/null); do
        if ! grep -qi lock <<<"$err" || ((++tries >= 60)); then
            echo "$err" >&2
            return 1
        fi
        sleep 2
    done
}
installed_here=1
with_dpkg -i "$deb" || fail "dpkg -i"
[ "$(status)" = "install ok installed" ] || fail "dpkg -i: status '$(status)'"
[ "$(/usr/bin/lintrope-warp --version)" = "lintrope-warp $version" ] || fail "installed lintrope-warp"
/usr/bin/lintrope-warp -q "$work/t.wtp" "$work/in.png" "$work/out2.png"
cmp "$work/out.png" "$work/out2.png" || fail "the installed lintrope-warp warps differently"
with_dpkg --purge lintrope || fail "dpkg --purge"
installed_here=0
for f in $listed; do [ ! -e "$f" ] || fail "$f left behind after dpkg --purge"; done
case $(status) in "" | *" not-installed") ;; *) fail "after dpkg --purge: status '$(status)'" ;; esac
echo "installed and removed with dpkg"
