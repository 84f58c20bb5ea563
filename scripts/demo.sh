#!/usr/bin/env bash
# Installs what is missing, builds, registers a user data source over a local
# SQLite database and runs the demo script against it, showing the log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh ci

dsn=NrvSqlDiveviDemo
db="$PWD/build/demo/demo.db"
mkdir -p build/demo
rm -f "$db"
# Debian's libsqliteodbc registers the "SQLite3" driver machine-wide; the data
# source goes into this user's own ODBC file (~/.odbc.ini, or $ODBCINI).
printf '[%s]\nDriver = SQLite3\nDescription = Norvane SQL Divevi demo\nDatabase = %s\n' "$dsn" "$db" \
  > build/demo/dsn.ini
odbcinst -i -s -h -f build/demo/dsn.ini >/dev/null

echo "Running demo/demo.sql against the data source $dsn ($db):"
echo
# The demo fails one statement on purpose, to show an error in the log: exit
# status 1 (the script ran to its end, a statement failed) is what it expects.
status=0
build/ci/src/cli/nrvsqldivevi-cli --dsn "$dsn" demo/demo.sql || status=$?
[ "$status" -le 1 ] || exit "$status"
