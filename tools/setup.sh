#!/usr/bin/env bash
# Installs the Debian packages zentril needs (those listed in
# tools/packages/*.txt that are missing) and builds it in build/.
#   BUILD_DIR   build folder (default: build)
#   SANITIZE=1  build with AddressSanitizer and UndefinedBehaviorSanitizer
#   WERROR=1    treat warnings as errors
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

# Some speech packages live in Debian's contrib and non-free sections.
enable_sections() {
  local f=/etc/apt/sources.list.d/debian.sources
  if [ -f "$f" ] && grep -q '^Components:' "$f" && ! grep -q '^Components:.*non-free\b' "$f"; then
    "${sudo_cmd[@]}" sed -i -E 's/^Components:.*/Components: main contrib non-free non-free-firmware/' "$f"
    return 0
  fi
  f=/etc/apt/sources.list
  if [ -f "$f" ] && grep -qE '^deb .* main' "$f" && ! grep -qE '^deb .*non-free' "$f"; then
    "${sudo_cmd[@]}" sed -i -E '/^deb /s/ main.*$/ main contrib non-free non-free-firmware/' "$f"
    return 0
  fi
  return 1
}

wanted=$(cat tools/packages/*.txt | tr ' ' '\n' | sed '/^$/d' | sort -u)
missing=()
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  enable_sections || true
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${BUILD_DIR:-build}
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ "${SANITIZE:-0}" = 1 ] && opts+=(-DZENTRIL_SANITIZE=ON)
[ "${WERROR:-0}" = 1 ] && opts+=(-DZENTRIL_WERROR=ON)
cmake -S . -B "$build" "${opts[@]}" > /dev/null
cmake --build "$build" -j"$(nproc)"

# The recorded speech (letters, numbers, signals, the interpreter's
# messages) is made by our own speech engine; it is not kept in git.
if [ ! -f data/generated/zentril/ZTFIM.wav ] && [ -x "$build/make_recordings" ]; then
  "$build/make_recordings" data/generated || echo "setup: the recordings were not made (is MBROLA installed?)" >&2
fi
# The built-in voice's diphone bank, rendered with MBROLA from the units our
# translator produces; made again when its rules change.
if [ -x "$build/make_difones" ] && { [ ! -f data/generated/difones/DIFONES2.IND ] ||
     [ -n "$(find data/difones -newer data/generated/difones/DIFONES2.IND)" ]; }; then
  "$build/make_difones" data/generated || echo "setup: the diphone bank was not made (is MBROLA installed?)" >&2
fi
# The settings' defaults name c:\orvane\som\letras and c:\orvane\som\difones,
# that is data/som/...: data/som is a link to data/generated (kept in git;
# made again here for a copy that lost it).
if [ ! -e data/som ] && [ ! -L data/som ]; then
  ln -s generated data/som
fi
