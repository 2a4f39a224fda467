#!/usr/bin/env bash
# Runs bench_audio_server against a private PulseAudio (a null sink at
# 48000 per second as the default, ALSA's "default" reaching it through the
# pulse plugin) and stops the server afterwards.
#   server.sh BUILD_DIR     (configured with -DZENTRIL_BENCH=ON)
#   RUNS  runs per figure (default 20)
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
cmake --build "$build" -j2 --target bench_audio_server > /dev/null
tmp=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run PULSE_RUNTIME_PATH=$tmp/run
export PULSE_STATE_PATH=$tmp/state PULSE_SERVER=unix:$tmp/native ZENTRIL_AUDIO=auto
mkdir -p "$tmp/run" "$tmp/state" "$tmp/config" && chmod 700 "$tmp/run"
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$tmp/.asoundrc"
cat > "$tmp/server.pa" << PA
load-module module-null-sink sink_name=zsink rate=48000 channels=1 format=s16le
set-default-sink zsink
load-module module-native-protocol-unix socket=$tmp/native auth-anonymous=1
PA
pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  -F "$tmp/server.pa" --log-target=stderr 2> "$tmp/server.log" &
server=$!
for _ in $(seq 100); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done
"$build/bench/bench_audio_server"
