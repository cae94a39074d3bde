#!/usr/bin/env bash
# Fuzzes each target for a bounded time, by hand: tools/fuzz.sh [seconds per target] [target...]
# (default 60 s, every target). Each starts from its seed corpus in fuzz/corpus/<target>/ and
# grows a working corpus in build-fuzz/work/<target>/; inputs that crash land in
# build-fuzz/findings/<target>/. Mend a finding, then copy its input into fuzz/corpus/<target>/.
# A target with a word list in fuzz/dicts/<target>.dict gets it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
build=build-fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if (($#)); then names=("$@"); else names=(); for src in fuzz/targets/*.cpp; do names+=("$(basename "$src" .cpp)"); done; fi
found=()
for name in "${names[@]}"; do
  work="$build/work/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  echo "fuzz_$name: $seconds s"
  dict=()
  if [ -f "fuzz/dicts/$name.dict" ]; then dict=(-dict="fuzz/dicts/$name.dict"); fi
  if ! "$build/fuzz_$name" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$work" "fuzz/corpus/$name" >"$build/fuzz-$name.log" 2>&1; then
    echo "fuzz_$name: finding in $findings (log $build/fuzz-$name.log)" >&2
    found+=("$name")
  fi
done
if ((${#found[@]})); then
  echo "targets with findings: ${found[*]}" >&2
  exit 1
fi
