#!/usr/bin/env bash
# tramela.pro, the talking IRC client of the installation data, against a
# real IRC server (ngircd) over TLS, with two users in one channel.
#   irc_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$(realpath "$2")
source "$(dirname "$0")/net_lib.sh"
tramela=$(cd "$here/../../data" && pwd)/tramela.pro
command -v ngircd > /dev/null || PATH=$PATH:/usr/sbin
command -v ngircd > /dev/null || fail "ngircd is not installed (tools/packages/net.txt)"

make_ca TesteCA
make_leaf irc TesteCA DNS:localhost,IP:127.0.0.1 -days 2
openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out "$certs/dh.pem" 2> /dev/null
settings "CERTIFICADOS=$certs/TesteCA.crt"
plain=$(free_port)
tls=$(free_port)
cat > "$work/ngircd.conf" <<EOF
[Global]
Name = irc.teste
Info = Servidor de teste
AdminInfo1 = teste
AdminEMail = teste@localhost
Listen = 127.0.0.1
Ports = $plain
PidFile = $work/ngircd.pid
[Limits]
PingTimeout = 120
[Options]
PAM = no
Ident = no
DNS = no
[SSL]
CertFile = $certs/irc.crt
KeyFile = $certs/irc.key
DHFile = $certs/dh.pem
Ports = $tls
EOF
ngircd -n -f "$work/ngircd.conf" > "$work/ngircd.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q ready "$work/ngircd.log" && break; sleep 0.05; done
grep -q ready "$work/ngircd.log" || { cat "$work/ngircd.log"; fail "ngircd did not start"; }

# The configuration each user's folder holds.
config() { printf "{'servidor': '127.0.0.1', 'porta': %s, 'ssl': 1, 'canal': '#teste', 'apelido': '%s'}\n" "$tls" "$1"; }

case $scenario in
conversation)
  config ana > "$work/tramela.cfg"
  start ana "$tramela"
  await ana "Você está no canal #teste."
  config bia > "$work/tramela.cfg"
  start bia "$tramela"
  await bia "Você está no canal #teste."
  await ana "bia entrou."
  type_line ana "olá, Bia"
  await bia "ana: olá, Bia"
  grep -q -F $'speak\tana: olá, Bia' "$work/bia.speech" || fail "the message was not spoken with its sender"
  type_line bia "/sair"
  await bia "Até logo."
  await ana "bia saiu."
  type_line ana "/sair"
  await ana "Até logo."
  finished ana
  finished bia
  ;;
nick_taken)  # a second user with the same nick gets one with "_"
  config ana > "$work/tramela.cfg"
  start ana "$tramela"
  await ana "Você está no canal #teste."
  start ana2 "$tramela"
  await ana2 "Apelido em uso; tentando ana_."
  await ana2 "Você está no canal #teste."
  type_line ana2 "/sair"
  type_line ana "/sair"
  finished ana2
  finished ana
  ;;
*) fail "unknown scenario $scenario" ;;
esac
echo "ok $scenario"
