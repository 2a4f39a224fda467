# Helpers of the network tests (sourced). Everything runs on 127.0.0.1 in a
# scratch folder that is removed at exit, with every peer started here
# stopped there too.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# A free loopback port (the kernel's choice, released at once).
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# peer MODE NAME: starts tests/net/peer.py in the background; its port is
# then $(cat $work/NAME.port).
peer() {
  python3 "$here/peer.py" "$1" "$work/$2.port" > "$work/$2.log" 2>&1 &
  pids+=($!)
}
wait_file() {
  for _ in $(seq 1 200); do [ -s "$1" ] && return 0; sleep 0.05; done
  fail "no $1"
}
port_of() { wait_file "$work/$1.port"; cat "$work/$1.port"; }

# Settings over the shipped ones: lines of [NAVORE] given as arguments.
settings() {
  printf '[ZENTRIL]\nDIRZENTRIL=/nonexistent\n[TRADUTOR]\nSAPI=N\n[NAVORE]\n' > "$work/Navore.ini"
  for line in "$@"; do printf '%s\n' "$line" >> "$work/Navore.ini"; done
}
settings

# run_zentril SCRIPT [KEYS [DELAY]]: runs $work/SCRIPT in the plain console
# with the keys given on stdin, each key DELAY seconds after the one before
# (0); output in $work/out, status in $status.
typed() {
  local keys=$1 delay=${2:-0}
  if [ "$delay" = 0 ]; then printf '%b' "$keys"; return; fi
  local k
  for k in $keys; do sleep "$delay"; printf '%b' "$k"; done
}
run_zentril() {
  (cd "$work" && typed "${2:-}" "${3:-0}" | ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null \
     ZENTRIL_SPEECH_LOG="$work/speech" NAVORE_INI="$work/Navore.ini" \
     timeout 60 "$zentril" "$1" > "$work/out" 2> "$work/err")
  status=$?
  if grep -q -E 'Sanitizer|runtime error' "$work/err"; then cat "$work/err"; fail "sanitizer report"; fi
}

# expect TEXT: the output holds the line TEXT.
expect() { grep -q -x -F -- "$1" "$work/out" || { cat "$work/out"; fail "no line '$1'"; }; }
expect_status() { [ "$status" = "$1" ] || { cat "$work/out" "$work/err"; fail "status $status, expected $1"; }; }

# start NAME SCRIPT: zentril on SCRIPT with its keys from the FIFO $work/NAME.keys
# (held open by the test), screen in NAME.out, speech in NAME.speech.
declare -A keyfd
start() {
  mkfifo "$work/$1.keys"
  exec {fd}<>"$work/$1.keys"
  keyfd[$1]=$fd
  (cd "$work" && ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG="$work/$1.speech" \
     NAVORE_INI="$work/Navore.ini" timeout 90 "$zentril" "$2" < "$work/$1.keys" > "$work/$1.out" 2> "$work/$1.err";
   echo $? > "$work/$1.status") &
  pids+=($!)
}
type_line() { printf '%s\n' "$2" >&"${keyfd[$1]}"; }
# await NAME TEXT: waits until NAME's screen holds TEXT.
await() {
  for _ in $(seq 1 600); do grep -q -F -- "$2" "$work/$1.out" 2>/dev/null && return 0; sleep 0.05; done
  echo "--- $1:"; cat "$work/$1.out"; cat "$work/$1.err"
  fail "$1 never showed '$2'"
}
finished() {
  for _ in $(seq 1 200); do [ -s "$work/$1.status" ] && break; sleep 0.05; done
  [ "$(cat "$work/$1.status" 2>/dev/null)" = 0 ] || { cat "$work/$1.out"; fail "$1 ended with status $(cat "$work/$1.status" 2>/dev/null)"; }
}

# Certificates made here: make_ca NAME, then make_leaf NAME CA SAN [dates].
certs="$work/certs"
mkdir -p "$certs"
cat > "$certs/ca.cnf" <<'EOF'
[ca]
default_ca = c
[c]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = p
copy_extensions = copy
unique_subject = no
[p]
commonName = supplied
EOF
: > "$certs/index.txt"
echo 01 > "$certs/serial"

# make_ca NAME
make_ca() {
  (cd "$certs" && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.crt" -days 2 \
     -subj "/CN=$1" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign) \
     > /dev/null 2>&1 || fail "making CA $1"
}
# make_leaf NAME CA SAN [openssl ca date options]
make_leaf() {
  local name=$1 ca=$2 san=$3
  shift 3
  (cd "$certs" &&
   openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$name.key" -out "$name.csr" -subj /CN=servidor \
     -addext "subjectAltName=$san" &&
   openssl ca -batch -config ca.cnf -cert "$ca.crt" -keyfile "$ca.key" -in "$name.csr" -out "$name.crt" "$@") \
     > /dev/null 2>&1 || fail "making certificate $name"
}
