#!/usr/bin/env bash
# Makes the template Wine prefix that wine-run.sh copies for each test
# program, once per build tree (about 6 s), and registers in it what the
# tests need of Wine's own registry.
set -euo pipefail
template=$1
if [[ -f $template/system.reg && -f $template/.nrv-ready ]]; then
  exit 0
fi
rm -rf "$template"
mkdir -p "$(dirname "$template")"
export WINEPREFIX=$template WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1
# A first process, so the prefix is complete before anything copies it.
wine cmd /c exit >/dev/null 2>&1 || true
wineserver -w
touch "$template/.nrv-ready"
