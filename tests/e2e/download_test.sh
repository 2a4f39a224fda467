#!/usr/bin/env bash
# BAIXA as a script uses it, in the plain console, against the tests' own
# HTTP and HTTPS peers on 127.0.0.1 (tests/unit/services/download_server.py):
# the spoken messages, the status word, the type variable, MUDO and "&",
# the failures' messages with the old file kept, Esc and Ctrl+F12.
#   download_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cleanup() {
  [ -n "${SRV_PID:-}" ] && kill "$SRV_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL [$scenario]: $*"
  echo "--- out:"; cat "$work/out" 2>/dev/null
  echo "--- speech:"; cat "$work/speech" 2>/dev/null
  exit 1
}
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY

mkdir -p "$work/certs"
coproc SRV { exec python3 "$here/../unit/services/download_server.py" "$work/certs"; }
read -r -t 60 -u "${SRV[0]}" word plain tls untrusted || fail "the fixture server did not start"
[ "$word" = PORTS ] || fail "the fixture server said: $word"
base="http://127.0.0.1:$plain"

# No recorded messages: every fixed message is synthesized and logged.
cat > "$work/Navore.ini" <<EOF
[ZENTRIL]
DIRZENTRIL=/nonexistent
DIRDEFAULT=
[TRADUTOR]
DIRLETRAS=/nonexistent
[NAVORE]
CERTIFICADOS=$work/certs/ca.pem
EOF

# run SCRIPT-TEXT [KEYS-COMMANDS]: status in $status, output in out, speech log in speech.
run() {
  printf '%s\n' "$1" > "$work/t.pro"
  rm -f "$work/speech"
  (cd "$work" && { eval "${2:-true}"; } | ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG="$work/speech" \
     NAVORE_INI="$work/Navore.ini" timeout 50 "$zentril" t.pro > "$work/out" 2>&1)
  status=$?
  touch "$work/speech"
}
has() { grep -qF -- "$2" "$work/$1" || fail "no \"$2\" in $1"; }
lacks() { ! grep -qF -- "$2" "$work/$1" || fail "\"$2\" in $1"; }

case "$scenario" in
  spoken)
    # Messages written and spoken, status word 0, the type in the variable.
    run "BAIXA '$base/len/70000' 'a.bin' T
CHECA S
ESCREVE 'fim ' S ' ' T"
    [ "$status" = 0 ] || fail "status $status"
    for f in out speech; do
      has $f "Baixando 70000 bytes, conteúdo = text/plain"
      has $f "Conteúdo baixado e guardado em a.bin"
    done
    has out "fim 0 text/plain"
    [ "$(stat -c %s "$work/a.bin")" = 70000 ] || fail "a.bin has the wrong size"
    # MUDO, and a body without a length: nothing said either side.
    run "BAIXA MUDO '$base/chunked/10' 'b.bin'
ESCREVE 'ok'"
    [ "$status" = 0 ] || fail "MUDO: status $status"
    lacks speech "Baixando"
    lacks speech "Conteúdo baixado"
    [ "$(stat -c %s "$work/b.bin")" = 10 ] || fail "b.bin has the wrong size"
    # Over HTTPS, trusted through CERTIFICADOS.
    run "BAIXA 'https://127.0.0.1:$tls/len/5' 'c.bin'"
    [ "$status" = 0 ] || fail "https: status $status"
    has out "Conteúdo baixado e guardado em c.bin"
    ;;
  failures)
    # Each failure names its cause, ends the script, and keeps the old file.
    while IFS='|' read -r url message; do
      printf 'antigo' > "$work/a.bin"
      run "BAIXA '$url' 'a.bin'
ESCREVE 'depois'"
      [ "$status" = 1 ] || fail "$url: status $status"
      has out "$message"
      has speech "$message"
      lacks out "depois"
      [ "$(cat "$work/a.bin")" = antigo ] || fail "$url: the old file was changed"
    done <<EOF
$base/short|Tamanho previsto = 100; tamanho baixado = 40
$base/redirs/11|Não foi possível estabelecer conexão
http://127.0.0.1:1/x|Não foi possível estabelecer conexão
https://127.0.0.1:$untrusted/len/3|Não foi possível estabelecer conexão
$base/badlen|Resposta inválida do servidor
EOF
    [ -z "$(ls -A "$work" | grep zentril-baixa)" ] || fail "a temporary file was left"
    # "&" keeps the messages quiet; the failure still ends the script.
    run "BAIXA '$base/short' 'a.bin' &
ESCREVE 'depois'"
    [ "$status" = 1 ] || fail "&: status $status"
    lacks out "Tamanho previsto"
    lacks out "depois"
    # Not two strings.
    run "BAIXA 1 'a.bin'"
    has out "Esperava duas cadeias: a URL e o arquivo"
    # A 404 page is still a document: saved, status word 0.
    run "BAIXA '$base/status/404' 'n.txt'
CHECA S
ESCREVE 'fim ' S"
    [ "$status" = 0 ] || fail "404: status $status"
    has out "fim 0"
    [ "$(cat "$work/n.txt")" = "nada aqui" ] || fail "404: the page was not saved"
    ;;
  keys)
    # Esc cancels a download that hangs; Ctrl+F12 ends the run (status 3).
    printf 'antigo' > "$work/a.bin"
    run "BAIXA '$base/stall' 'a.bin'" "sleep 1; printf '\033'; sleep 5"
    [ "$status" = 1 ] || fail "Esc: status $status"
    has out "Transferência cancelada"
    run "BAIXA '$base/stall' 'a.bin'" "sleep 1; printf '\033[24;5~'; sleep 5"
    [ "$status" = 3 ] || fail "Ctrl+F12: status $status"
    has out "Execução interrompida"
    [ "$(cat "$work/a.bin")" = antigo ] || fail "the old file was changed"
    ;;
  *) fail "unknown scenario" ;;
esac
echo "PASS [$scenario]"
