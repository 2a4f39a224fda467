#!/usr/bin/env bash
# The fuzz targets' scratch folders: gone after a run that ends, and after
# one that is killed outright (libFuzzer leaves a crash by _Exit, which
# runs no clean-up) once the next run starts.
#   scratch_test.sh REPLAY_LINE CORPUS SCRIPTS
set -u
replay=$1
corpus=$2
scripts=$3
TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
scratch() { find "$TMPDIR" -maxdepth 1 -name 'zentril-fuzz-*' | sort; }

# A long replay (the script tests, five times over), killed once its folder is there.
"$replay" "$scripts" "$scripts" "$scripts" "$scripts" "$scripts" 2> /dev/null &
pid=$!
for _ in $(seq 200); do
  [ -n "$(scratch)" ] && break
  sleep 0.05
done
killed=$(scratch)
kill -KILL "$pid"
wait "$pid" 2> /dev/null
[ -n "$killed" ] || fail "the replay made no scratch folder"
[ "$(scratch)" = "$killed" ] || fail "the replay ended before it was killed"

"$replay" "$corpus" 2> /dev/null || fail "the replay of the corpus failed"
left=$(scratch)
[ -z "$left" ] || fail "left behind: $left"
echo PASS
