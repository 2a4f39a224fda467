#!/usr/bin/env bash
# One end-to-end scenario of the terminal console: the probe runs from a
# shell inside a private tmux server; keys go in with send-keys and the
# screen is read with capture-pane.
#   terminal_test.sh SCENARIO PROBE
set -u
scenario=$1
probe=$2
. "$(dirname "$0")/tmux_lib.sh"

start_probe() {
  keys "XDG_RUNTIME_DIR=$work PROBE_PID_FILE=$work/pid NAVORE_INI=$NAVORE_ROOT/Navore.ini $probe; echo STATUS=\$?" Enter
  wait_for '^ready'
  [ "$(pane '#{alternate_on}')" = 1 ] || fail "the probe is not on the alternate screen"
}

# After the probe: normal screen, cursor shown, no mouse reports, the
# terminal back in cooked mode with echo.
check_restored() {
  local flags
  flags=$(pane '#{alternate_on} #{cursor_flag} #{mouse_any_flag}')
  [ "$flags" = "0 1 0" ] || fail "terminal flags after exit: $flags (want 0 1 0)"
  keys "stty -a | grep -Eq -- '(^| )-(icanon|echo|isig)( |;|\$)' && echo MODE=RAW || echo MODE=COOKED" Enter
  wait_for '^MODE=' 5
  screen | grep -q '^MODE=COOKED' || fail "terminal left in raw mode"
}

unset TMUX
T new-session -d -s e2e -x 100 -y 30 "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 5

case "$scenario" in
  colours)
    start_probe
    first=$(T capture-pane -p -e -t e2e | head -n 1)
    [[ "$first" == *"38;2;255;255;0"* ]] || fail "no yellow (palette 14) text: $first"
    [[ "$first" == *"48;2;0;0;255"* ]] || fail "no blue (palette 1) background: $first"
    screen | head -n 1 | grep -q '^zentril probe' || fail "text not at the top left"
    [ "$(pane '#{pane_title}')" = "crt probe" ] || fail "title: $(pane '#{pane_title}')"
    keys Enter
    keys Escape
    wait_for '^STATUS=0'
    ;;
  edit_line)
    start_probe
    keys -l "hello world"
    wait_for '^> hello world'
    keys Home DC End BSpace Left Left
    keys -l X
    wait_for '^> ello woXrl'
    keys End BSpace Enter
    wait_for 'edited:\[ello woXr\] code 13'
    keys Escape
    wait_for '^STATUS=0'
    ;;
  key_codes)
    start_probe
    keys Enter
    wait_for 'edited:\[\] code 13'
    keys F5
    wait_for '^key: 0 63$'
    keys C-Up
    wait_for '^key: 0 113$'
    keys M-x
    wait_for '^key: 0 45$'
    keys C-c
    wait_for '^key: 3$'
    keys Escape
    wait_for '^STATUS=0'
    ;;
  restore_on_exit)
    start_probe
    keys Enter Escape
    wait_for '^STATUS=0'
    check_restored
    ;;
  restore_on_segv)
    start_probe
    kill -SEGV "$(cat "$work/pid")"
    wait_for '^STATUS=139'
    check_restored
    ;;
  restore_on_term)
    start_probe
    kill -TERM "$(cat "$work/pid")"
    wait_for '^STATUS=143'
    check_restored
    ;;
  restore_after_kill)
    # A run killed outright cannot give the terminal back; the next start
    # on the same terminal does, and leaves it as it was before the first.
    # The first runs under sh, which (unlike an interactive bash) does not
    # reset the terminal after a child killed by a signal.
    keys "sh -c 'XDG_RUNTIME_DIR=$work PROBE_PID_FILE=$work/pid NAVORE_INI=$NAVORE_ROOT/Navore.ini $probe; echo STATUS=\$?'" Enter
    wait_for '^ready'
    kill -KILL "$(cat "$work/pid")"
    wait_for 'STATUS=137'
    keys "stty -a > $work/stty.txt" Enter
    for _ in $(seq 1 100); do [ -s "$work/stty.txt" ] && break; sleep 0.05; done
    grep -Eq -- '(^| )-(icanon|echo|isig)( |;|$)' "$work/stty.txt" ||
      fail "the kill left the terminal as it was: nothing to recover"
    keys "clear" Enter
    start_probe
    keys Enter Escape
    wait_for '^STATUS=0'
    check_restored
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "PASS [$scenario]"
