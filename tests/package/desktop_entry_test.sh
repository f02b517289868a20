#!/usr/bin/env bash
# The desktop entry, made when installing, names the program and the guide's folder
# where this installation puts them: under the install prefix, in CMAKE_INSTALL_BINDIR
# whether relative (bin, games) or absolute, and under DESTDIR when staged.
#
#   desktop_entry_test.sh SOURCE_DIR
set -euo pipefail
src=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# bindir datadir destdir -> the expected Exec and Path
cases=(
    "bin share - /pfx/bin/lintrope /pfx/share/lintrope"
    "games share - /pfx/games/lintrope /pfx/share/lintrope"
    "/opt/l/bin data - /opt/l/bin/lintrope /pfx/data/lintrope"
    "games share stage /pfx/games/lintrope /pfx/share/lintrope"
)
for c in "${cases[@]}"; do
    read -r bindir datadir destdir exec path <<<"$c"
    root=$scratch/$RANDOM
    mkdir -p "$root"
    stage=""
    [ "$destdir" = - ] || stage=$root/$destdir
    DESTDIR=$stage cmake -DLINTROPE_DESKTOP_IN="$src/shell/share/lintrope.desktop.in" \
        -DLINTROPE_DESKTOP_OUT="$root/made.desktop" -DLINTROPE_BINDIR="$bindir" \
        -DLINTROPE_DATADIR="$datadir" -DPROJECT_VERSION=7.8.9 -DCMAKE_INSTALL_PREFIX="$root/pfx" \
        -P "$src/cmake/InstallDesktopEntry.cmake" >/dev/null
    installed=$stage$root/pfx/$datadir/applications/lintrope.desktop
    [ -f "$installed" ] || fail "$c: not installed at $installed"
    expect_exec=$exec path_exec=$path
    [[ $exec == /pfx/* ]] && expect_exec=$root$exec
    [[ $path == /pfx/* ]] && path_exec=$root$path
    grep -qx "Exec=$expect_exec" "$installed" || fail "$c: $(grep ^Exec= "$installed")"
    grep -qx "Path=$path_exec" "$installed" || fail "$c: $(grep ^Path= "$installed")"
    grep -qx "X-Lintrope-Version=7.8.9" "$installed" || fail "$c: version"
done
echo "desktop entries as installed: ${#cases[@]} cases"
