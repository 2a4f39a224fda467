#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit tests, script
# tests, terminal tests in tmux, fuzz corpus replays).
#   SANITIZE=1  in build-asan/, with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=build
[ "${SANITIZE:-0}" = 1 ] && build=build-asan
BUILD_DIR=$build "$root/tools/setup.sh"
cd "$root/$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The tests bring their own X server where they need one; the user's
# desktop clipboard is left alone.
unset DISPLAY
status=0
ctest --output-on-failure -j"$(nproc)" --timeout 300 || status=$?
# ctest shows the output of failed tests only, and a unit-test binary that
# skipped some cases still passes: say which were skipped, and why.
if grep -q ': Skipped$' Testing/Temporary/LastTest.log 2>/dev/null; then
  echo "Skipped unit tests:"
  grep -A1 ': Skipped$' Testing/Temporary/LastTest.log | grep -v '^--$' | sed 's/^/  /'
fi
exit "$status"
