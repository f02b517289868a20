#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test headless. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The engine's loops run across several pixels at once only when optimised: hold
# the optimised engine to the literal reference as well.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j2 --target engine_tests
build/release/tests/engine_tests --gtest_brief=1
# glibc can be told to run its pow without FMA on a processor that has it: the margins
# must then follow the pow that runs.
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA build/release/tests/engine_tests --gtest_brief=1 \
  --gtest_filter='PowBuild.*:Table/EngineMatchesReference.*:WarpImage.*:KernelShortcuts.PairBounds*:Table/PowerGuard.*/square*:Table/PowerGuard.*/root*:Table/PowerGuard.*/identity'

# The checking build compares every weight that a shortcut accepted with pow.
cmake -S . -B build/check -DCMAKE_BUILD_TYPE=Release -DLINTROPE_CHECK_WEIGHTS=ON >/dev/null
cmake --build build/check -j2 --target engine_tests
build/check/tests/engine_tests --gtest_brief=1 --gtest_filter='WeightCheck.*:Table/EngineMatchesReference.*'
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA build/check/tests/engine_tests --gtest_brief=1 \
  --gtest_filter='PowBuild.*:WeightCheck.*:Table/EngineMatchesReference.*'

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DLINTROPE_SANITIZE=ON >/dev/null
cmake --build build/asan -j2
ctest --test-dir build/asan --output-on-failure -j2
