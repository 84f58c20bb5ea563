#!/usr/bin/env bash
# Makes the template Wine prefix that wine-run.sh copies for each test
# program, once per build tree (about 6 s): Wine's own first start and one
# process, so the prefix is complete. Nothing is registered in it; what a test
# needs it registers in its own copy. Without Mono and Gecko (which Wine would
# offer to download) and without the menu builder, which would write menus,
# desktop entries, MIME types and icons into the user's real home folder.
set -euo pipefail
template=$1
if [[ -f $template/system.reg && -f $template/.nrv-ready ]]; then
  exit 0
fi
rm -rf "$template"
mkdir -p "$(dirname "$template")"
export WINEPREFIX=$template WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot -i >/dev/null 2>&1
# A first process, so the prefix is complete before anything copies it.
wine cmd /c exit >/dev/null 2>&1 || true
wineserver -w
touch "$template/.nrv-ready"
