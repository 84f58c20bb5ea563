#!/usr/bin/env bash
# Screenshots of the main dialog (after a short run) and of the About box,
# taken on an Xvfb server of their own: writes main-dialog.png and
# about-box.png into the folder given (default build/screenshots).
# The build folder is build/dev unless NRV_BUILD_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/screenshots}")"
build="${NRV_BUILD_DIR:-build/dev}"

[ -f "$build/build.ninja" ] || cmake --preset dev >/dev/null
cmake --build "$build" --target app_dialog_shot
mkdir -p "$out"

tmp="$(mktemp -d)"
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
# Xvfb picks a free display number and writes it to fd 3 once it takes clients.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

DISPLAY=":$(head -n1 "$tmp/display")" "$build/tests/app/app_dialog_shot" "$out"
