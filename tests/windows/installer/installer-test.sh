#!/usr/bin/env bash
# BUILD_DIR DEMO_SQL INSTALLER_NAME DIALOG_TEST PROBE SCRIPTS, inside
# `wine-run.sh --host` with an X server (a fresh prefix of its own): makes the
# installer with CPack, installs it silently, runs the installed
# nrvsqldivevi-cli.exe on the demo script against a SQLite data source and a
# short run in the installed dialog, installs again over it as an upgrade
# does (the old version's uninstaller runs first and the saved settings stay),
# uninstalls silently, and checks that nothing of the program is left: no
# files, no Start-menu entry, no key of the installer's or of the program's
# settings; and that ODBC's registry was never touched.
set -euo pipefail
build=$1 demo=$2 name=$3 dialog_test=$4 probe=$5 scripts=$6
work=$NRV_WINE_HOST_DIR
fail() { echo "FAILED: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
installer=$work/package/$name
[[ -f $installer ]] || fail "no $name"

programs="$WINEPREFIX/drive_c/Program Files/Norvane SQL Divevi"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Norvane SQL Divevi"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvane SQL Divevi Setup'
odbc_registry() { wine reg query 'HKLM\Software\ODBC' /s 2>&1 || true; wine reg query 'HKCU\Software\ODBC' /s 2>&1 || true; }
odbc_before=$(odbc_registry)

wine "$installer" /S
wineserver -w
check_installed() {
  for file in bin/nrvsqldivevi.exe bin/nrvsqldivevi-cli.exe libexec/nrvsqldivevi/nrvsqldivevi-engine.exe \
              Uninstall.exe; do
    [[ -f $programs/$file ]] || fail "not installed$1: $file"
  done
  [[ -f "$menu/Norvane SQL Divevi.lnk" ]] || fail "no Start-menu entry$1"
  wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "no uninstall entry$1"
}
check_installed ""

# The installed command line against a SQLite data source.
driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -1)
printf '[SQLite3]\nDriver = %s\n' "$driver" >"$ODBCSYSINI/odbcinst.ini"
printf '[installed_db]\nDriver = SQLite3\nDatabase = %s\n' "$work/installed.sqlite" >"$ODBCINI"
set +e
wine "C:\\Program Files\\Norvane SQL Divevi\\bin\\nrvsqldivevi-cli.exe" --dsn installed_db \
  "Z:${demo//\//\\}" >"$work/cli.out" 2>"$work/cli.err"
status=$?
set -e
# The demo fails one statement on purpose: status 1, the script ran to its end.
[[ $status == 1 ]] || { cat "$work/cli.out" "$work/cli.err"; fail "the installed cli ended with $status"; }
grep -q "^4, Multi-line" "$work/cli.out" || { cat "$work/cli.out"; fail "the demo's rows are missing"; }
grep -q "no such table: no_such_table" "$work/cli.out" || fail "the demo's error line is missing"

# The installed dialog finds the installed engine (libexec\nrvsqldivevi).
/usr/bin/python3 "$dialog_test" 'C:\Program Files\Norvane SQL Divevi\bin\nrvsqldivevi.exe' \
  "$probe" "$scripts" installed || fail "the installed dialog's run"

odbc_after=$(odbc_registry)
[[ $odbc_before == "$odbc_after" ]] || fail "the installation changed ODBC's registry"

# The run lock file beside the user's ODBC file, held as a run holds it.
windows_lock="$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')\\ODBC.INI.nrvsqldivevi-lock"
lock_file=$(winepath -u "$windows_lock")
mkdir -p "$(dirname "$lock_file")"
coproc holder { wine "$probe" holdlock "$windows_lock"; }
ready=""
read -r -t 60 ready <&"${holder[0]}" || true
[[ $ready == ready* ]] || fail "the run lock could not be held"

# An upgrade: the same installer stands in for a newer one. It runs the
# installed version's uninstaller first, which keeps the saved settings then.
settings_key='HKLM\Software\Norvane\Norvane SQL Divevi'
wine reg query "$settings_key" /v DsnName >/dev/null 2>&1 || fail "the dialog saved no settings"
# The installer returns once the old uninstaller it waits for is done; the
# prefix settles once the lock is released.
wine "$installer" /S
[[ -e $lock_file ]] || fail "the upgrade removed the lock file that a run holds"
exec {holder[1]}>&-
wait "$holder_PID" || fail "the lock holder failed"
wineserver -w
check_installed " after the upgrade"
wine reg query "$settings_key" /v DsnName >/dev/null 2>&1 ||
  fail "the upgrade lost the saved settings"

# The lock file that no run holds any longer goes with the uninstall.
[[ -e $lock_file ]] || fail "the lock file is gone before the uninstall"

# The uninstaller copies itself away and returns at once: wait for the prefix.
wine "C:\\Program Files\\Norvane SQL Divevi\\Uninstall.exe" /S
wineserver -w
[[ ! -e $lock_file ]] || fail "the run lock file $lock_file is left"
[[ ! -e $programs ]] || { find "$programs"; fail "files left under Program Files"; }
[[ ! -e $menu ]] || fail "the Start-menu folder is left"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is left"
wine reg query 'HKLM\Software\Norvane\Norvane SQL Divevi Setup' >/dev/null 2>&1 &&
  fail "the installer's key is left"
# The saved settings and protected password go too, and the vendor's key
# with them.
for root in HKLM HKCU; do
  wine reg query "$root\Software\Norvane" /s >"$work/left.txt" 2>&1 &&
    { cat "$work/left.txt"; fail "$root\Software\Norvane is left"; }
done
echo "installed, ran the demo and the dialog, upgraded, uninstalled: nothing left"
