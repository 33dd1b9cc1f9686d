#!/usr/bin/env bash
# Runs a command inside a private X server of its own, then stops the server.
# Usage: scripts/xvfb-run-private.sh COMMAND [ARGS...]   (screen 1280 × 800, 24 bits)
#
# The server picks a free display number itself and writes it to a file we hand it (-displayfd),
# so any number of these run side by side: choosing a number first and starting the server
# second races with the next test doing the same.
set -euo pipefail
dir="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/server.log" &
server=$!
for _ in $(seq 1 400); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "the X server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "the X server named no display within 20 s" >&2
  exit 1
fi
display="$(head -n 1 "$dir/display")"
# The software rasterizer starts a thread a core by default. It draws on the program's own thread
# here: its helper threads cost a tenth more CPU time for the same frames (handing tiles over and
# waiting for them), and windows running side by side use the cores better than threads of one
# window do.
export LP_NUM_THREADS=0
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
