#!/usr/bin/env bash
# Sets up everything, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test through ctest (the benchmarks are compiled too, not run); then runs the threaded
# tests again under ThreadSanitizer. No test may take more than a few minutes: ctest ends one
# that hangs and reports it by name, so a hang costs minutes, never the whole run.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
./tools/setup-locale.sh
jobs="$(nproc)"
timeout=300  # seconds; the tests carry the same limit themselves (tests/CMakeLists.txt)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIN_SANITIZE=address -DQUORIN_BENCH=ON >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
(cd build-asan && ctest --output-on-failure --timeout "$timeout" -j"$jobs")
./tools/fuzz-seeds.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIN_SANITIZE=thread -DQUORIN_BENCH=OFF -DQUORIN_GUI=OFF >/dev/null
cmake --build build-tsan -j"$jobs"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
(cd build-tsan && ctest --output-on-failure --timeout "$timeout" -j"$jobs" -R 'Thread')
