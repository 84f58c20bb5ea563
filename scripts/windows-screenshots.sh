#!/usr/bin/env bash
# Screenshots of the Windows dialog program under Wine: the main dialog after
# a short run on a SQLite data source, its system menu, and the About box,
# each taken on an Xvfb server of its own in a fresh Wine prefix. Writes
# windows-main-dialog.png, windows-system-menu.png and windows-about-box.png
# into the folder given (default build/screenshots). The build folder is
# build/windows unless NRV_BUILD_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/screenshots}")"
build="${NRV_BUILD_DIR:-build/windows}"

[ -f "$build/build.ninja" ] || cmake --preset windows >/dev/null
cmake --build "$build" --target nrvsqldivevi nrv_dialog_probe nrv_wine_template
mkdir -p "$out"
NRV_WINE_TEMPLATE="$PWD/$build/wine-template" NRV_WINE_XVFB=1 \
  tests/windows/wine-run.sh --host /usr/bin/python3 tests/windows/dialog/dialog_test.py \
  "$build/src/winapp/nrvsqldivevi.exe" "$build/tests/windows/dialog/nrv_dialog_probe.exe" \
  "$PWD/tests/windows/dialog/scripts" shots "$out"
