#!/usr/bin/env bash
# BAIXA of a 100 MB document over loopback against curl's time for the
# same one (wall clock, best of RUNS), from the tests' HTTP peer. Goal:
# BAIXA within 1.5 times curl's time.
#   download.sh [ZENTRIL]   (default: build/zentril)
#   RUNS  runs of each (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zentril=$(realpath "${1:-$root/build/zentril}")
runs=${RUNS:-3}
size=$((100 * 1024 * 1024))
work=$(mktemp -d)
cleanup() { [ -n "${SRV_PID:-}" ] && kill "$SRV_PID" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
unset http_proxy https_proxy all_proxy HTTPS_PROXY ALL_PROXY

mkdir "$work/certs"
coproc SRV { exec python3 "$root/tests/unit/services/download_server.py" "$work/certs"; }
read -r -t 60 -u "${SRV[0]}" _ port _ _
url="http://127.0.0.1:$port/len/$size"
printf "BAIXA MUDO '%s' 'z.bin'\n" "$url" > "$work/b.pro"

seconds() {  # COMMAND...: wall-clock seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
best() {
  local b="" t
  for _ in $(seq "$runs"); do
    t=$(seconds "$@")
    if [ -z "$b" ] || awk "BEGIN { exit !($t < $b) }"; then b=$t; fi
  done
  echo "$b"
}

cd "$work"
z=$(best env ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null "$zentril" b.pro)
[ "$(stat -c %s z.bin)" = "$size" ] || { echo "bench: BAIXA saved $(stat -c %s z.bin) bytes" >&2; exit 1; }
c=$(best curl -s -o c.bin "$url")
cmp -s z.bin c.bin || { echo "bench: BAIXA and curl saved different bytes" >&2; exit 1; }
printf '%-8s %8s s\n%-8s %8s s\nratio    %8s (goal: at most 1.5)\n' BAIXA "$z" curl "$c" \
  "$(awk -v z="$z" -v c="$c" 'BEGIN { printf "%.2f", z / c }')"
