#!/usr/bin/env bash
# Installs what is missing, builds, and runs zentril with the given
# arguments (a script, optionally followed by "@label").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" >&2
exec "$root/build/zentril" "$@"
