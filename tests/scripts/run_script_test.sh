#!/usr/bin/env bash
# Runs one script test: NAME.pro through zentril's plain console.
#   NAME.out     expected console output (required)
#   NAME.in      keys typed on stdin (optional; default: none)
#   NAME.args    arguments after the script name, e.g. "@INICIO" (optional)
#   NAME.speech  expected speech log (optional)
#   NAME.status  expected exit status (optional; default 0)
#   NAME.interactive  start without a script name (optional)
# UPDATE=1 writes the files from the actual run instead of comparing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
zentril=$1
pro=$2
dir=$(cd "$(dirname "$pro")" && pwd)
name=$(basename "$pro" .pro)
base="$dir/$name"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

input=/dev/null
[ -f "$base.in" ] && input="$base.in"
args=()
if [ -f "$base.args" ]; then read -r -a args < "$base.args"; fi
script_arg="$name.pro"
if [ ${#args[@]} -gt 0 ] && [[ "${args[0]}" == @* ]]; then
  script_arg="$name.pro${args[0]}"
  args=("${args[@]:1}")
fi

# NAME.interactive: start without a script name (the name is asked on the console).
run_args=("$script_arg" "${args[@]}")
[ -f "$base.interactive" ] && run_args=()

# Each run works in its own copy of the folder: the script and its twin on the
# token path run at the same time, and scripts make and remove files.
mkdir "$tmp/work" && cp -a "$dir"/. "$tmp/work"/ && cd "$tmp/work" || exit 1
ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG="$tmp/speech" \
  NAVORE_INI="${NAVORE_INI:-$here/Navore.ini}" \
  timeout 60 "$zentril" "${run_args[@]}" < "$input" > "$tmp/out" 2> "$tmp/err"
status=$?
[ -f "$tmp/speech" ] || : > "$tmp/speech"

expected_status=0
[ -f "$base.status" ] && expected_status=$(cat "$base.status")

if [ "${UPDATE:-0}" = 1 ]; then
  cp "$tmp/out" "$base.out"
  [ -f "$base.speech" ] && cp "$tmp/speech" "$base.speech"
  if [ "$status" != 0 ]; then echo "$status" > "$base.status"; else rm -f "$base.status"; fi
  echo "updated $name (status $status)"
  exit 0
fi

fail=0
if ! diff -u "$base.out" "$tmp/out"; then
  echo "FAIL $name: console output differs"; fail=1
fi
if [ -f "$base.speech" ] && ! diff -u "$base.speech" "$tmp/speech"; then
  echo "FAIL $name: speech log differs"; fail=1
fi
if [ "$status" != "$expected_status" ]; then
  echo "FAIL $name: exit status $status, expected $expected_status"; fail=1
fi
if [ -s "$tmp/err" ]; then
  echo "stderr:"; cat "$tmp/err"
  grep -q -E "Sanitizer|runtime error" "$tmp/err" && { echo "FAIL $name: sanitizer report"; fail=1; }
fi
exit $fail
