#!/usr/bin/env bash
# Every command key of the paragraph editor on the terminal back end, as a
# table: the keys sent, a pattern of the screen afterwards and a pattern of
# what was said after the keys. Also the start-up prompt's list: Esc there
# comes back to the prompt, and Esc on the prompt ends zentril.
#   editor_keys_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
. "$(dirname "$0")/tmux_lib.sh"
ini=$work/Navore.ini
# The built-in voice logs each request once; the script folder is ours.
sed -e 's/^SAPI=.*/SAPI=N/' -e "s|^DIRDEFAULT=.*|DIRDEFAULT=$work/scripts|" "$NAVORE_ROOT/Navore.ini" > "$ini"
mkdir -p "$work/scripts"
printf "ESCREVE 'oi'\n" > "$work/scripts/oi.pro"
run() {
  keys "cd $work && NAVORE_INI=$ini ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG=$work/speech $zentril $*; echo STATUS=\$?" Enter
}
# What was said after the last mark.
mark() { said_from=$(wc -l < "$work/speech"); }
said_after() {  # PATTERN
  for ((i = 0; i < 200; i++)); do
    tail -n +$((said_from + 1)) "$work/speech" | grep -Eq -- "$1" && return 0
    sleep 0.05
  done
  fail "not said: $1 (said: $(tail -n +$((said_from + 1)) "$work/speech" | tr '\n' '|'))"
}
# step KEYS SCREEN SAID: KEYS are tmux key names, text after "text:", or
# bytes in hex after "hex:" (keys tmux has no name for, as a terminal that
# reports modifiers sends them).
step() {
  mark
  if [[ $1 == text:* ]]; then
    keys -l "${1#text:}"
  elif [[ $1 == hex:* ]]; then
    read -ra k <<< "${1#hex:}" && keys -H "${k[@]}"
  else
    read -ra k <<< "$1" && keys "${k[@]}"
  fi
  [ -n "$3" ] && said_after "$3"
  [ -n "$2" ] && wait_for "$2"
  return 0
}

unset TMUX
T new-session -d -s e2e -x 100 -y 30 "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 5

case "$scenario" in
  table)
    run
    wait_for 'Nome do arquivo \.PRO a executar:'
    keys Enter
    wait_for '^Modo interativo'
    step F9 '' $'^speak\tEditando, F9 ajuda'
    long="alfa bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike november oscar papa"
    step "text:$long" 'oscar papa' ''
    step Enter '' $'^speak\tNova linha'
    step "text:beta" '^ beta' ''
    step Enter '' $'^speak\tNova linha'
    step "text:gama" '^ gama' ''
    # Table of the command keys: keys | screen | said after them.
    while IFS='|' read -r k scr said; do
      [ -z "$k" ] && continue
      step "$k" "$scr" "$said"
    done <<'TABLE'
C-PPage|^ alfa bravo|^beep$
Down|^ · .*oscar papa|^click$
Up||^speak	alfa bravo charlie
NPage||^beep$
PPage||^beep$
C-NPage|^ gama|^beep$
Enter||^speak	Nova linha$
F7||^click$
Up||^speak	gama$
F7|Confirma remo|^speak	Confirma remoção da linha\? $
n||^speak	Linha mantida$
C-F7|^ beta gama|^speak	Parágrafos juntados$
C-PPage||^speak	alfa bravo
F5|Qual o texto a buscar|^speak	Qual o texto a buscar: $
text:gama|gama|
Enter||^speak	beta gama$
C-F5||^beep$
hex:1b 5b 31 33 3b 35 75||^speak	Nova linha$
M-u||^speak	(Colado|Área de transferência vazia)$
C-Down||^speak	Fim de leitura$
F2|Arquivo a gravar|^speak	Arquivo a gravar: $
Enter||^speak	Rascunho gravado\.$
F2||^speak	Rascunho gravado\.$
C-F2|Arquivo a gravar|^speak	Arquivo a gravar: $
text:texto.txt|texto.txt|
Enter||^speak	Rascunho gravado\.$
C-b||^speak	Bloco$
i||^speak	Início$
C-b||^speak	Bloco$
f||^speak	Fim$
C-b||^speak	Bloco$
x||^speak	l-Ler$
C-b||^speak	Bloco$
d||^speak	Desmarcar$
F9|Orientações sobre o REDIGIL|^speak	Orientações sobre o REDIGIL$
Escape||^beep$
F6||^speak	Operação inválida$
C-PPage||^beep$
Down||^click$
Down||^speak	beta gama$
M-p||^speak	Confirma remoção da linha\? $
n||^speak	Linha mantida$
Escape|Confirma fim da edi|^speak	Confirma fim da edição\? $
n||^char	n$
TABLE
    [ -f "$work/rascunho.\$\$\$" ] || fail "F2 with an empty answer wrote no draft"
    grep -q 'beta gama' "$work/texto.txt" || fail "Ctrl+F2 did not write the new name"
    # A block read by ear: Ctrl+B L, Down opens the one-row list on the
    # question's row, Enter reads the file heard.
    step C-b '' $'^speak\tBloco$'
    step l 'Arquivo a ler' $'^speak\tArquivo a ler: $'
    step Down '' $'^speak\tpasta scripts$'
    step F5 '' $'^recorded\t_BUSCAR$'
    step text:ras '' ''
    step Enter '' $'^speak\trascunho'
    step Enter '' $'^speak\tBloco lido\\.$'
    step Escape 'Confirma fim da edi' $'^speak\tConfirma fim da edi'
    step s 'AJUDA TECLAS' ''
    keys Escape
    wait_for 'Deseja realmente encerrar o Zentril\?'
    keys -l s
    wait_for '^STATUS=0'
    ;;
  prompt_escape)
    # Esc in the start-up list closes it only: the prompt keeps what was
    # typed; Enter then runs it. Esc on the prompt itself ends zentril.
    run
    wait_for 'Nome do arquivo \.PRO a executar:'
    step "text:oi.pro" 'executar: oi\.pro' ''
    step Down '' $'^speak\toi\\.pro$'
    step Escape '' $'^speak\tLista fechada$'
    said_after $'^speak\toi\\.pro$'
    screen | grep -q 'executar: oi\.pro' || fail "the typed name is gone"
    keys Enter
    wait_for '^STATUS=0'
    wait_said $'^speak\toi$'  # the script ran
    run
    wait_for 'Nome do arquivo \.PRO a executar:'
    keys Down  # (each run starts a new speech log)
    wait_said $'^speak\toi\\.pro$'
    keys Escape
    wait_said $'^speak\tLista fechada$'
    keys Escape
    wait_for '^STATUS=0'
    ;;
  *) fail "unknown scenario" ;;
esac
echo "PASS [$scenario]"
