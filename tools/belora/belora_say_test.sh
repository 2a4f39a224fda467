#!/usr/bin/env bash
# belora-say on one sentence: the three sections, the word's stress, UTF-8
# both ways, the WAV, the Portuguese help and the refusal of an unknown
# option.
#   belora_say_test.sh PATH_TO_BELORA_SAY
set -euo pipefail
tool=${1:?belora-say}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A user's own settings must not change what the test sees.
export NAVORE_INI="$tmp/Navore.ini"
: >"$NAVORE_INI"

out=$("$tool" "Você pagou R\$ 12 no café?")
grep -qx 'Palavras normalizadas:' <<<"$out" || fail "no words section: $out"
grep -q '^Fonemas' <<<"$out" || fail "no phoneme section: $out"
grep -qx 'Linhas do MBROLA:' <<<"$out" || fail "no MBROLA section: $out"
# Numbers and symbols come out as words, accented letters in UTF-8.
words=$(sed -n '2p' <<<"$out")
grep -q 'doze' <<<"$words" || fail "number not normalised: $words"
grep -q 'café' <<<"$words" || fail "accents not in UTF-8: $words"
# Per word: the stress mark before the stressed vowel, and the pattern.
grep -Eq "^  café \[[0-9]{3}\]: k a f 'ee$" <<<"$out" || fail "café without its stress: $out"
grep -Eq "^  pagou \[[0-9]{3}\]: p a g 'o w$" <<<"$out" || fail "pagou without its stress: $out"
# MBROLA lines: phoneme, duration and pitch points, ending in silence.
mbrola=$(sed -n '/^Linhas do MBROLA:$/,$p' <<<"$out")
grep -Eq '^ee [0-9]+ [0-9]+ [0-9]+' <<<"$mbrola" || fail "no pitch on the stressed vowel: $mbrola"
[ "$(grep -v '^$' <<<"$mbrola" | tail -1)" = "_ 96" ] || fail "does not end in silence: $mbrola"

# The same from standard input.
[ "$(printf 'Você pagou R$ 12 no café?\n' | "$tool")" = "$out" ] || fail "stdin differs from arguments"

# The WAV: a RIFF header and about the length of the lines.
"$tool" --wav "$tmp/fala.wav" "Bom dia." >/dev/null || fail "--wav failed"
[ "$(head -c 4 "$tmp/fala.wav")" = RIFF ] || fail "no WAV header"
[ "$(stat -c %s "$tmp/fala.wav")" -gt 8000 ] || fail "WAV too short"

"$tool" --help | grep -q '^uso: belora-say' || fail "no help"
if "$tool" --xyz 2>"$tmp/err" >/dev/null; then fail "unknown option accepted"; fi
grep -q 'opção desconhecida: --xyz' "$tmp/err" || fail "unknown option not named"
if "$tool" --wav 2>/dev/null; then fail "--wav without a file accepted"; fi
echo "belora-say: ok"
