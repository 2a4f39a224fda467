#!/usr/bin/env bash
# Runs the same programs in zentril, Python 3, Lua 5.4 and Tcl and prints,
# for each, the CPU time (best of RUNS, user + system seconds), the peak
# memory (largest resident set, MB) and the ratios to Python and to Lua; the
# outputs of the four must agree. Then the growth tables (time and peak
# memory of CONCATENA, ANEXA and S := S + A + B loops for n = 10^4 up to
# MAXN), the start-up time of an empty script, and, with CALLGRIND=1, the
# instructions each program's work takes (a run minus an empty run).
# Builds zentril in build-bench/ (Release) first.
#   RUNS      runs per program (default 3)
#   ONLY      programs to run, blank-separated (default: all)
#   MAXN      largest n of the growth tables (default 10000000)
#   LIMIT     seconds before a growth run is given up (default 60)
#   CALLGRIND 1 to count instructions too (slow: about a minute a program)
#   ZENTRIL   a zentril binary to measure instead of building one
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
maxn=${MAXN:-10000000}
limit=${LIMIT:-60}
programs=${ONLY:-"count fib string collections words palavra lines template sort jsonfile recursion"}
zentril=${ZENTRIL:-}
if [ -z "$zentril" ]; then
  build="$root/build-bench"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENTRIL_TESTS=OFF > /dev/null
  cmake --build "$build" -j"$(nproc)" --target zentril > /dev/null
  zentril="$build/zentril"
fi

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3  # the system Python, not a wrapper
for tool in "$python" lua5.4 tclsh; do
  command -v "$tool" > /dev/null || { echo "bench: $tool is missing (tools/setup.sh installs it)"; exit 1; }
done

lang="$root/bench/lang"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"  # the programs read and write their files here
"$python" -I "$lang/mkjson.py"
export ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null

# One run: prints "cpu_seconds peak_kb"; the output goes to $out.
measure() {
  local out=$1; shift
  /usr/bin/time -o "$out.time" -f '%U %S %M' "$@" > "$out" 2> /dev/null || true
  awk '{printf "%.3f %d\n", $1 + $2, $3}' "$out.time"
}

# Best CPU time of RUNS runs and the largest peak memory seen.
best() {
  local out=$1; shift
  local b="" m=0
  for _ in $(seq "$runs"); do
    local t k
    read -r t k < <(measure "$out" "$@")
    if [ -z "$b" ] || awk "BEGIN{exit !($t < $b)}"; then b=$t; fi
    [ "$k" -gt "$m" ] && m=$k
  done
  echo "$b $m"
}

ratio() { awk "BEGIN{ if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"-\" }"; }
mb() { awk "BEGIN{printf \"%.0f\", $1 / 1024}"; }
same() { diff -q <(tr -s ' \t' ' ' < "$1") <(tr -s ' \t' ' ' < "$2") > /dev/null; }

echo "CPU seconds (best of $runs) and peak memory (MB)"
printf '%-12s %8s %8s %8s %8s %7s %7s  %6s %6s %7s\n' program zentril python lua tcl z/py z/lua \
  "z MB" "py MB" "z/py MB"
for prog in $programs; do
  read -r z zk < <(best "$tmp/z" "$zentril" "$lang/$prog.pro")
  read -r p pk < <(best "$tmp/p" "$python" -I "$lang/$prog.py")
  read -r l _ < <(best "$tmp/l" lua5.4 "$lang/$prog.lua")
  read -r t _ < <(best "$tmp/t" tclsh "$lang/$prog.tcl")
  # The programs must agree (zentril separates ESCREVE items with blanks too).
  for o in l t z; do
    same "$tmp/p" "$tmp/$o" || echo "bench: $prog ($o) printed something else than $prog.py" >&2
  done
  printf '%-12s %8s %8s %8s %8s %7s %7s  %6s %6s %7s\n' "$prog" "$z" "$p" "$l" "$t" \
    "$(ratio "$z" "$p")" "$(ratio "$z" "$l")" "$(mb "$zk")" "$(mb "$pk")" "$(ratio "$zk" "$pk")"
done

# ---- growth: each loop should cost the same per step at every n ----
growth_program() {  # $1 kind, $2 n
  case $1 in
    CONCATENA) printf "S := ''\nPARA I DE 1 A %s\n  CONCATENA S 'ab'\nFIM PARA\nESCREVE |S|\n" "$2" ;;
    ANEXA) printf "L := []\nPARA I DE 1 A %s\n  ANEXA L [I]\nFIM PARA\nESCREVE |L|\n" "$2" ;;
    PLUS) printf "S := ''\nA := 'a'\nB := 'b'\nPARA I DE 1 A %s\n  S := S + A + B\nFIM PARA\nESCREVE |S|\n" "$2" ;;
  esac
}
echo
echo "Growth: CPU seconds / peak MB per n ('-' = not done in ${limit} s)"
printf '%-10s' loop
for ((n = 10000; n <= maxn; n *= 10)); do printf ' %16s' "n=$n"; done
echo
for kind in CONCATENA ANEXA PLUS; do
  printf '%-10s' "$kind"
  for ((n = 10000; n <= maxn; n *= 10)); do
    growth_program "$kind" "$n" > "$tmp/g.pro"
    if /usr/bin/time -o "$tmp/g.time" -f '%U %S %M' timeout "$limit" "$zentril" "$tmp/g.pro" > "$tmp/g.out" 2> /dev/null; then
      printf ' %16s' "$(awk '{printf "%.2f s/%.0f MB", $1 + $2, $3 / 1024}' "$tmp/g.time")"
    else
      printf ' %16s' "-"
    fi
  done
  echo
done

# ---- start-up: an empty script, 20 runs: CPU ms (user + system) and wall ms ----
: > "$tmp/vazio.pro"
: > "$tmp/vazio.py"
: > "$tmp/vazio.lua"
startup() {
  /usr/bin/time -o "$tmp/s.time" -f '%U %S %e' bash -c 'for i in $(seq 20); do "$@" > /dev/null 2>&1; done' - "$@"
  awk '{printf "%.1f cpu / %.0f wall", ($1 + $2) * 1000 / 20, $3 * 1000 / 20}' "$tmp/s.time"
}
echo
echo "Start-up of an empty script (ms): zentril $(startup "$zentril" "$tmp/vazio.pro")," \
  "python $(startup "$python" -I "$tmp/vazio.py"), lua $(startup lua5.4 "$tmp/vazio.lua")"

# ---- instructions for the work alone (a run minus an empty run) ----
if [ "${CALLGRIND:-0}" = 1 ]; then
  command -v valgrind > /dev/null || { echo "bench: valgrind is missing"; exit 1; }
  instr() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null |
      awk '/Collected/ {print $NF}'
  }
  zbase=$(instr "$zentril" "$tmp/vazio.pro")
  pbase=$(instr "$python" "$tmp/vazio.py")
  lbase=$(instr lua5.4 "$tmp/vazio.lua")
  echo
  echo "Instructions for the work (millions)"
  printf '%-12s %10s %10s %10s %7s %7s\n' program zentril python lua z/py z/lua
  for prog in $programs; do
    z=$(($(instr "$zentril" "$lang/$prog.pro") - zbase))
    p=$(($(instr "$python" -I "$lang/$prog.py") - pbase))
    l=$(($(instr lua5.4 "$lang/$prog.lua") - lbase))
    printf '%-12s %10d %10d %10d %7s %7s\n' "$prog" $((z / 1000000)) $((p / 1000000)) $((l / 1000000)) \
      "$(ratio "$z" "$p")" "$(ratio "$z" "$l")"
  done
fi
