#!/usr/bin/env bash
# Fails, naming the files and lines, when a tracked C++ file is not as clang-format makes
# it under the repository's .clang-format. The version is pinned: each major version of
# clang-format lays some code out differently. `tools/dev/check-format.sh --fix`
# reformats the files instead.
set -euo pipefail
cd "$(dirname "$0")/../.."

clang_format=clang-format-14
if ! command -v "$clang_format" >/dev/null; then
    echo "$clang_format is missing: ./install-deps.sh installs it" >&2
    exit 1
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:fuzz/corpus/**' ':!:build/**')
if [ "${1:-}" = --fix ]; then
    "$clang_format" -i "${files[@]}"
else
    "$clang_format" --dry-run --Werror "${files[@]}"
fi
