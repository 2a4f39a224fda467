#!/usr/bin/env bash
# Runs the same programs in zentril, Python 3, Lua 5.4 and Tcl and prints
# each time (best of RUNS, CPU seconds: user + system) and its ratio to
# Python's. Builds zentril in build-bench/ (Release) first.
#   RUNS  runs per program (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENTRIL_TESTS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target zentril > /dev/null

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3  # the system Python, not a wrapper
for tool in "$python" lua5.4 tclsh; do
  command -v "$tool" > /dev/null || { echo "bench: $tool is missing (tools/setup.sh installs it)"; exit 1; }
done

# CPU time of one run, in seconds, with output checked against the others.
cpu_time() {
  local out=$1; shift
  /usr/bin/time -o "$out.time" -f '%U %S' "$@" > "$out" 2> /dev/null
  awk '{printf "%.3f", $1 + $2}' "$out.time"
}

best() {
  local out=$1; shift
  local b=""
  for _ in $(seq "$runs"); do
    local t
    t=$(cpu_time "$out" "$@")
    if [ -z "$b" ] || awk "BEGIN{exit !($t < $b)}"; then b=$t; fi
  done
  echo "$b"
}

cd "$root/bench/lang"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-12s %10s %10s %10s %10s   %s\n' program zentril python lua tcl "ratio to python (zentril lua tcl)"
for prog in count fib string collections; do
  z=$(best "$tmp/z" env ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null "$build/zentril" "$prog.pro")
  p=$(best "$tmp/p" "$python" "$prog.py")
  l=$(best "$tmp/l" lua5.4 "$prog.lua")
  t=$(best "$tmp/t" tclsh "$prog.tcl")
  # The programs must agree (zentril separates ESCREVE items with blanks too).
  for o in l t; do
    if ! diff -q <(tr -s ' \t' ' ' < "$tmp/p") <(tr -s ' \t' ' ' < "$tmp/$o") > /dev/null; then
      echo "bench: $prog.$o printed something else than $prog.py" >&2
    fi
  done
  if ! diff -q <(tr -s ' \t' ' ' < "$tmp/p") <(tr -s ' \t' ' ' < "$tmp/z") > /dev/null; then
    echo "bench: $prog.pro printed something else than $prog.py" >&2
  fi
  ratio() { awk "BEGIN{ if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"-\" }"; }
  printf '%-12s %10s %10s %10s %10s   %s %s %s\n' "$prog" "$z" "$p" "$l" "$t" \
    "$(ratio "$z" "$p")" "$(ratio "$l" "$p")" "$(ratio "$t" "$p")"
done
