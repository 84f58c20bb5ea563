#!/usr/bin/env bash
# WINDOWS_CLI LINUX_CLI WINE_RUN: runs one script on one SQLite database with
# the Linux and the Windows nrvsqldivevi-cli and compares their standard
# output byte for byte, line ends aside: where the Linux log ends a line with
# LF the Windows one has CR LF, and a CR LF inside a statement stays as it is
# in both. The time lines are left out, as a second may tick between runs.
set -euo pipefail
windows_cli=$1 linux_cli=$2 wine_run=$3
if [[ ! -x $linux_cli ]]; then
  echo "no Linux nrvsqldivevi-cli at $linux_cli (build the ci preset first)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -1)
mkdir -p "$work/linux" "$work/windows"
for side in linux windows; do
  printf '[SQLite3]\nDriver = %s\n' "$driver" >"$work/$side/odbcinst.ini"
  printf '[compare_db]\nDriver = SQLite3\nDatabase = %s\n' "$work/$side/db.sqlite" >"$work/$side/odbc.ini"
done
printf '%b' "CREATE TABLE t (a INTEGER, b TEXT);\r\nINSERT INTO t VALUES (1, 'two\r\nlines');\r\n" \
  "INSERT INTO t\r\nVALUES (2, 'ctrl-z \x1a inside');\r\n/* a comment line\r\nSELECT * FROM t;\r\n" \
  "SELECT nope FROM t\r\nGO\r\nUPDATE t SET a = a + 1;\r\n" >"$work/script.sql"

set +e
ODBCSYSINI=$work/linux ODBCINI=$work/linux/odbc.ini "$linux_cli" --dsn compare_db "$work/script.sql" \
  >"$work/linux.out" 2>"$work/linux.err"
linux_status=$?
NRV_WINE_ODBC_FROM=$work/windows "$wine_run" "$windows_cli" --dsn compare_db "Z:$work/script.sql" \
  >"$work/windows.out" 2>"$work/windows.err"
windows_status=$?
set -e

python3 - "$work" "$linux_status" "$windows_status" <<'PY'
import re, sys
work, linux_status, windows_status = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
linux = open(f"{work}/linux.out", "rb").read()
windows = open(f"{work}/windows.out", "rb").read()
def untimed(log, end):
    return re.sub(rb"Time taken to run: [^\r\n]*" + end, b"", log)
expected = untimed(re.sub(rb"(?<!\r)\n", b"\r\n", linux), b"\r\n")
got = untimed(windows, b"\r\n")
ok = True
if windows_status != linux_status:
    print(f"exit status: Linux {linux_status}, Windows {windows_status}"); ok = False
if b"\r\r\n" in windows:
    print("the Windows log has CR CR LF"); ok = False
if got != expected:
    print("the logs differ:\n--- Linux (line ends made CR LF)\n" + repr(expected) + "\n--- Windows\n" + repr(got)); ok = False
if linux.count(b"Time taken") != windows.count(b"Time taken") or linux.count(b"Time taken") == 0:
    print("time lines differ in number"); ok = False
sys.exit(0 if ok else 1)
PY
