#!/usr/bin/env bash
# End-to-end scenarios of zentril itself in a terminal: it runs from a
# shell inside a private tmux server; keys go in with send-keys and the
# screen is read with capture-pane.
#   zentril_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
. "$(dirname "$0")/tmux_lib.sh"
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
    # The run ends at once, with the status of an interrupted run; what it
    # said last is in the screen dump.
    wait_for '^STATUS=3'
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
  screen_review)
    # COR and FUNDO colour the cells; Alt+Ctrl+F9 in the line editor reviews
    # the screen (rows and words are spoken; the shipped settings speak
    # through Belora, which gets each row as one phrase), Esc goes back to
    # editing.
    cat > "$work/revisao.pro" <<'PRO'
COR 14
FUNDO 1
ESCREVE 'Nome: Maria Silva'
COR 7
FUNDO 0
ESCREVE 'segunda linha aqui'
LE 'Digite: ' R
ESCREVE 'fim ', R
PRO
    run revisao.pro
    wait_for '^Digite:'
    first=$(T capture-pane -p -e -t e2e | head -n 1)
    [[ "$first" == *"38;2;255;255;0"* ]] || fail "no yellow (colour 14) text: $first"
    [[ "$first" == *"48;2;0;0;255"* ]] || fail "no blue (colour 1) background: $first"
    second=$(T capture-pane -p -e -t e2e | sed -n 2p)
    [[ "$second" != *"48;2;0;0;255"* ]] || fail "the blue background went on: $second"
    keys -l ab
    wait_for '^Digite: ab'
    # One key at a time: a key typed while a row is read ends the reading.
    keys C-M-F9
    wait_said '^beep$'
    keys Up
    wait_said $'^speak\tsegunda linha aqui$'
    keys Up
    wait_said $'^speak\tNome: Maria Silva$'
    keys C-Right
    wait_said '^click$'
    keys F1
    wait_said $'^speak\tMaria$'
    keys Escape
    wait_said '^beep$' 3  # left review (an Esc followed at once by "c" would be Alt+C)
    keys -l c
    keys Enter
    wait_for '^STATUS=0'
    check_restored
    grep -q '^fim  abc$' "$work/dump" || fail "editing did not go on after review: $(cat "$work/dump")"
    said=$(grep -E $'^speak\t' "$work/speech" | cut -f2 | tr '\n' '|')
    want='segunda linha aqui|Nome: Maria Silva|Maria|'
    [[ "$said" == *"$want"* ]] || fail "review said: $said"
    ;;
  window)
    # TITULO names the terminal's window; TELA MINIMIZADA and NORMAL iconify
    # and restore it through xterm's window operations (seen in the raw
    # output, which tmux keeps to itself).
    printf "TITULO 'Relatório de vendas'\nTELA MINIMIZADA\nTELA NORMAL\nLE 'Pronto: ' R\n" > "$work/janela.pro"
    T pipe-pane -t e2e -o "cat >> $work/raw"
    run janela.pro
    wait_for '^Pronto:'
    [ "$(pane '#{pane_title}')" = 'Relatório de vendas' ] || fail "title: $(pane '#{pane_title}')"
    keys Enter
    wait_for '^STATUS=0'
    check_restored
    grep -qaF $'\e[2t' "$work/raw" || fail "the window was not iconified"
    grep -qaF $'\e[1t\e[5t' "$work/raw" || fail "the window was not restored and raised"
    ;;
  *) fail "unknown scenario" ;;
esac
echo "ok [$scenario]"
