#!/usr/bin/env bash
# The paragraph editor in zentril's interactive mode on the terminal back
# end: F9 writes a script, Ctrl+F9 runs it, F9 finds the text as it was.
#   editor_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
. "$(dirname "$0")/tmux_lib.sh"

unset TMUX
T new-session -d -s e2e -x 100 -y 30 "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 5
keys "cd $work && NAVORE_INI=$NAVORE_ROOT/Navore.ini ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG=$work/speech $zentril; echo STATUS=\$?" Enter

leave_editor() {
  keys Escape
  wait_for 'Confirma fim da edi'
  keys -l s
  wait_said $'^speak\tConfirma fim da edi' "$1"
}

case "$scenario" in
  round_trip)
    wait_for 'Nome do arquivo \.PRO a executar:'
    keys Enter
    wait_for '^Modo interativo'
    keys F9
    wait_said $'^speak\tEditando, F9 ajuda'
    keys -l "ESCREVE 'um parágrafo longo que passa da largura da caixa do editor e continua na linha de baixo'"
    keys Enter
    keys -l "X := 2 + 3"
    keys Enter
    keys -l "ESCREVE 'X vale ', X"
    wait_for "ESCREVE 'X vale ', X"
    # The long line shows wrapped: its second row starts with the mark.
    screen | grep -q "^ · na linha de baixo'" || fail "no continuation row"
    leave_editor 1
    # The box is gone and the screen behind it is back.
    wait_for 'AJUDA TECLAS'
    screen | grep -q 'X vale' && fail "the box was not cleared"
    keys C-F9
    wait_for '^X vale  5'
    wait_for '^Ok'
    grep -q $'^speak\tOk$' "$work/speech" || fail "Ok was not spoken"
    # Again: the text is as it was left; a failing line is reported.
    keys F9
    wait_said $'^speak\tEditando, F9 ajuda' 2
    wait_for "X := 2 \\+ 3"
    keys C-PgDn
    keys Enter
    keys -l "DESVIA @NADA"
    wait_for "DESVIA @NADA"
    leave_editor 2
    keys C-F9
    wait_for '^Erro na linha 4'
    wait_for '^DESVIA @NADA'
    keys Escape
    wait_for 'Você editou um script de 4 linhas\.'
    keys -l s
    wait_for '^STATUS=0'
    ;;
  *) fail "unknown scenario" ;;
esac
