#!/usr/bin/env bash
# Runs every example of the AJUDA manual as a script of its own, in the plain
# console, and fails when one ends with an error or neither writes nor says
# anything. Usage: run_manual_examples.sh ZENTRIL DATA_ROOT
#
# An example is the lines after a line "Exemplo:" of an entry, up to the next
# header, the next "Exemplo:" or an empty line; the one tab that indents the
# manual's lines is removed. Each example runs in a fresh folder holding a
# copy of fixture/ (dados.txt, read by ABRE, LE, CONTEUDO...; foto.jpg, for IMAGEM; modulo.pro, for
# IMPORTA) and aviso.wav (for TOCA, a short silence made here), with the
# lines of fixture.in as its typed keys (the answer to LE).
#
# An entry with a line "(ainda não disponível nesta versão)" before its
# example is for a command not built yet: its example must stop with the interpreter's "ainda
# não está disponível" report, so that the mark goes once the command comes.
#
# Last, the greeting of the interactive mode is read and every "AJUDA NAME"
# it names must find its entry.
set -u
export LC_ALL=C.UTF-8  # line widths in characters, not bytes
zentril=$(realpath "$1")
root=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
manual="$root/manual/zt.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$manual" ] || { echo "FAIL: no manual at $manual"; exit 1; }

passed=0 failed=0
fail() { echo "FAIL $1"; failed=$((failed + 1)); }

# AJUDA shows an entry in a framed viewer 80 columns wide: a longer line
# would wrap. Tabs count up to the next multiple of 4, as AJUDA expands them.
lineNo=0
while IFS= read -r line; do
  lineNo=$((lineNo + 1))
  line=$(printf '%s' "${line#== }" | expand -t4)  # a header shows without its "== "
  [ ${#line} -le 78 ] || fail "line $lineNo of the manual is ${#line} characters wide: $line"
done < "$manual"

# A silent WAV file of 0.1 s (8 kHz, 8 bits, mono) for TOCA.
printf 'RIFF\x44\x03\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00data\x20\x03\x00\x00' > "$work/aviso.wav"
head -c 800 /dev/zero | tr '\0' '\200' >> "$work/aviso.wav"

# Splits the manual into $work/ex/N.pro, with N.name (the entry), N.exempt and
# N.device (an entry whose command, without its device, reports the lack and
# goes on: its example may show that report).
mkdir -p "$work/ex"
awk -v out="$work/ex" '
  function finish() { if (n && open && lines == 0) { print "empty example in " name > "/dev/stderr"; bad = 1 } open = 0 }
  /^== / {
    finish()
    name = $2
    exempt = 0
    device = 0
    next
  }
  {
    line = $0; sub(/\r$/, "", line)
    if (line ~ /^[ \t]*\(ainda não disponível nesta versão\)[ \t]*$/) exempt = 1
    if (line ~ /^[ \t]*\(precisa do dispositivo\)[ \t]*$/) device = 1
    if (line ~ /^[ \t]*Exemplo:[ \t]*$/) {
      finish()
      n++; open = 1; lines = 0
      print name > (out "/" n ".name")
      if (exempt) print "" > (out "/" n ".exempt")
      if (device) print "" > (out "/" n ".device")
      printf "" > (out "/" n ".pro")
      next
    }
    if (!open) next
    if (line ~ /^[ \t]*$/) { finish(); next }
    sub(/^\t/, "", line)
    print line > (out "/" n ".pro")
    lines++
  }
  END { finish(); if (!n) { print "no examples found" > "/dev/stderr"; bad = 1 } exit bad }
' "$manual" || { echo "FAIL: the manual's examples could not be read"; exit 1; }

# BAIXA's example fetches from the web: a stand-in on 127.0.0.1 answers as
# the proxy of every run.
coproc WEB { exec python3 "$here/web_stand_in.py"; }
read -r -t 30 -u "${WEB[0]}" web_port || { echo "FAIL: the web stand-in did not start"; exit 1; }

run() {  # folder, script name: runs in folder/cwd; leaves keys, out, speech, err and status in folder
  local dir=$1 script=$2
  (cd "$dir/cwd" && ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG="$dir/speech" \
    NAVORE_ROOT="$root" NAVORE_INI="$here/Navore.ini" http_proxy="http://127.0.0.1:$web_port" no_proxy= NO_PROXY= \
    timeout 30 "$zentril" ${script:+"$script"} < "$dir/keys" > "$dir/out" 2> "$dir/err"
   echo $? > "$dir/status")
  [ -f "$dir/speech" ] || : > "$dir/speech"
}

for pro in $(ls "$work/ex"/*.pro | sort -t/ -k1 -V); do
  n=$(basename "$pro" .pro)
  name=$(cat "$work/ex/$n.name")
  dir="$work/run$n"
  mkdir -p "$dir/cwd"
  cp -r "$here/fixture/." "$work/aviso.wav" "$dir/cwd/"
  cp "$here/fixture.in" "$dir/keys"
  cp "$pro" "$dir/cwd/exemplo.pro"
  run "$dir" exemplo.pro
  status=$(cat "$dir/status")
  why=""
  if grep -q -E "Sanitizer|runtime error" "$dir/err"; then
    why="sanitizer report"
  elif [ -f "$work/ex/$n.exempt" ]; then
    grep -q "ainda não está disponível" "$dir/out" ||
      why="marked as not available, but it did not say so"
  elif [ "$status" != 0 ]; then
    why="ended with status $status"
  elif ! [ -f "$work/ex/$n.device" ] && grep -q -E "^Erro (no script|de execução)" "$dir/out"; then
    why="reported an error"
  elif ! grep -q '[^[:space:]]' "$dir/out" && ! [ -s "$dir/speech" ]; then
    why="neither wrote nor said anything"
  fi
  if [ -n "$why" ]; then
    fail "$name: $why"
    awk '{print "    | " $0}' "$pro"
    head -20 "$dir/out" | awk '{print "    > " $0}'
    head -5 "$dir/err" | awk '{print "    ! " $0}'
  else
    passed=$((passed + 1))
  fi
done

# The greeting names entries ("AJUDA TECLAS ..."): each must be found.
dir="$work/greeting"
mkdir -p "$dir/cwd"
printf '\n' > "$dir/keys"
run "$dir" ""
topics=$(grep -o -E 'AJUDA [A-Z]+' "$dir/out" | awk '{print $2}' | sort -u)
[ -n "$topics" ] || fail "greeting: names no AJUDA entry"
for topic in $topics; do
  printf 'AJUDA %s\n' "$topic" > "$dir/cwd/ajuda.pro"
  : > "$dir/keys"
  run "$dir" ajuda.pro
  if [ "$(cat "$dir/status")" != 0 ] || grep -q "Ajuda não encontrada" "$dir/out" ||
     ! grep -q "^$topic " "$dir/out"; then
    fail "greeting: AJUDA $topic does not show an entry"
  else
    passed=$((passed + 1))
  fi
done

echo "manual examples: $passed passed, $failed failed"
[ "$failed" = 0 ]
