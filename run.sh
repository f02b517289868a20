#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Lintrope from the folder
# where its guide (help.rtf) lies.
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j2 --target lintrope lintrope-warp
cd build/release/shell
exec ./lintrope "$@"
