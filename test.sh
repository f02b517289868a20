#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test headless, the Debian package's too.
# Every build treats warnings as errors. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh

# A formatting difference fails the run, after the tests have run too.
formatted=1
tools/dev/check-format.sh || formatted=0

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The engine's loops run across several pixels at once only when optimised: hold
# the optimised engine to the literal reference as well.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DLINTROPE_WERROR=ON >/dev/null
cmake --build build/release -j2 --target engine_tests
build/release/tests/engine_tests --gtest_brief=1
# glibc can be told to run its pow without FMA on a processor that has it: the margins
# must then follow the pow that runs.
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA build/release/tests/engine_tests --gtest_brief=1 \
  --gtest_filter='PowBuild.*:Table/EngineMatchesReference.*:WarpImage.*:KernelShortcuts.PairBounds*:Table/PowerGuard.*/square*:Table/PowerGuard.*/root*:Table/PowerGuard.*/identity'

# The checking build compares every weight that a shortcut accepted with pow.
cmake -S . -B build/check -DCMAKE_BUILD_TYPE=Release -DLINTROPE_CHECK_WEIGHTS=ON -DLINTROPE_WERROR=ON \
  >/dev/null
cmake --build build/check -j2 --target engine_tests
build/check/tests/engine_tests --gtest_brief=1 --gtest_filter='WeightCheck.*:Table/EngineMatchesReference.*'
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA build/check/tests/engine_tests --gtest_brief=1 \
  --gtest_filter='PowBuild.*:WeightCheck.*:Table/EngineMatchesReference.*'

# The package test builds a release build of the programs in build/asan/package and
# packs it; as root it installs the package with dpkg and removes it again.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DLINTROPE_SANITIZE=ON -DLINTROPE_WERROR=ON \
  -DLINTROPE_PACKAGE_TEST=ON >/dev/null
cmake --build build/asan -j2
ctest --test-dir build/asan --output-on-failure -j2

if ((!formatted)); then
  echo "The formatting differs from clang-format-14's (tools/dev/check-format.sh --fix)." >&2
  exit 1
fi
