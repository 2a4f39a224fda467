#!/usr/bin/env bash
# End-to-end scenarios for low-vision users in a terminal: zentril runs in
# a private tmux server with a settings file of the scenario's own; keys go
# in with send-keys and the screen (with its colours) is read with
# capture-pane.
#   lowvision_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
. "$(dirname "$0")/tmux_lib.sh"
# The shipped settings with KEY=VALUE pairs of our own in place.
settings() {
  local sed_args=() kv
  for kv in "$@"; do sed_args+=(-e "s/^${kv%%=*}=.*/$kv/"); done
  sed "${sed_args[@]}" "$NAVORE_ROOT/Navore.ini" > "$work/Navore.ini"
}
run() {  # ARGS...: zentril in the terminal back end, with $work/Navore.ini
  keys "cd $work && NAVORE_INI=$work/Navore.ini ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG=$work/speech $zentril $*; echo STATUS=\$?" Enter
}
row() { T capture-pane -p -e -t e2e | sed -n "${1}p"; }  # row N with its colours

unset TMUX
size=(100 30)
[ "$scenario" = small_terminal ] && size=(70 20)
T new-session -d -s e2e -x "${size[0]}" -y "${size[1]}" "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 5

case "$scenario" in
  small_terminal)
    # Too small at start: shown at the bottom and said; growing takes it
    # down (said too); shrinking while a prompt waits tells the new size.
    settings
    run
    wait_for 'Terminal pequeno: 70 colunas por 20 linhas; o zentril precisa de 80'
    wait_said $'^speak\tTerminal pequeno: 70 colunas por 20 linhas; o zentril precisa de 80 por 25\.$'
    wait_for 'Nome do arquivo \.PRO a executar:'
    T resize-window -t e2e -x 100 -y 30
    wait_said $'^speak\tTerminal com 100 colunas por 30 linhas; a tela cabe inteira\.$'
    screen | grep -q 'Terminal pequeno' && fail "the notice stayed"
    T resize-window -t e2e -x 90 -y 22
    wait_for 'Terminal pequeno: 90 colunas por 22 linhas'
    wait_said $'^speak\tTerminal pequeno: 90 colunas por 22 linhas'
    keys Escape
    wait_for '^STATUS=0'
    ;;
  light_colours)
    # Black letters on white: the banner's blue goes back to white, never
    # to black, and every row is drawn legibly.
    settings CORFUNDO=15 CORLETRA=0
    run
    wait_for 'Nome do arquivo \.PRO a executar:'
    [[ "$(row 1)" == *"48;2;0;0;255"* ]] || fail "no blue banner: $(row 1)"
    # tmux repeats no colour a cell shares with the one before: the last
    # ones given before the prompt are those it is drawn in.
    before=$(T capture-pane -p -e -t e2e | sed '/Nome do arquivo/q' | grep -o $'\e\[[0-9;]*m')
    back=$(grep -o '48;2;[0-9;]*' <<< "$before" | tail -n 1)
    fore=$(grep -o '38;2;[0-9]*;[0-9]*;[0-9]*' <<< "$before" | tail -n 1)
    [ "$back" = "48;2;255;255;255" ] || fail "the prompt is not on white: $back"
    [ "$fore" = "38;2;0;0;0" ] || fail "the prompt is not in black: $fore"
    # On the blue banner black letters are lightened to read.
    [[ "$(row 1)" == *"38;2;0;0;0;48;2;0;0;255"* ]] && fail "black on blue: $(row 1)"
    keys Escape
    wait_for '^STATUS=0'
    ;;
  magnifier)
    # AMPLIACAO on: the line being edited shows on the first row in the
    # band's colours (tmux has no double-size lines: a plain band).
    settings AMPLIACAO=2
    run
    wait_for 'Nome do arquivo \.PRO a executar:'
    keys -l "lupa"
    wait_for '^lupa'
    band=$(row 1)
    [[ "$band" == *"48;2;68;34;34"* ]] || fail "the band is not on its background (6): $band"
    [[ "$band" == *"38;2;255;255;0"* ]] || fail "the band's letters are not in colour 14: $band"
    [[ "$band" == *"38;2;0;255;255"*a* ]] || fail "the character before the caret is not in colour 3: $band"
    keys Escape
    wait_for '^STATUS=0'
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
