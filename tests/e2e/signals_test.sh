#!/usr/bin/env bash
# Signals from outside while zentril runs in a terminal: a hang-up (the
# window closed), an interrupt sent with kill, a resize, and the end of a
# run that was recording the screen. The terminal is given back, a file
# being replaced keeps its old content, and what was recorded stays.
#   signals_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
. "$(dirname "$0")/tmux_lib.sh"
run() {  # ARGS...: zentril in the terminal back end; its record of the terminal in $work
  keys "cd $work && XDG_RUNTIME_DIR=$work NAVORE_INI=$NAVORE_ROOT/Navore.ini ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG=$work/speech $zentril $*; echo STATUS=\$?" Enter
}
pid_of_run() { pgrep -P "$(pane '#{pane_pid}')" -x zentril || fail "zentril is not running"; }
check_restored() {
  local flags
  flags=$(pane '#{alternate_on} #{cursor_flag}')
  [ "$flags" = "0 1" ] || fail "terminal flags after the signal: $flags (want 0 1)"
  keys "stty -a | grep -Eq -- '(^| )-(icanon|echo|isig)( |;|\$)' && echo MODE=RAW || echo MODE=COOKED" Enter
  wait_for '^MODE=' 5
  screen | grep -q '^MODE=COOKED' || fail "terminal left in raw mode"
}
wait_gone() {  # PID
  for _ in $(seq 100); do
    kill -0 "$1" 2> /dev/null || return 0
    sleep 0.05
  done
  fail "the run did not end"
}
# A script replacing dados.txt line by line, without end, until a signal comes.
writing_script() {
  printf 'velho\n' > "$work/dados.txt"
  cat > "$work/grava.pro" <<'PRO'
SEJA R ABREARQ(#1, 'dados.txt', 'E')
ESCREVE 'gravando'
I := 0
ENQUANTO 1
  I := I + 1
  ESCREVE #1 'linha nova ', I
  ESPERA 1 MS
FIM ENQUANTO
PRO
}
check_old_file() {
  [ "$(cat "$work/dados.txt")" = velho ] || fail "the old file was lost: $(head -c 200 "$work/dados.txt")"
  local left
  left=$(cd "$work" && ls -A | grep -v -x -e dados.txt -e grava.pro -e speech -e tmux)
  [ -z "$left" ] || fail "left behind: $left"
}
# The record a run keeps of the terminal's settings is dropped when it
# gives the terminal back.
record() { find "$work" -path "$work/zentril-*/terminal-*" 2> /dev/null; }
check_no_record() {
  [ -z "$(record)" ] || fail "the terminal's record stayed: $(record)"
  rm -rf "$work"/zentril-*
}

unset TMUX
T new-session -d -s e2e -x 100 -y 30 "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 5

case "$scenario" in
  hangup|interrupt)
    # SIGHUP and SIGINT sent with kill, as a session manager or a
    # supervising program would: the status tells which, the terminal is
    # back as it was, and dados.txt keeps its old content.
    signal=HUP status=129
    [ "$scenario" = interrupt ] && signal=INT status=130
    writing_script
    run grava.pro
    wait_for '^gravando'
    sleep 0.3
    [ -n "$(record)" ] || fail "no record of the terminal while the run goes on"
    kill -"$signal" "$(pid_of_run)"
    wait_for "^STATUS=$status"
    check_restored
    check_no_record
    check_old_file
    ;;
  closed_terminal)
    # The window itself goes: the terminal hangs up under the running script.
    writing_script
    run grava.pro
    wait_for '^gravando'
    sleep 0.3
    [ -n "$(record)" ] || fail "no record of the terminal while the run goes on"
    pid=$(pid_of_run)
    T kill-pane -t e2e
    wait_gone "$pid"
    check_no_record
    check_old_file
    ;;
  resize)
    # Resized again and again while the script writes: once it waits at LE
    # the screen holds the last 24 lines written and the prompt, at the top
    # left, and nothing outside the 80 x 25 cells.
    cat > "$work/linhas.pro" <<'PRO'
PARA I DE 1 A 60
  ESCREVE 'linha ', I
  ESPERA 20 MS
FIM PARA
LE 'fim: ' R
PRO
    run linhas.pro
    wait_for '^linha +1$'
    for size in "90 27" "120 40" "81 25" "100 30" "85 26"; do
      T resize-window -t e2e -x "${size% *}" -y "${size#* }"
      sleep 0.15
    done
    wait_for '^fim:'
    sleep 0.3
    shown=$(screen)
    want=$(for i in $(seq 37 60); do printf 'linha  %d\n' "$i"; done; echo 'fim:')
    got=$(head -n 25 <<< "$shown" | sed 's/ *$//')
    [ "$got" = "$want" ] || fail "after the resizes the screen shows:
$got"
    [ -z "$(tail -n +26 <<< "$shown" | tr -d ' \n')" ] || fail "text below the 25 rows"
    [ -z "$(cut -c 81- <<< "$shown" | tr -d ' \n')" ] || fail "text right of the 80 columns"
    keys Enter
    wait_for '^STATUS=0'
    ;;
  recording_term|recording_kill)
    # F5 at the command line records the screen; what was recorded before
    # the run is ended from outside is in the file, whole lines, even when
    # the run could do nothing on the way out (kill -9).
    run
    wait_for 'Nome do arquivo \.PRO a executar:'
    keys Enter
    wait_for '^Modo interativo'
    keys F5
    wait_for '^Gravando tela em '
    keys -l "ESCREVE 'primeira gravada'"
    keys Enter
    wait_for '^primeira gravada'
    keys -l "ESCREVE 'segunda gravada'"
    keys Enter
    wait_for '^segunda gravada'
    if [ "$scenario" = recording_term ]; then
      kill -TERM "$(pid_of_run)"
      wait_for '^STATUS=143'
      check_restored
    else
      kill -KILL "$(pid_of_run)"
      wait_for '^STATUS=137'
    fi
    files=("$work"/ZtTela-*.txt)
    [ -f "${files[0]}" ] || fail "no recording: $(ls "$work")"
    grep -qx 'primeira gravada' "${files[0]}" || fail "the recording lost the first line: $(cat "${files[0]}")"
    grep -qx 'segunda gravada' "${files[0]}" || fail "the recording lost the second line: $(cat "${files[0]}")"
    ;;
  *) fail "unknown scenario" ;;
esac
echo "PASS [$scenario]"
