#!/usr/bin/env bash
# Socket descriptors in scripts against Python peers on 127.0.0.1.
#   net_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$(realpath "$2")
source "$(dirname "$0")/net_lib.sh"

case $scenario in
lines)  # CR LF and LF alone read the same; a last line without its end, then the end
  peer lines p
  cat > "$work/t.pro" <<EOF
CONECTA #1 '127.0.0.1' $(port_of p)
LE #1 A
LE #1 B
LE #1 C
CHECA S1
LE #1 D
CHECA S2
ESCREVE #1 'ainda aí?'
CHECA S3
ESCREVE '[' A '|' B '|' C '|' S1 '|' D '|' S2 '|' S3 ']'
FECHA #1
EOF
  run_zentril t.pro
  expect_status 0
  expect "[um|dois|abc|0||1|1]"
  ;;

observa)  # OBSERVA over several descriptors, IP, a line round trip
  peer echo e
  peer silent s
  cat > "$work/t.pro" <<EOF
CONECTA #1 '127.0.0.1' $(port_of e)
CONECTA #2 '127.0.0.1' $(port_of s)
OBSERVA #1 X1
ESCREVE #1 'olá'
SEJA X1 = 0
SEJA N = 0
ENQUANTO X1 = 0 E N < 500
  OBSERVA #1 X1
  SOMA N 1
FIM ENQUANTO
OBSERVA #2 X2
OBSERVA #3 X3
LE #1 L
ESCREVE 'pronto:', X1, X2, X3
ESCREVE L
IP REMOTO #1 R
IP LOCAL #2 LOC
ESCREVE R, LOC
ESCREVE #1 'fim'
FECHA #1
FECHA #2
ESCREVE #1 'x'
EOF
  run_zentril t.pro
  expect_status 0
  expect "pronto: 1 0 0"
  expect "eco: olá"
  expect "127.0.0.1 127.0.0.1"
  expect "Erro no processamento do arquivo #1"
  ;;

timeout)  # a peer that never answers: the read gives up after TIMEOUT_LEITURA
  settings TIMEOUT_LEITURA=1
  peer silent s
  cat > "$work/t.pro" <<EOF
CONECTA #1 '127.0.0.1' $(port_of s)
SEJA A = 'antes'
LE #1 A
CHECA S
ESCREVE 'lido [' A '] status ' S
EOF
  run_zentril t.pro
  expect_status 0
  expect "lido [] status 1"
  ;;

trickle)  # one byte a second cannot hold a line read past its time
  settings TIMEOUT_LEITURA=2
  peer trickle t
  cat > "$work/t.pro" <<EOF
CONECTA #1 '127.0.0.1' $(port_of t)
LE #1 A
CHECA S
ESCREVE 'status ' S
EOF
  run_zentril t.pro
  expect_status 0
  expect "status 1"
  ;;

flood)  # a line that never ends comes in bounded pieces
  peer flood f
  cat > "$work/t.pro" <<EOF
CONECTA #1 '127.0.0.1' $(port_of f)
LE #1 A
LE #1 B
CHECA S
ESCREVE TAMANHO(A), TAMANHO(B), S
LE #1 LISTA L 'nunca'
CHECA S
ESCREVE 'lista', TAMANHO(L), S
FECHA #1
EOF
  run_zentril t.pro
  expect_status 0
  expect "1048576 1048576 0"
  expect "lista 64 1"
  ;;

escape)  # control sequences from a peer never reach the terminal
  peer escape x
  cat > "$work/t.pro" <<EOF
CONECTA #1 '127.0.0.1' $(port_of x)
LE #1 A
ESCREVE A
EOF
  run_zentril t.pro
  expect_status 0
  grep -q 'vermelho' "$work/out" || fail "the text itself is lost"
  if LC_ALL=C grep -q $'\x1b\|\x07' "$work/out"; then fail "a control character reached the output"; fi
  ;;

json)  # LE JSON over a socket ends after a line end and a pause
  peer json j
  cat > "$work/t.pro" <<EOF
CONECTA #1 '127.0.0.1' $(port_of j)
LE #1 JSON D
ESCREVE D['nome'], D['idade']
EOF
  run_zentril t.pro
  expect_status 0
  expect "Ana 30"
  ;;

serve)  # SERVE & with ACEITA, then SERVE waiting for its one connection
  port=$(free_port)
  echo "$port" > "$work/srv.port"
  python3 "$here/peer.py" client "$work/srv.port" > "$work/c1.log" 2>&1 &
  pids+=($!)
  cat > "$work/t.pro" <<EOF
SERVE #1 $port &
OBSERVA #1 W
SEJA N = 0
ENQUANTO W = 0 E N < 500
  OBSERVA #1 W
  SOMA N 1
FIM ENQUANTO
ACEITA #1 #2
LE #2 L
ESCREVE #2 'recebi ' L
ESCREVE 'servidor leu ' L
FECHA #2
FECHA #1
SERVE #3 $port
LE #3 M
ESCREVE #3 'de novo ' M
FECHA #3
EOF
  (sleep 1; python3 "$here/peer.py" client "$work/srv.port" > "$work/c2.log" 2>&1) &
  pids+=($!)
  run_zentril t.pro
  wait
  expect_status 0
  expect "servidor leu oi"
  grep -q -x 'peer got: recebi oi' "$work/c1.log" || { cat "$work/c1.log"; fail "first client"; }
  grep -q -x 'peer got: de novo oi' "$work/c2.log" || { cat "$work/c2.log"; fail "second client"; }
  ;;

errors)  # bad arguments and failed connections: the messages, MUDO and CHECA
  closed=$(free_port)
  peer silent s
  cat > "$work/m.pro" <<EOF
CONECTA MUDO #1 '127.0.0.1' $closed
CHECA S
ESCREVE 'mudo:', S
CONECTA SSL MUDO #1 'nome.invalido' 443
CHECA S
ESCREVE 'ssl mudo:', S
CONECTA #1 '127.0.0.1' $(port_of s)
CONECTA #1 '127.0.0.1' $(port_of s)
EOF
  run_zentril m.pro
  expect "mudo: 1"
  expect "ssl mudo: 1"
  grep -q 'O descritor #1 já está aberto' "$work/out" || fail "already open"
  for line in "CONECTA #1 '' 80|Esperava cadeia com endereço do servidor" \
              "CONECTA #1 'h' 0|Esperava número da porta" \
              "CONECTA #16 'h' 80|Descritor de arquivo inválido" \
              "SERVE #1 70000|Esperava número da porta" \
              "CONECTA #1 '127.0.0.1' $closed|Erro ao tentar conexão TCP" \
              "ACEITA #1 #2|Erro ao aceitar conexão"; do
    printf '%s\n' "${line%%|*}" > "$work/e.pro"
    run_zentril e.pro
    [ "$status" != 0 ] || fail "'${line%%|*}' did not fail"
    grep -q -F "${line#*|}" "$work/out" || { cat "$work/out"; fail "'${line%%|*}' did not say '${line#*|}'"; }
  done
  ;;

keys)  # Esc gives a socket wait up; Ctrl+F12 interrupts the script
  peer silent s
  cat > "$work/t.pro" <<EOF
CONECTA #1 '127.0.0.1' $(port_of s)
LE #1 A
CHECA S
ESCREVE 'desistiu ' S
LE #1 B
ESCREVE 'nunca'
EOF
  run_zentril t.pro '\e \e[24;5~' 1
  expect "desistiu 1"
  grep -q 'nunca' "$work/out" && fail "Ctrl+F12 did not interrupt"
  grep -q 'interrompida na linha 5' "$work/out" || { cat "$work/out"; fail "no interruption message"; }
  expect_status 3
  ;;

*) fail "unknown scenario $scenario" ;;
esac
echo "ok $scenario"
