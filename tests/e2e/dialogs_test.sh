#!/usr/bin/env bash
# The talking dialogs in a terminal, as a user meets them: zentril runs from
# a shell inside a private tmux server; keys go in with send-keys, the
# screen is read with capture-pane, the speech from the speech log.
#   dialogs_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
. "$(dirname "$0")/tmux_lib.sh"
ini=$work/Navore.ini
# The built-in voice speaks word by word; the script folder is ours.
sed -e 's/^SAPI=.*/SAPI=N/' -e "s|^DIRDEFAULT=.*|DIRDEFAULT=$work/scripts|" "$NAVORE_ROOT/Navore.ini" > "$ini"
mkdir -p "$work/scripts/jogos"
# What the screen held when zentril ended (it leaves the alternate screen).
dumped() { grep -Eq -- "$1" "$work/dump" || fail "not on the screen at the end: $1 ($(cat "$work/dump"))"; }
run() {  # ARGS...: starts zentril in the terminal back end
  keys "cd $work && NAVORE_INI=$ini ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG=$work/speech ZENTRIL_SCREEN_DUMP=$work/dump $zentril $*; echo STATUS=\$?" Enter
}

unset TMUX
T new-session -d -s e2e -x 100 -y 30 "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 5

case "$scenario" in
  chooser)
    # No script: Down at the name prompt opens the list of the script
    # folder, folders first; Enter walks into one, Enter on a script runs it.
    printf "ESCREVE 'Olá do jogo'\n" > "$work/scripts/jogos/ola.pro"
    printf "ESCREVE 'outro'\n" > "$work/scripts/árvore.pro"
    run
    wait_for 'Nome do arquivo \.PRO a executar:'
    keys Down
    wait_said $'^speak\tpasta jogos$'
    wait_for 'jogos/'
    wait_for 'árvore\.pro'
    keys Enter
    wait_said $'^speak\tola\.pro$'
    keys Enter
    wait_for '^STATUS=0'
    dumped '^Olá do jogo'
    dumped "executar: $work/scripts/jogos/ola\.pro"
    grep -q 'árvore' "$work/dump" && fail "the list was not taken off the screen"
    ;;
  form)
    # A form of two fields, one with choices (F9); the screen is reviewed
    # from inside it; the values land in the script's variables.
    cat > "$work/scripts/form.pro" <<'PRO'
SEJA NOME = 'Ana'
FORM CRIA
FORM CAMPO 'Nome' NOME
FORM CAMPO 'Cor' TAMANHO 10 TOM LISTA ['azul', 'verde', 'roxo']
FORM EDITA
ESCREVE 'Resultado:', NOME, TOM
PRO
    run scripts/form.pro
    wait_for 'Nome Ana'
    wait_said $'^speak\tNome$'
    keys -l Bia
    keys Enter
    wait_said $'^speak\tCor$'
    # Review from the form: the row above (the first field) is read.
    keys C-r
    sleep 0.3
    keys Up
    wait_said $'^speak\tBia$'
    keys Escape
    sleep 0.3
    keys F9
    wait_for 'roxo'
    wait_said $'^speak\tazul$'
    keys Down
    wait_said $'^speak\tverde$'
    keys Enter
    wait_for 'Cor verde'
    screen | grep -q 'roxo' && fail "the choice list was not taken off the screen"
    keys Escape
    wait_for '^STATUS=0'
    dumped '^Resultado: Bia verde'
    ;;
  history)
    # Up on the command line opens the earlier lines, newest first.
    run
    wait_for 'Nome do arquivo \.PRO a executar:'
    keys Enter
    wait_for '^Modo interativo'
    keys -l "ESCREVE 'um'"
    keys Enter
    wait_for '^um'
    keys -l "ESCREVE 'dois'"
    keys Enter
    wait_for '^dois'
    keys Up
    wait_said $'^speak\tESCREVE .dois.$'
    keys Down
    wait_said $'^speak\tESCREVE .um.$'
    keys Enter
    wait_for 'Editore e aperte enter'
    keys Enter
    wait_for "^um"
    [ "$(screen | grep -c '^um$')" -ge 2 ] || fail "the recalled line did not run"
    keys Escape
    wait_for 'Deseja realmente encerrar o Zentril\?'
    keys -l s
    wait_for '^STATUS=0'
    ;;
  *) fail "unknown scenario" ;;
esac
echo "PASS [$scenario]"
