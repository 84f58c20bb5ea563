#!/usr/bin/env bash
# Installs what is missing for it (scripts/packages.txt's build and demo
# groups: a compiler, CMake, unixODBC, libsodium and the SQLite driver), builds
# the command-line program (preset cli), and runs the demo script against a
# local SQLite database, showing the log. The data source lives in a private ODBC
# configuration in build/demo (ODBCSYSINI and ODBCINI point there), so the
# demo writes neither /etc nor the user's own ODBC files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --for build,demo cli

dsn=NrvSqlDiveviDemo
demo="$PWD/build/demo"
db="$demo/demo.db"
mkdir -p "$demo"
rm -f "$db"
driver=""
for dir in /usr/lib/*/odbc /usr/lib/odbc; do
  if [ -f "$dir/libsqlite3odbc.so" ]; then driver="$dir/libsqlite3odbc.so"; break; fi
done
[ -n "$driver" ] || { echo "demo.sh: the SQLite ODBC driver libsqlite3odbc.so is missing (Debian package libsqliteodbc)" >&2; exit 1; }
printf '[SQLite3]\nDescription = SQLite 3 through libsqliteodbc\nDriver = %s\n' "$driver" >"$demo/odbcinst.ini"
printf '[%s]\nDriver = SQLite3\nDescription = Norvane SQL Divevi demo\nDatabase = %s\n' "$dsn" "$db" \
  >"$demo/odbc.ini"
export ODBCSYSINI="$demo" ODBCINI="$demo/odbc.ini"

echo "Running demo/demo.sql against the data source $dsn ($db):"
echo
# The demo fails one statement on purpose, to show an error in the log: exit
# status 1 (the script ran to its end, a statement failed) is what it expects.
status=0
build/cli/src/cli/nrvsqldivevi-cli --dsn "$dsn" demo/demo.sql || status=$?
[ "$status" -le 1 ] || exit "$status"
