#!/usr/bin/env bash
# End-to-end scenarios of zentril itself in a terminal: it runs from a
# shell inside a private tmux server; keys go in with send-keys and the
# screen is read with capture-pane.
#   zentril_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
tmux_bin=${TMUX_PROGRAM:-tmux}
sock="zentril-e2e-z-$$-$scenario"
work=$(mktemp -d)

T() { "$tmux_bin" -L "$sock" -f /dev/null "$@"; }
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
run() {  # ARGS...: starts zentril in the terminal back end
  keys "cd $work && NAVORE_INI=$NAVORE_ROOT/Navore.ini ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG=$work/speech ZENTRIL_SCREEN_DUMP=$work/dump $zentril $*; echo STATUS=\$?" Enter
}
check_restored() {
  local flags
  flags=$(pane '#{alternate_on} #{cursor_flag}')
  [ "$flags" = "0 1" ] || fail "terminal flags after exit: $flags (want 0 1)"
}

unset TMUX
T new-session -d -s e2e -x 100 -y 30 "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 5

case "$scenario" in
  interactive)
    # No script: the name is asked; an empty answer opens interactive mode.
    run
    wait_for 'Nome do arquivo \.PRO a executar:'
    keys Enter
    wait_for '^Modo interativo'
    [ "$(pane '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"
    keys -l "X := 6 * 7"
    keys Enter
    keys -l "ESCREVE 'X vale ', X"
    keys Enter
    wait_for '^X vale  42'
    keys -l "ENQUANTO 1"
    keys Enter
    wait_for 'não é válido no modo interativo'
    keys Escape
    wait_for 'Deseja realmente encerrar o Zentril\?'
    keys -l s
    wait_for '^STATUS=0'
    check_restored
    grep -q $'^speak\tX vale  42$' "$work/speech" || fail "the result was not spoken"
    ;;
  interrupt)
    # Ctrl+F12 stops a script that never ends, between two lines.
    printf 'I := 0\nENQUANTO 1\n  I := I + 1\nFIM ENQUANTO\n' > "$work/laco.pro"
    run laco.pro
    sleep 0.5
    keys C-F12
    # The run ends at once; what it said last is in the screen dump.
    wait_for '^STATUS=0'
    check_restored
    grep -Eq '^Execução interrompida na linha [234]$' "$work/dump" || fail "no interruption message: $(cat "$work/dump")"
    ;;
  failure_review)
    # A run-time failure: the line number is said and the line is shown for review.
    printf "ESCREVE 'antes'\nX := NADA + 1\n" > "$work/erro.pro"
    run erro.pro
    wait_for 'Erro de execução na linha 2'
    wait_for '^X := NADA \+ 1'
    keys Enter
    keys Enter
    wait_for '^STATUS=1'
    check_restored
    ;;
  *) fail "unknown scenario" ;;
esac
echo "ok [$scenario]"
