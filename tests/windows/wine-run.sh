#!/usr/bin/env bash
# Runs one Windows test program under Wine (the CMAKE_CROSSCOMPILING_EMULATOR
# of the windows build): in a prefix of its own, copied from the template
# prefix that make-prefix.sh prepares, and with a private ODBC configuration
# of the host exported before Wine starts (Wine's odbc32 hands every call to
# the host's unixODBC, which reads ODBCSYSINI and ODBCINI only at start).
#
# `wine-run.sh --host PROGRAM ARGS...` runs a Linux program in that same
# environment instead.
#
# The program finds its host folder in NRV_WINE_HOST_DIR (a Unix path; the
# same folder is Z:<path> inside Wine) and a PostgreSQL server the test set-up
# started in NRV_WINE_PG_PORT. Everything is removed when the program ends.
set -uo pipefail

template=${NRV_WINE_TEMPLATE:?NRV_WINE_TEMPLATE names the template prefix}
if [[ ! -f $template/system.reg ]]; then
  echo "wine-run.sh: no template prefix in $template (make-prefix.sh makes it)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/nrvwine.XXXXXX")
export WINEPREFIX=$work/prefix
xvfb=
cleanup() {
  wineserver -k >/dev/null 2>&1
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The registry and the user folders are copied; the system files, which Wine
# only reads, are linked.
mkdir -p "$WINEPREFIX"
cp -a "$template"/*.reg "$template"/.update-timestamp "$WINEPREFIX"/ 2>/dev/null
cp -a "$template"/dosdevices "$WINEPREFIX"/
cp -al "$template"/drive_c "$WINEPREFIX"/drive_c

mkdir -p "$work/odbc" "$work/tmp"
export NRV_WINE_HOST_DIR=$work
export ODBCSYSINI=$work/odbc
export ODBCINI=$work/odbc/odbc.ini
: > "$ODBCINI"
: > "$work/odbc/odbcinst.ini"
# A caller on the Linux side may hand over a configuration of its own.
if [[ -n ${NRV_WINE_ODBC_FROM:-} ]]; then
  cp "$NRV_WINE_ODBC_FROM"/odbc.ini "$NRV_WINE_ODBC_FROM"/odbcinst.ini "$work/odbc/"
fi
if [[ -n ${NRV_WINE_PG_DIR:-} && -f $NRV_WINE_PG_DIR/port ]]; then
  NRV_WINE_PG_PORT=$(<"$NRV_WINE_PG_DIR/port")
  export NRV_WINE_PG_PORT
fi
# Windows need a display: an X server of this program's own.
if [[ -n ${NRV_WINE_XVFB:-} ]]; then
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
  done
  [[ -s $work/display ]] || { echo "wine-run.sh: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -1 "$work/display")
else
  unset DISPLAY
fi
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko, and no menu builder: it would write menus, desktop
# entries, MIME types and icons into the user's real home folder (for every
# prefix, and for the installer's Start-menu entry).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;${WINEDLLOVERRIDES:-}"

# With --host the rest is a Linux program that drives the Windows programs of
# this prefix from outside itself (xdotool, xclip, `wine reg`).
if [[ ${1:-} == --host ]]; then
  shift
  "$@"
else
  wine "$@"
fi
