#!/usr/bin/env bash
# zentril as a shell or a cron job meets it, around files: what the run says
# and the status it ends with when a script cannot be read, when its output
# pipe closes, when memory runs out, and when a file it writes is lost or the
# run is killed half-way.
#   files_program_test.sh SCENARIO ZENTRIL
set -u
scenario=$1
zentril=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
chmod 755 "$work"

fail() {
  echo "FAIL [$scenario]: $*"
  [ -f out ] && { echo "--- output:"; cat out; }
  exit 1
}
run() {  # ARGS...: runs zentril on the plain console, stdin empty; output in ./out, status in $status
  ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null NAVORE_INI="$NAVORE_ROOT/Navore.ini" \
    timeout 60 "$@" < /dev/null > out 2>&1
  status=$?
}

case "$scenario" in
  unreadable)
    # A script that is there but cannot be read is not called missing.
    mkfifo fila.pro
    run "$zentril" fila.pro
    [ "$status" = 1 ] || fail "status $status, want 1"
    grep -q 'Erro na leitura do script "fila.pro"' out || fail "not reported as unreadable"
    grep -q 'inexistente' out && fail "reported as missing"
    run "$zentril" falta.pro
    grep -q 'Arquivo .PRO inexistente' out || fail "a missing script is not reported as missing"
    # No permission: as root only another user is refused.
    printf "ESCREVE 'lido'\n" > fechado.pro
    chmod 000 fechado.pro
    as_user=()
    if [ "$(id -u)" = 0 ]; then
      command -v setpriv > /dev/null || { echo "SKIP: no setpriv to run as another user"; exit 0; }
      as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    run "${as_user[@]}" "$zentril" fechado.pro
    [ "$status" = 1 ] || fail "status $status, want 1 (no permission)"
    grep -q 'Erro na leitura do script "fechado.pro"' out || fail "no permission not reported as unreadable"
    ;;
  broken_pipe)
    # The reader of the output goes away: the script still runs to its end.
    printf "PARA I DE 1 A 20000\n  ESCREVE MUDO 'linha ', I\nFIM PARA\nSEJA R ABREARQ(#1, 'fim.txt', 'E')\nESCREVE #1 'chegou'\nFECHA #1\n" > muito.pro
    ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null NAVORE_INI="$NAVORE_ROOT/Navore.ini" \
      timeout 60 "$zentril" muito.pro < /dev/null 2> err | head -n 1 > /dev/null
    status=${PIPESTATUS[0]}
    [ "$status" = 0 ] || fail "status $status, want 0 (141 is death by SIGPIPE)"
    [ "$(cat fim.txt)" = $'chegou\r' ] || fail "the script did not reach its end"
    ;;
  lost_without_fecha)
    # Lines lost in a file the script never closed: said at the end, and the
    # status tells a shell.
    printf "SEJA R ABREARQ(#2, '/dev/full', 'A')\nESCREVE #2 'perdida'\nESCREVE 'fim'\n" > perde.pro
    run "$zentril" perde.pro
    [ "$status" = 1 ] || fail "status $status, want 1"
    grep -q '^Erro no fechamento do arquivo #2' out || fail "the lost lines were not told"
    # Not closed but nothing lost: the file is written and the run succeeds.
    printf "SEJA R ABREARQ(#2, 'novo.txt', 'E')\nESCREVE #2 'inteiro'\n" > guarda.pro
    printf 'velho' > novo.txt
    run "$zentril" guarda.pro
    [ "$status" = 0 ] || fail "status $status, want 0"
    [ "$(cat novo.txt)" = $'inteiro\r' ] || fail "a file left open was not written at the end: $(cat novo.txt)"
    ;;
  killed_half_way)
    # A run killed while writing with 'E' leaves the old file and no temporary.
    printf 'velho' > dados.txt
    printf "SEJA R ABREARQ(#1, 'dados.txt', 'E')\nESCREVE #1 'novo'\nESCREVE 'pronto'\nLE X\n" > mata.pro
    mkfifo entrada
    exec 3<> entrada  # keys that never come: the run waits at LE
    ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null NAVORE_INI="$NAVORE_ROOT/Navore.ini" \
      "$zentril" mata.pro < entrada > out 2>&1 &
    pid=$!
    for _ in $(seq 200); do
      grep -q pronto out 2> /dev/null && break
      sleep 0.05
    done
    grep -q pronto out || fail "the script did not reach LE"
    kill -9 "$pid"
    wait "$pid" 2> /dev/null
    exec 3>&-
    [ "$(cat dados.txt)" = velho ] || fail "the old file was lost: $(cat dados.txt)"
    [ "$(ls -A | tr '\n' ' ')" = "dados.txt entrada mata.pro out " ] || fail "left behind: $(ls -A)"
    ;;
  out_of_memory)
    # A script far larger than the memory the run may have: said, and status 4.
    # (A sanitizer build cannot start under a memory limit at all.)
    grep -q __asan_init "$zentril" && { echo "SKIP: a sanitizer build cannot run under ulimit -v"; exit 0; }
    head -c 50000000 /dev/zero | tr '\0' 'X' | fold -w 99 | sed 's/^/ESCREVE /' > enorme.pro
    ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null NAVORE_INI="$NAVORE_ROOT/Navore.ini" \
      bash -c "ulimit -v ${ZENTRIL_TEST_MEMORY_KB:-900000}; exec timeout 120 \"\$0\" enorme.pro" "$zentril" < /dev/null > out 2>&1
    status=$?
    [ "$status" = 4 ] || fail "status $status, want 4"
    grep -q 'Memória insuficiente' out || fail "no message"
    ;;
  *) fail "unknown scenario" ;;
esac
echo "PASS [$scenario]"
