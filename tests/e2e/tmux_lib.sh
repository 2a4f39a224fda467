# Shared by the end-to-end scripts: a private tmux server for one scenario,
# keys sent with send-keys, the screen read with capture-pane. The script
# that sources this sets `scenario` first. The server's socket lives in the
# scenario's own folder (tmux leaves its sockets behind), and the folder is
# removed on the way out.
tmux_bin=${TMUX_PROGRAM:-tmux}
work=$(mktemp -d)

T() { "$tmux_bin" -S "$work/tmux" -f /dev/null "$@"; }
cleanup() {
  T kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL [$scenario]: $*"
  echo "--- screen:"
  T capture-pane -p -t e2e 2>/dev/null
  exit 1
}
screen() { T capture-pane -p -t e2e; }
wait_for() {  # PATTERN (grep -E) [SECONDS]
  local limit=$(( ${2:-10} * 20 ))
  for ((i = 0; i < limit; i++)); do
    screen | grep -Eq -- "$1" && return 0
    sleep 0.05
  done
  fail "timed out waiting for: $1"
}
pane() { T display -p -t e2e "$1"; }
keys() { T send-keys -t e2e "$@"; }
# The scenario's speech log is $work/speech (ZENTRIL_SPEECH_LOG).
wait_said() {  # PATTERN [COUNT]: the speech log has COUNT (1) lines matching
  for ((i = 0; i < 200; i++)); do
    [ "$(grep -Ec -- "$1" "$work/speech" 2>/dev/null)" -ge "${2:-1}" ] && return 0
    sleep 0.05
  done
  fail "not said: $1 (said: $(tr '\n' '|' < "$work/speech" 2>/dev/null))"
}
