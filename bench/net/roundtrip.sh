#!/usr/bin/env bash
# Line round trips over loopback: zentril's ESCREVE #n / LE #n against a
# Python asyncio peer doing the same, both talking to one asyncio echo
# server. Prints wall seconds (best of RUNS) and lines per second.
#   roundtrip.sh [ZENTRIL]   (default: build/zentril)   N lines (20000), RUNS (3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zentril=$(realpath "${1:-$here/../../build/zentril}")
n=${N:-20000}
runs=${RUNS:-3}
work=$(mktemp -d)
python3 "$here/echo_server.py" "$work/port" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

cat > "$work/rt.pro" <<PRO
CONECTA #1 '127.0.0.1' $port
PARA I DE 1 ATE $n
  ESCREVE #1 'linha ' I
  LE #1 L
FIM PARA
FECHA #1
ESCREVE L
PRO

wall() {  # seconds of one run of the command
  local s e
  s=$(date +%s.%N); "$@" > /dev/null; e=$(date +%s.%N)
  echo "$e - $s" | bc -l
}
best() {
  local b=""
  for _ in $(seq "$runs"); do
    local t; t=$(wall "$@")
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  printf '%.3f' "$b"
}
echo "ESCREVE 'pronto'" > "$work/empty.pro"
# zentril's start-up (speech data, console) is timed alone and left out.
z0=$(best env ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null "$zentril" "$work/empty.pro")
z1=$(best env ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null "$zentril" "$work/rt.pro")
z=$(printf '%.3f' "$(echo "$z1 - $z0" | bc -l)")
p=$(best python3 "$here/client.py" "$port" "$n")
printf '%d round trips; zentril start-up %ss left out\n' "$n" "$z0"
printf '%-28s %8s %12s\n' "peer" "seconds" "lines/s"
printf '%-28s %8s %12.0f\n' "zentril ESCREVE/LE" "$z" "$(echo "$n / $z" | bc -l)"
printf '%-28s %8s %12.0f\n' "Python asyncio" "$p" "$(echo "$n / $p" | bc -l)"
printf 'zentril / Python: %.2f\n' "$(echo "$z / $p" | bc -l)"
