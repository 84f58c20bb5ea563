#!/usr/bin/env bash
# Builds the Debian package and tries it on this machine as a user would:
# installs it with apt-get, runs the installed nrvsqldivevi-cli on a SQLite
# data source and on an Access file through the registered driver name,
# starts the installed dialog on an Xvfb server of its own and closes it, then
# removes the package (the two driver names and every file of it must be
# gone) and purges it (the settings folder must be gone). A second round
# installs it over another program's registration of "SQL Server", which must
# survive both the installation and the removal.
#
# The machine is left as it was: /etc/odbcinst.ini and /etc/odbc.ini are put
# back byte for byte and a settings folder that was there before comes back.
# One test at a time per machine (a lock in /run/lock); it refuses to run
# while the package is installed for real. apt-get needs root: the package is
# built as the caller, the rest runs through sudo unless the caller is root.
set -euo pipefail
cd "$(dirname "$0")/.."
me=package-test.sh

if [ "${1:-}" != --installed ]; then
  deb="$(bash scripts/package.sh | tail -n1)"
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)"
  if [ "$(id -u)" -eq 0 ]; then
    exec bash "$0" --installed "$deb" "$version"
  fi
  exec sudo bash "$0" --installed "$deb" "$version"
fi
deb="$2"
version="$3"
pkg=nrvsqldivevi
access_name="Microsoft Access Driver (*.mdb)"
sql_name="SQL Server"
store=/var/lib/nrvsqldivevi
fixture="$PWD/tests/fixtures/access/V2000_no-password.mdb"

fail() { echo "$me: FAILED: $*" >&2; exit 1; }
step() { echo "$me: $*"; }
state() { dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y "$@"; }
# The Setup of a registered driver name, empty when the name is not registered.
setup_of() { odbcinst -q -d -n "$1" 2>/dev/null | sed -n 's/^Setup=//p'; }
registered() { odbcinst -q -d 2>/dev/null | grep -qxF "[$1]"; }
# Takes a driver name out of odbcinst.ini, whatever its usage count.
unregister() {
  local _
  for _ in $(seq 100); do
    registered "$1" || return 0
    odbcinst -u -d -n "$1" >/dev/null
  done
  fail "could not remove \"$1\" from odbcinst.ini"
}

exec 9>>/run/lock/nrvsqldivevi-package-test.lock
chmod 0644 /run/lock/nrvsqldivevi-package-test.lock
flock -w 3600 9 || fail "another package test has held /run/lock/nrvsqldivevi-package-test.lock for an hour"

case "$(state)" in
  "" | not-installed) ;;
  *) fail "$pkg is on this machine (dpkg state $(state)); the test would remove it. Purge it first: apt-get purge $pkg" ;;
esac
[ "$(odbcinst -j | sed -n 's/^DRIVERS\.*: *//p')" = /etc/odbcinst.ini ] ||
  fail "odbcinst reads $(odbcinst -j | sed -n 's/^DRIVERS\.*: *//p'), not /etc/odbcinst.ini (is ODBCSYSINI set?)"

work="$(mktemp -d /tmp/nrv-package-test.XXXXXX)"
mkdir -p "$work/etc" "$work/home" "$work/xdg"
chmod 0700 "$work/xdg"
for f in odbcinst.ini odbc.ini; do
  if [ -e "/etc/$f" ]; then cp -p "/etc/$f" "$work/etc/$f"; fi
done
store_moved=0
if [ -e "$store" ]; then
  mv "$store" "$work/store-before"
  store_moved=1
fi
xvfb=""
restore() {
  local status=$?
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  case "$(state)" in
    "" | not-installed) ;;
    *) dpkg --purge "$pkg" >/dev/null 2>&1 || echo "$me: could not purge $pkg; run: apt-get purge $pkg" >&2 ;;
  esac
  local f
  for f in odbcinst.ini odbc.ini; do
    if [ -e "$work/etc/$f" ]; then
      cp -p "$work/etc/$f" "/etc/$f"
      cmp -s "$work/etc/$f" "/etc/$f" || { echo "$me: /etc/$f could not be put back" >&2; status=1; }
    else
      rm -f "/etc/$f"
    fi
  done
  rm -rf "$store"
  if [ "$store_moved" = 1 ]; then mv "$work/store-before" "$store"; fi
  rm -rf "$work"
  exit "$status"
}
trap restore EXIT
trap 'exit 1' INT TERM HUP

# Whatever this machine holds under the two names, the test starts without
# them (and puts them back at the end).
unregister "$access_name"
unregister "$sql_name"

# Every file and link the package holds, and its own folders.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^[^.]*\./, ""); sub(/ -> .*/, ""); print }' >"$work/files"
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ { sub(/^[^.]*\./, ""); print }' | grep "/$pkg/\?$" >"$work/dirs" || true
[ -s "$work/files" ] || fail "dpkg-deb lists no files in $deb"

install_package() {
  apt install "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get install $deb"; }
  [ "$(state)" = installed ] || fail "$pkg is not installed after apt-get install (state $(state))"
  # What the maintainer scripts said.
  grep -E '^(register-drivers\.sh|nrvsqldivevi):' "$work/install.log" | sed 's/^/    /' || true
}
remove_package() {
  apt remove "$pkg" >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get remove $pkg"; }
  [ "$(state)" = config-files ] || fail "after apt-get remove the state of $pkg is $(state), not config-files"
  grep -E '^(register-drivers\.sh|nrvsqldivevi):' "$work/remove.log" | sed 's/^/    /' || true
}
purge_package() {
  apt purge "$pkg" >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "apt-get purge $pkg"; }
  case "$(state)" in "" | not-installed) ;; *) fail "after apt-get purge the state of $pkg is $(state)" ;; esac
}

# --- First round: a machine where nobody else has registered the names.
step "installing $deb"
install_package
setup="$(grep '/libnrvsqldivevi-setup\.so$' "$work/files")"
[ -f "$setup" ] || fail "the package holds no setup library"
for name in "$access_name" "$sql_name"; do
  [ "$(setup_of "$name")" = "$setup" ] ||
    fail "\"$name\" is not registered with $setup after the installation: $(odbcinst -q -d -n "$name" 2>&1)"
done
# Running the configuration again, as the README says to do once a missing
# driver is installed, finds the names registered and changes nothing.
cp -p /etc/odbcinst.ini "$work/odbcinst.installed"
dpkg-reconfigure "$pkg" >"$work/reconfigure.log" 2>&1 || { cat "$work/reconfigure.log" >&2; fail "dpkg-reconfigure $pkg"; }
cmp -s /etc/odbcinst.ini "$work/odbcinst.installed" || fail "dpkg-reconfigure $pkg changed /etc/odbcinst.ini"
# So does an upgrade (here to the same version): the old prerm keeps the
# registrations, the new postinst finds them.
apt install --reinstall "$deb" >"$work/reinstall.log" 2>&1 || { cat "$work/reinstall.log" >&2; fail "apt-get install --reinstall"; }
cmp -s /etc/odbcinst.ini "$work/odbcinst.installed" || fail "reinstalling $pkg changed /etc/odbcinst.ini"
[ -d "$store" ] || fail "the installation made no settings folder $store"
[ "$(stat -c %a "$store")" = 755 ] || fail "$store has mode $(stat -c %a "$store"), not 755"

for program in nrvsqldivevi nrvsqldivevi-cli; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
  got="$(env -u DISPLAY -u WAYLAND_DISPLAY "/usr/bin/$program" --version)"
  [ "$got" = "$program $version" ] || fail "/usr/bin/$program --version says \"$got\", not \"$program $version\""
  man -w "$program" | grep -qx "/usr/share/man/man1/$program.1.gz" || fail "man -w $program finds no page of the package"
done
man nrvsqldivevi-cli 2>/dev/null | grep -q -- '--password-stdin' || fail "man nrvsqldivevi-cli does not show the options"

# The installed command line, as a user runs it: the user's ODBC file is one
# of this test's own, the drivers are the machine's.
export HOME="$work/home" ODBCINI="$work/home/odbc.ini"
unset ODBCSYSINI
sqlite_driver="$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -n1)"
printf '[NrvPackageTest]\nDriver = %s\nDatabase = %s\n' "$sqlite_driver" "$work/test.db" >"$ODBCINI"
printf "CREATE TABLE fruit (id INTEGER, name TEXT);\nINSERT INTO fruit VALUES (1, 'quince');\nSELECT name FROM fruit;\n" \
  >"$work/sqlite.sql"
step "running the installed nrvsqldivevi-cli on a SQLite data source"
status=0
/usr/bin/nrvsqldivevi-cli --dsn NrvPackageTest "$work/sqlite.sql" >"$work/sqlite.out" 2>"$work/sqlite.err" || status=$?
[ "$status" = 0 ] || { cat "$work/sqlite.out" "$work/sqlite.err" >&2; fail "the SQLite run ended with status $status"; }
grep -qx quince "$work/sqlite.out" || { cat "$work/sqlite.out" >&2; fail "the SQLite run did not list the row"; }

step "running the installed nrvsqldivevi-cli on an Access file through \"$access_name\""
cp "$fixture" "$work/shop.mdb"
printf 'SELECT * FROM Table1;\n' >"$work/access.sql"
status=0
/usr/bin/nrvsqldivevi-cli --access "$work/shop.mdb" "$work/access.sql" >"$work/access.out" 2>"$work/access.err" ||
  status=$?
[ "$status" = 0 ] || { cat "$work/access.out" "$work/access.err" >&2; fail "the Access run ended with status $status"; }
grep -q Three "$work/access.out" || { cat "$work/access.out" >&2; fail "the Access run did not list the rows"; }
grep -qF "Driver=$access_name" "$ODBCINI" || grep -qF "Driver = $access_name" "$ODBCINI" ||
  { cat "$ODBCINI" >&2; fail "the Access run did not register SQLDiveviTempDSN with \"$access_name\""; }

step "starting the installed dialog on Xvfb and closing it"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display")" XDG_RUNTIME_DIR="$work/xdg"
/usr/bin/nrvsqldivevi >"$work/dialog.log" 2>&1 &
dialog=$!
window=""
for _ in $(seq 200); do
  window="$(xdotool search --onlyvisible --name '^Norvane SQL Divevi$' 2>/dev/null | head -n1)" || true
  [ -n "$window" ] && break
  kill -0 "$dialog" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/dialog.log" >&2; fail "the dialog's window did not appear"; }
# "Close" sits at (334, 249) in the 405 x 276 dialog units of the main
# dialog, 50 x 16 units large: click its middle, scaled to the window's size.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH * 359 / 405)) $((HEIGHT * 257 / 276)) click 1
for _ in $(seq 100); do
  kill -0 "$dialog" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$dialog" 2>/dev/null; then
  kill "$dialog"
  fail "the dialog did not close on a click on \"Close\""
fi
status=0
wait "$dialog" || status=$?
[ "$status" = 0 ] || { cat "$work/dialog.log" >&2; fail "the dialog ended with status $status"; }
# Closing saves the settings; as root, into the machine-wide folder.
[ -f "$store/machine-store.txt" ] || fail "closing the dialog saved no settings in $store"
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
xvfb=""

step "removing $pkg"
remove_package
for name in "$access_name" "$sql_name"; do
  ! registered "$name" || fail "odbcinst -q -d still lists \"$name\" after the removal"
done
left="$(while read -r f; do if [ -e "$f" ] || [ -L "$f" ]; then echo "$f"; fi; done <"$work/files")"
left="$left$(while read -r d; do if [ -e "$d" ]; then echo "$d"; fi; done <"$work/dirs")"
[ -z "$left" ] || fail "files of the package are left after the removal: $left"
[ -f "$store/machine-store.txt" ] || fail "the removal took the settings in $store (only a purge may)"

step "purging $pkg"
purge_package
[ ! -e "$store" ] || fail "the purge left the settings folder $store"

# --- Second round: another program already registered "SQL Server", and a
# build tree of this project "Microsoft Access Driver (*.mdb)".
step "installing over another program's \"$sql_name\" and a build tree's \"$access_name\""
{
  printf '[%s]\nDescription = another program'"'"'s SQL Server driver\n' "$sql_name"
  printf 'Driver = /opt/other/libother.so\nSetup = /opt/other/libothersetup.so\n\n'
  printf '[%s]\nDriver = /usr/lib/libmdbodbc.so\nSetup = /srv/old-build/libnrvsqldivevi-setup.so\n' "$access_name"
} >"$work/other.ini"
odbcinst -i -d -f "$work/other.ini" >/dev/null
install_package
grep -q "left unchanged" "$work/install.log" || { cat "$work/install.log" >&2; fail "the installation did not say it kept the other registration"; }
grep -qF "updating the registration of \"$access_name\"" "$work/install.log" ||
  { cat "$work/install.log" >&2; fail "the installation did not say it took over the build tree's registration"; }
[ "$(setup_of "$sql_name")" = /opt/other/libothersetup.so ] || fail "the installation replaced the other registration of \"$sql_name\""
[ "$(setup_of "$access_name")" = "$setup" ] || fail "\"$access_name\" is not registered with $setup"
remove_package
[ "$(setup_of "$sql_name")" = /opt/other/libothersetup.so ] || fail "the removal took the other program's \"$sql_name\""
! registered "$access_name" || fail "odbcinst -q -d still lists \"$access_name\" after the removal"
purge_package

step "passed: installed, ran, removed and purged $pkg $version"
