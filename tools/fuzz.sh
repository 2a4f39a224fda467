#!/usr/bin/env bash
# Fuzzes the parsers with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, in build-fuzz/).
#   tools/fuzz.sh [SECONDS] [TARGET...]    default: 60 seconds each, every target
# Each target starts from its saved corpus (tests/fuzz/corpus/<name>/) and
# keeps what it learns in build-fuzz/corpus/<name>/; an input that crashes,
# leaks or hangs is written to build-fuzz/artifacts/<name>/ (an absolute
# prefix: the interpreter targets change folder while they run). Inputs
# worth keeping are copied into the saved corpus by hand, with a name that
# says what they try.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name#fuzz_}")
  done
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZENTRIL_FUZZ=ON -DZENTRIL_SANITIZE=ON -DZENTRIL_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export NAVORE_ROOT=$root/data ZENTRIL_CONSOLE=plain
status=0
for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  echo "== $name: $seconds s"
  "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$build/artifacts/$name/" "$build/corpus/$name" "$root/tests/fuzz/corpus/$name" \
    2>"$build/artifacts/$name.log" || { status=1; tail -40 "$build/artifacts/$name.log"; }
  grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units" "$build/artifacts/$name.log" | tail -1 || true
done
# A target that crashed or ran out of time left by _Exit, without removing
# its scratch folder; the folders of processes that are gone go now.
for folder in "${TMPDIR:-/tmp}"/zentril-fuzz-*; do
  [ -d "$folder" ] && [ -O "$folder" ] || continue
  pid=${folder%-*}
  pid=${pid##*-}
  [[ $pid =~ ^[0-9]+$ ]] && ! kill -0 "$pid" 2> /dev/null && rm -rf -- "$folder"
done
exit "$status"
