#!/usr/bin/env bash
# Runs one script twice, normally and with ZENTRIL_TOKEN_PATH=1 (every line
# through the token walk), and fails unless the console output, the speech
# log and the exit status agree. For scripts with no expected output.
set -u
zentril=$1
pro=$2
dir=$(cd "$(dirname "$pro")" && pwd)
name=$(basename "$pro")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
# Each run works in a fresh copy of the folder, never in the source tree.
for mode in compiled token; do
  flag=0
  [ "$mode" = token ] && flag=1
  rm -rf "$tmp/work" && mkdir "$tmp/work" && cp -a "$dir"/. "$tmp/work"/ && cd "$tmp/work" || exit 1
  ZENTRIL_TOKEN_PATH=$flag ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=null ZENTRIL_SPEECH_LOG="$tmp/$mode.speech" \
    NAVORE_INI="${NAVORE_INI:-$here/Navore.ini}" \
    timeout 60 "$zentril" "$name" < /dev/null > "$tmp/$mode.out" 2> "$tmp/$mode.err"
  echo $? > "$tmp/$mode.status"
  [ -f "$tmp/$mode.speech" ] || : > "$tmp/$mode.speech"
done
fail=0
for part in out speech status; do
  if ! diff -u "$tmp/compiled.$part" "$tmp/token.$part"; then
    echo "FAIL $name: $part differs between the compiled and the token path"; fail=1
  fi
done
if grep -q -E "Sanitizer|runtime error" "$tmp/compiled.err" "$tmp/token.err"; then
  cat "$tmp/compiled.err" "$tmp/token.err"; echo "FAIL $name: sanitizer report"; fail=1
fi
exit $fail
