#!/usr/bin/env bash
# The layer check itself: on a small tree it must pass the allowed edges and
# catch an include that points up, one that points sideways, and a system
# header outside platform/.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp"/{top,left,right,platform}
cat > "$tmp/layers.txt" <<'T'
top: left right platform
left: platform
right: platform
platform:
T
printf '#include "left/a.h"\n#include "platform/p.h"\n#include <vector>\n' > "$tmp/top/t.cpp"
printf '#include "platform/p.h"\n#include "left/a.h"\n' > "$tmp/left/a.cpp"
printf '#include <unistd.h>\n' > "$tmp/platform/p.cpp"
bash "$check" "$tmp" > "$tmp/out" || { cat "$tmp/out"; echo "FAIL: a clean tree was refused"; exit 1; }
grep -q 'top -> left  *1' "$tmp/out" || { cat "$tmp/out"; echo "FAIL: edge table"; exit 1; }

expect_refused() {  # file text what
  printf '%s\n' "$2" > "$tmp/$1"
  if bash "$check" "$tmp" > "$tmp/out"; then echo "FAIL: $3 was not caught"; exit 1; fi
  grep -q "$1" "$tmp/out" || { cat "$tmp/out"; echo "FAIL: $3 not named"; exit 1; }
  rm "$tmp/$1"
}
expect_refused left/up.cpp '#include "top/t.h"' "an include pointing up"
expect_refused left/side.cpp '#include "right/r.h"' "an include pointing sideways"
expect_refused platform/back.h '#include "left/a.h"' "platform including a layer"
expect_refused left/sys.cpp '#include <sys/stat.h>' "a system header outside platform/"
echo "layer check: all cases behave"
