#!/usr/bin/env bash
# tramelastart starts the zentril beside it on the chat script, in the
# installation folder, and ends without waiting for it. A recorder stands
# in for zentril (the launcher is copied next to it), writing down its
# folder and arguments once the test lets it go on.
#   launcher_test.sh TRAMELASTART
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/bin" "$work/root" "$work/path"
cp "$1" "$work/bin/tramelastart"
cat > "$work/bin/zentril" <<'REC'
#!/bin/sh
# Goes on only once the test made "go": a launcher that waited would hang.
while [ ! -e "$GO" ]; do sleep 0.05; done
{ pwd; for a in "$@"; do echo "$a"; done; } > "$RECORD.tmp" && mv "$RECORD.tmp" "$RECORD"
REC
chmod +x "$work/bin/zentril"
# On a desktop the interpreter gets a terminal window of its own.
cat > "$work/path/x-terminal-emulator" <<'REC'
#!/bin/sh
echo "$@" > "$TERMINAL_RECORD"
REC
chmod +x "$work/path/x-terminal-emulator"

# launch EXTRA-ENV...: runs the launcher, which must end by itself at once.
launch() {
  env -u DISPLAY -u WAYLAND_DISPLAY NAVORE_ROOT="$work/root" GO="$work/go" RECORD="$work/record" \
    TERMINAL_RECORD="$work/terminal" "$@" timeout 20 "$work/bin/tramelastart" > "$work/said" 2>&1
  local status=$?
  [ "$status" = 0 ] || fail "the launcher ended with $status (124: it waited)"
  [ ! -s "$work/said" ] || fail "the launcher said: $(cat "$work/said")"
}
await() {  # FILE
  for _ in $(seq 200); do [ -e "$1" ] && return 0; sleep 0.05; done
  fail "$1 never came"
}

launch
touch "$work/go"
await "$work/record"
printf '%s\nC:/orvane/tramela.pro\n' "$work/root" | cmp -s - "$work/record" ||
  fail "the interpreter was started as: $(cat "$work/record")"

launch DISPLAY=:77 PATH="$work/path:$PATH"
await "$work/terminal"
[ "$(cat "$work/terminal")" = "-e $work/bin/zentril C:/orvane/tramela.pro" ] ||
  fail "the terminal was started as: $(cat "$work/terminal")"

# Without an interpreter beside it, the launcher ends quietly all the same.
rm "$work/bin/zentril"
launch
echo PASS
