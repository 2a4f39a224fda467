#!/usr/bin/env bash
# Screen review and the command line's keys in a real terminal: Ctrl+R
# reaches the program and opens review, the keys the command line has no
# use for keep the typed line, and copy, paste, Home and End are heard.
# What is said is read from the speech log.
#   review_keys_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
. "$(dirname "$0")/tmux_lib.sh"
count_said() { grep -Ec -- "$1" "$work/speech"; }
press_said() {  # KEY PATTERN: after KEY, one more line matches PATTERN
  local n
  n=$(count_said "$2")
  keys "$1"
  wait_said "$2" $((n + 1))
}
run() {  # ARGS...: zentril in the terminal back end, without a desktop (a private clipboard)
  keys "cd $work && env -u DISPLAY NAVORE_INI=${ini:-$NAVORE_ROOT/Navore.ini} ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG=$work/speech ZENTRIL_SCREEN_DUMP=$work/dump $zentril $*; echo STATUS=\$?" Enter
}
interactive() {  # starts interactive mode and waits for the greeting
  run
  wait_for 'Nome do arquivo \.PRO a executar:'
  keys Enter
  wait_for '^Ctrl\+R revisa a tela; AJUDA TECLAS'
  wait_said $'^speak\tCtrl\\+R revisa a tela; AJUDA TECLAS e AJUDA LINGUAGEM explicam o uso\.$'
}
leave() {
  keys Escape
  wait_for 'Deseja realmente encerrar o Zentril\?'
  keys -l s
  wait_for '^STATUS=0'
}

unset TMUX
T new-session -d -s e2e -x 100 -y 30 "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 5

case "$scenario" in
  review_key)
    # Built-in voice: rows word by word, accented words whole.
    ini=$work/Navore.ini
    sed 's/^SAPI=.*/SAPI=N/' "$NAVORE_ROOT/Navore.ini" > "$ini"
    interactive
    keys -l "ESCREVE 'ação variável'"
    keys Enter
    wait_for '^ação variável'
    keys -l ab
    wait_for '^ab'
    beeps=$(count_said '^beep$')
    keys C-r
    wait_said '^beep$' $((beeps + 1))
    keys Up
    wait_said $'^speak\tvariável$'
    grep -q $'^speak\tação$' "$work/speech" || fail "the accented word was cut: $(tr '\n' '|' < "$work/speech")"
    press_said Home $'^char\ta$'
    press_said End $'^char\tl$'
    press_said Down $'^speak\tab$'
    press_said Down $'^speak\tlinha vazia$'
    # F5 searches from the cursor down; the row of the hit is read.
    keys PPage
    wait_said $'^speak\tZentril$'
    keys F5
    wait_said $'^speak\tQual texto$'
    keys -l ESC
    keys Enter
    wait_said $'^speak\tESCREVE$'
    keys Escape
    wait_said '^beep$' $((beeps + 3))
    keys -l c
    wait_for '^abc'
    keys C-u  # Ctrl+U gives the line back as offered (empty), so Esc asks at once
    leave
    ;;
  review_phrase)
    # The shipped settings speak through Belora: a row is one phrase.
    interactive
    keys -l "ESCREVE 'ação variável aqui'"
    keys Enter
    wait_for '^ação variável aqui'
    keys C-r
    wait_said '^beep$'
    keys Up
    wait_said $'^speak\tação variável aqui$'
    keys Escape
    wait_said '^beep$' 3
    leave
    ;;
  command_keys)
    # Keys the command line does not use: a beep each, the line, its row
    # and the cursor stay, and the next letter is inserted, not a new line.
    interactive
    keys -l "ESCREVE 'um"
    wait_for "^ESCREVE 'um"
    row=$(pane '#{cursor_y}')
    beeps=$(count_said '^beep$')
    for k in Tab Up Down PPage NPage IC F2; do
      keys "$k"
      beeps=$((beeps + 1))
      wait_said '^beep$' "$beeps"
    done
    [ "$(pane '#{cursor_y}')" = "$row" ] || fail "the line moved from row $row to $(pane '#{cursor_y}')"
    keys -l "'"
    keys Enter
    wait_for '^um$'
    [ "$(screen | grep -c "^ESCREVE 'um")" = 1 ] || fail "the line was copied to another row"
    # Home and End say the character they reach.
    keys -l "ESCREVE 'dois'"
    wait_for "^ESCREVE 'dois'"
    press_said Home $'^char\tE$'
    press_said End $'^char\t\'$'
    keys Enter
    wait_for '^dois$'
    leave
    ;;
  copy_paste)
    interactive
    keys -l "ESCREVE 'tres'"
    keys C-c
    wait_said $'^speak\tCopiado ESCREVE \'tres\'$'
    keys Enter
    wait_for '^tres$'
    keys C-v
    wait_said $'^speak\tColado ESCREVE \'tres\'$'
    keys Enter
    for ((i = 0; i < 100; i++)); do
      [ "$(screen | grep -c '^tres$')" -ge 2 ] && break
      sleep 0.05
    done
    [ "$(screen | grep -c '^tres$')" -ge 2 ] || fail "the pasted line did not run"
    leave
    ;;
  password_prompt)
    # LE SENHA says its prompt; what is typed is neither shown nor said.
    printf "LE 'Senha: ' SENHA S\nESCREVE 'fim'\n" > "$work/senha.pro"
    run senha.pro
    wait_for '^Senha:'
    wait_said $'^speak\tSenha: ?$'
    keys -l segredo
    keys Enter
    wait_for '^STATUS=0'
    grep -q '^fim' "$work/dump" || fail "the script did not go on: $(cat "$work/dump")"
    ! screen | grep -q segredo || fail "the password is on the screen"
    ! grep -Eq $'\tsegredo|\ts$' "$work/speech" || fail "the password was said: $(tr '\n' '|' < "$work/speech")"
    ;;
  *) fail "unknown scenario" ;;
esac
echo "ok [$scenario]"
