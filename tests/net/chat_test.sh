#!/usr/bin/env bash
# The chat examples end to end: one zentril serves (examples/chat_servidor.pro),
# two others connect (examples/chat_cliente.pro); each is typed to through a
# FIFO and its screen and speech are read back.
#   chat_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$(realpath "$2")
source "$(dirname "$0")/net_lib.sh"
examples=$(cd "$here/../../examples" && pwd)

case $scenario in
conversation)
  port=$(free_port)
  start srv "$examples/chat_servidor.pro"
  type_line srv "$port"
  await srv "Esperando pessoas na porta $port"
  start ana "$examples/chat_cliente.pro"
  type_line ana ""; type_line ana "$port"; type_line ana "Ana"
  await srv "Ana entrou."
  start bia "$examples/chat_cliente.pro"
  type_line bia "127.0.0.1"; type_line bia "$port"; type_line bia "Bia"
  await srv "Bia entrou."
  await ana "Bia entrou."
  type_line ana "olá, tudo bem?"
  await bia "Ana: olá, tudo bem?"
  await srv "Ana: olá, tudo bem?"
  grep -q -F $'speak\tAna: olá, tudo bem?' "$work/bia.speech" || fail "the message was not spoken"
  type_line srv "bem-vindas"
  await ana "servidor: bem-vindas"
  await bia "servidor: bem-vindas"
  type_line bia "/sair"
  await bia "Até logo."
  await srv "Bia saiu."
  await ana "Bia saiu."
  type_line srv "/sair"
  await srv "Bate-papo encerrado."
  await ana "O servidor encerrou a conversa."
  type_line ana "/sair"
  for who in srv ana bia; do finished "$who"; done
  grep -q 'Ana: olá' "$work/ana.out" && fail "a message came back to its sender"
  ;;
refused)  # no server: the client says so
  settings TIMEOUT_CONEXAO=2
  start ana "$examples/chat_cliente.pro"
  type_line ana ""; type_line ana "$(free_port)"; type_line ana "Ana"
  await ana "Não consegui conectar no servidor."
  ;;
*) fail "unknown scenario $scenario" ;;
esac
echo "ok $scenario"
