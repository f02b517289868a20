#!/usr/bin/env bash
# Installs what is missing, builds a release build of the window and the three
# command-line programs, and starts Lintrope from the folder where its guide (help.rtf)
# lies. The programs stay in build/release/shell and build/release/tools.
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j2 --target lintrope lintrope-warp lintrope-morph lintrope-template
cd build/release/shell
exec ./lintrope "$@"
