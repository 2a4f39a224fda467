#!/usr/bin/env bash
# A run stopped from its shell (SIGTSTP, what a job-control stop sends) and
# continued with fg gets back the terminal as it had it: the alternate
# screen, the caret where a line is being typed, and its own title, even
# when the shell retitled the window meanwhile.
#   suspend_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
. "$(dirname "$0")/tmux_lib.sh"

unset TMUX
T new-session -d -s e2e -x 100 -y 30 "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 5

case "$scenario" in
  stop_and_fg)
    printf "LE 'Digite: ' X\nESCREVE 'leu ', X\n" > "$work/le.pro"
    keys "cd $work && NAVORE_INI=$NAVORE_ROOT/Navore.ini ZENTRIL_AUDIO=null ZENTRIL_SCREEN_DUMP=$work/dump $zentril le.pro" Enter
    wait_for 'Digite:'
    sleep 0.3
    [ "$(pane '#{alternate_on} #{cursor_flag}')" = "1 1" ] || fail "before the stop: $(pane '#{alternate_on} #{cursor_flag}')"
    [ "$(pane '#{pane_title}')" = "ZENTRIL le.pro" ] || fail "title before the stop: $(pane '#{pane_title}')"
    pid=$(pgrep -P "$(pane '#{pane_pid}')" -x zentril) || fail "zentril is not running"
    kill -TSTP "$pid"
    wait_for 'Stopped'
    [ "$(pane '#{alternate_on} #{cursor_flag}')" = "0 1" ] || fail "the shell got the terminal in a wrong state"
    keys "printf '\\033]2;shell\\007'" Enter
    sleep 0.3
    [ "$(pane '#{pane_title}')" = "shell" ] || fail "the shell could not retitle the window"
    keys fg Enter
    wait_for 'Digite:'
    for _ in $(seq 40); do
      [ "$(pane '#{alternate_on} #{cursor_flag}')" = "1 1" ] && [ "$(pane '#{pane_title}')" = "ZENTRIL le.pro" ] && break
      sleep 0.05
    done
    [ "$(pane '#{alternate_on} #{cursor_flag}')" = "1 1" ] || fail "after fg: $(pane '#{alternate_on} #{cursor_flag}') (want 1 1)"
    [ "$(pane '#{pane_title}')" = "ZENTRIL le.pro" ] || fail "title after fg: $(pane '#{pane_title}')"
    # The line typed after fg reaches the script, which ends as usual.
    keys -l abc
    keys Enter
    for _ in $(seq 100); do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.05
    done
    kill -0 "$pid" 2> /dev/null && fail "the run did not end"
    grep -q '^leu  *abc' "$work/dump" || fail "the script did not get the line: $(cat "$work/dump")"
    ;;
  *) fail "unknown scenario" ;;
esac
echo "PASS [$scenario]"
