#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each once over every input of its seed corpus in fuzz/corpus/<target>/: deterministic,
# no fuzzing. Fails when an input crashes a target or a sanitizer reports.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for src in fuzz/targets/*.cpp; do
  name="$(basename "$src" .cpp)"
  seeds=(fuzz/corpus/"$name"/*)
  if [ ! -e "${seeds[0]}" ]; then
    echo "fuzz_$name: no seed corpus in fuzz/corpus/$name" >&2
    failed+=("$name")
    continue
  fi
  if "$build/fuzz_$name" -rss_limit_mb=2048 -timeout=60 "${seeds[@]}" >"$build/seeds-$name.log" 2>&1; then
    echo "fuzz_$name: ${#seeds[@]} seeds passed"
  else
    echo "fuzz_$name: FAILED (see $build/seeds-$name.log)" >&2
    tail -n 30 "$build/seeds-$name.log" >&2
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz targets failing on their seeds: ${failed[*]}" >&2
  exit 1
fi
