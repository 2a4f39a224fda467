#!/usr/bin/env bash
# zentril's sound through a real sound server. The test starts its own
# PulseAudio (a null sink as the default, a socket in a temporary folder),
# points ALSA's "default" at it through the pulse plugin, records the
# sink's monitor with parecord, and stops all of it at the end, failed or
# not. zentril plays a 200 Hz tone at half scale (SINTSOM '_tom').
#   restart      the server is killed and started again under a running
#                script: the tone is heard again afterwards
#   late_server  zentril starts before the server: heard once it is up
#   fade         three keys stop the tone: it fades, never jumps (the
#                largest step between samples stays near the wave's own)
#   socket_wait  a key typed while the script waits on a silent socket
#                stops the tone at once; Esc then gives the wait up
#   audio_server_test.sh SCENARIO ZENTRIL AUDIO_PROBE
# Exit 77 (skipped) only when the sound server's packages are missing.
set -u
scenario=$1
zentril=$2
probe=$3

for tool in pulseaudio parecord pactl; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (pulseaudio, pulseaudio-utils)"; exit 77; }
done
if ! compgen -G "/usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so" > /dev/null; then
  echo "SKIP: ALSA's pulse plugin is not installed (libasound2-plugins)"
  exit 77
fi

tmp=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&- 2> /dev/null
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  sleep 0.2
  for p in "${pids[@]}"; do kill -KILL "$p" 2> /dev/null; done
  wait 2> /dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL $scenario: $*"
  for log in "$tmp"/server*.log "$tmp/zentril.err" "$tmp/zentril.out"; do [ -s "$log" ] && { echo "--- $log"; tail -20 "$log"; }; done
  exit 1
}

# A home of its own: ALSA reads ~/.asoundrc, the client library its
# configuration and cookie.
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run PULSE_RUNTIME_PATH=$tmp/run
export PULSE_STATE_PATH=$tmp/state PULSE_SERVER=unix:$tmp/native
mkdir -p "$tmp/run" "$tmp/state" "$tmp/config" "$tmp/letras"
chmod 700 "$tmp/run"
cat > "$tmp/.asoundrc" << 'EOF'
pcm.!default { type pulse }
ctl.!default { type pulse }
EOF
cat > "$tmp/server.pa" << EOF
load-module module-null-sink sink_name=zsink rate=11025 channels=1 format=s16le
set-default-sink zsink
load-module module-native-protocol-unix socket=$tmp/native auth-anonymous=1
EOF
server_count=0
server_pid=
# As root PulseAudio only warns without --system; --disallow-exit keeps a
# client from ending it, --exit-idle-time=-1 keeps it up with no client.
start_server() {
  server_count=$((server_count + 1))
  pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -F "$tmp/server.pa" --log-target=stderr 2> "$tmp/server$server_count.log" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 100); do
    pactl info > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "the sound server did not start"
}
kill_server() {
  kill -KILL "$server_pid"
  wait "$server_pid" 2> /dev/null
}

recorder_pid=
start_recording() {
  parecord --raw --format=s16le --rate=11025 --channels=1 --device=zsink.monitor --latency-msec=20 "$1" &
  recorder_pid=$!
  pids+=("$recorder_pid")
  sleep 0.3
}
stop_recording() {
  kill -INT "$recorder_pid" 2> /dev/null
  wait "$recorder_pid" 2> /dev/null
}

"$probe" tone "$tmp/letras/_tom.wav" "$(case $scenario in fade|socket_wait) echo 5 ;; *) echo 0.3 ;; esac)" || fail "no tone made"
cat > "$tmp/Navore.ini" << EOF
[TRADUTOR]
DIRLETRAS=$tmp/letras
DIRDIFONES=c:\\orvane\\generated\\difones
SAPI=N
[ZENTRIL]
DIRZENTRIL=$tmp
EOF
# The tone over and over, with pauses, for far longer than the test.
cat > "$tmp/tones.pro" << 'EOF'
PARA I DE 1 A 200
  SINTSOM '_tom'
  ESPERA 100 MS
FIM PARA
EOF
# Three tones, each stopped by a key that is then read.
cat > "$tmp/fade.pro" << 'EOF'
PARA I DE 1 A 3
  SINTSOM '_tom'
  LE MUDO K &
FIM PARA
EOF

zentril_pid=
start_zentril() {
  (cd "$tmp" && exec env ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=auto NAVORE_INI="$tmp/Navore.ini" "$zentril" "$1") \
    < "${2:-/dev/null}" > "$tmp/zentril.out" 2> "$tmp/zentril.err" &
  zentril_pid=$!
  pids+=("$zentril_pid")
}
# "loud N peak P step S" of a recording
stat_of() { "$probe" stats "$1" | awk -v k="$2" '{ for (i = 1; i < NF; i += 2) if ($i == k) print $(i + 1) }'; }
heard() {
  local loud
  loud=$(stat_of "$1" loud)
  [ "${loud:-0}" -gt 2000 ] || fail "$2 (only ${loud:-0} loud samples)"
}

case "$scenario" in
  restart)
    start_server
    start_zentril tones.pro
    start_recording "$tmp/before.raw"
    sleep 2
    stop_recording
    heard "$tmp/before.raw" "no sound before the restart: the test's own set-up does not work"
    kill_server
    sleep 1.5
    start_server
    start_recording "$tmp/after.raw"
    sleep 3
    stop_recording
    kill -0 "$zentril_pid" 2> /dev/null || fail "zentril ended when the server went away"
    heard "$tmp/after.raw" "silent after the sound server restarted"
    ;;
  late_server)
    start_zentril tones.pro
    sleep 2
    kill -0 "$zentril_pid" 2> /dev/null || fail "zentril ended without a sound server"
    start_server
    start_recording "$tmp/late.raw"
    sleep 3.5
    stop_recording
    heard "$tmp/late.raw" "silent although the sound server came up"
    ;;
  fade)
    start_server
    start_recording "$tmp/fade.raw"
    mkfifo "$tmp/keys"
    start_zentril fade.pro "$tmp/keys"
    exec 3> "$tmp/keys"
    for pause in 1.5 1.1 1.3; do
      sleep "$pause"
      printf x >&3
    done
    sleep 1
    exec 3>&-
    wait "$zentril_pid" || fail "zentril ended with status $?"
    stop_recording
    heard "$tmp/fade.raw" "the tone was not heard"
    # The tone's own steps reach about 2100 (half scale at 200 Hz, 8-bit);
    # a cut mid-wave jumps by up to 16384.
    step=$(stat_of "$tmp/fade.raw" stopstep)
    [ "$step" -le 4000 ] || fail "the sound jumps by $step at a stop (the wave's own steps stay under 2200)"
    ;;
  socket_wait)
    python3 "$(dirname "$0")/../net/peer.py" silent "$tmp/peer.port" > "$tmp/peer.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$tmp/peer.port" ] && break; sleep 0.05; done
    [ -s "$tmp/peer.port" ] || fail "the silent peer did not start"
    printf '%s\n' "SINTSOM '_tom'" "CONECTA #1 '127.0.0.1' $(cat "$tmp/peer.port")" "LE #1 A" "CHECA S" \
      "ESCREVE 'desistiu ' S" > "$tmp/wait.pro"
    start_server
    mkfifo "$tmp/keys"
    start_recording "$tmp/playing.raw"
    start_zentril wait.pro "$tmp/keys"
    exec 3> "$tmp/keys"
    sleep 2
    stop_recording
    heard "$tmp/playing.raw" "the tone was not heard while the script waited on the socket"
    printf x >&3
    sleep 0.5
    start_recording "$tmp/stopped.raw"
    sleep 1.5
    stop_recording
    loud=$(stat_of "$tmp/stopped.raw" loud)
    [ "${loud:-0}" -lt 200 ] || fail "the tone went on after a key ($loud loud samples)"
    printf '\033' >&3
    # The read would give up by itself only after 30 s.
    for _ in $(seq 100); do kill -0 "$zentril_pid" 2> /dev/null || break; sleep 0.1; done
    kill -0 "$zentril_pid" 2> /dev/null && fail "Esc typed after another key did not give the socket wait up"
    exec 3>&-
    wait "$zentril_pid" || fail "zentril ended with status $?"
    grep -q 'desistiu 1' "$tmp/zentril.out" || { cat "$tmp/zentril.out"; fail "Esc did not give the wait up"; }
    ;;
  *)
    echo "unknown scenario $scenario"
    exit 2
    ;;
esac
echo "PASS $scenario"
