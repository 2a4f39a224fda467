#!/usr/bin/env bash
# CONECTA SSL against openssl s_server with certificates made here: a test
# CA trusted through [NAVORE] CERTIFICADOS; expired, self-signed, wrong-host
# and untrusted-root certificates are each refused.
#   tls_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$(realpath "$2")
source "$(dirname "$0")/net_lib.sh"

# tls_server NAME: an s_server answering each line reversed, on a free port
# written to $work/NAME.port.
tls_server() {
  local port
  port=$(free_port)
  openssl s_server -accept "127.0.0.1:$port" -cert "$certs/$1.crt" -key "$certs/$1.key" -rev -naccept 1 \
    > "$work/$1.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do grep -q ACCEPT "$work/$1.log" && break; sleep 0.05; done
  echo "$port" > "$work/$1.port"
}

make_ca TesteCA
settings "CERTIFICADOS=$certs/TesteCA.crt" TIMEOUT_CONEXAO=5

case $scenario in
good)  # two TLS links open at once, each with its own state
  make_leaf good TesteCA DNS:localhost,IP:127.0.0.1 -days 2
  make_leaf good2 TesteCA DNS:localhost,IP:127.0.0.1 -days 2
  tls_server good
  tls_server good2
  cat > "$work/t.pro" <<EOF
CONECTA SSL #1 'localhost' $(cat "$work/good.port")
CONECTA SSL #2 '127.0.0.1' $(cat "$work/good2.port")
ESCREVE #1 'abc'
ESCREVE #2 'xyz'
LE #2 B
LE #1 A
ESCREVE #1 'roma'
LE #1 C
CHECA S
ESCREVE A, B, C, S
FECHA #2
ESCREVE #1 'ola'
LE #1 D
ESCREVE D
FECHA #1
EOF
  run_zentril t.pro
  expect_status 0
  expect "cba zyx amor 0"
  expect "alo"
  ;;

refused)  # each certificate that does not verify refuses the connection
  make_ca OutraCA
  make_leaf expired TesteCA DNS:localhost,IP:127.0.0.1 -startdate 20200101000000Z -enddate 20210101000000Z
  make_leaf wronghost TesteCA DNS:outro.exemplo -days 2
  make_leaf untrusted OutraCA DNS:localhost,IP:127.0.0.1 -days 2
  (cd "$certs" && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout self.key -out self.crt -days 2 \
     -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1) > /dev/null 2>&1
  for name in expired wronghost untrusted self; do
    tls_server "$name"
    cat > "$work/t.pro" <<EOF
CONECTA SSL MUDO #1 'localhost' $(cat "$work/$name.port")
CHECA S
ESCREVE '$name:', S
CONECTA SSL #1 '127.0.0.1' $(cat "$work/$name.port")
EOF
    run_zentril t.pro
    expect "$name: 1"
    grep -q 'Erro ao tentar conexão TCP' "$work/out" || { cat "$work/out"; fail "$name: no failure reported"; }
    [ "$status" != 0 ] || fail "$name: the script went on"
  done
  ;;

*) fail "unknown scenario $scenario" ;;
esac
echo "ok $scenario"
