#!/usr/bin/env bash
# Runs bench_voices twice: with no speech service (the system voice is
# espeak-ng in the process) and with a private speech-dispatcher whose
# sound goes to ALSA's null device. Builds it in build-bench/ first.
#   RUNS  runs per figure (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENTRIL_TESTS=OFF -DZENTRIL_BENCH=ON > /dev/null
cmake --build "$build" -j2 --target bench_voices > /dev/null
bench="$build/bench/bench_voices"

tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "== no speech service"
SPEECHD_ADDRESS="unix_socket:$tmp/nobody.sock" "$bench"

mkdir -p "$tmp/conf/modules" "$tmp/log"
: > "$tmp/conf/modules/espeak-ng.conf"
cat > "$tmp/conf/speechd.conf" << CONF
LogLevel 1
LogDir "$tmp/log"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "pt"
CONF
speech-dispatcher -s -t 120 -C "$tmp/conf" -S "$tmp/sock" -P "$tmp/pid" -L "$tmp/log" &
pid=$!
for _ in $(seq 300); do [ -S "$tmp/sock" ] && break; sleep 0.1; done
echo "== speech-dispatcher (espeak-ng module, null sound device)"
SPEECHD_ADDRESS="unix_socket:$tmp/sock" "$bench"
