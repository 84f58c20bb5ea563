#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. Everything it starts (a
# PostgreSQL server on loopback) and writes (scripts, databases, a private ODBC
# configuration) lives under build/bench and is stopped / left there.
#
#   bash bench/run.sh [reader|split|reports|memory|statements|log|store|modes|transaction|listing|all]   (default: all)
#   BENCH_READER_MB=1024 BENCH_STATEMENTS=10000 override the sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"
root="$PWD/build/bench"
work="$root/work"
mkdir -p "$work"

bash scripts/setup.sh --packages-only
if ! command -v /usr/bin/time >/dev/null; then
  apt-get install -y -qq time >/dev/null
fi
cmake -S . -B "$root" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNRV_BUILD_BENCH=ON -DNRV_BUILD_TESTS=OFF >/dev/null
cmake --build "$root" -j "${BENCH_JOBS:-$(nproc)}" >/dev/null
cli="$root/src/cli/nrvsqldivevi-cli"
floor="$root/bench/odbc_floor"

# A private ODBC configuration: nothing of the machine's is read or changed.
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
mkdir -p "$ODBCSYSINI"
# The drivers' folder of this machine (/usr/lib/<multiarch>/odbc on Debian).
drv=""
for dir in /usr/lib/*/odbc /usr/lib/odbc /usr/lib64/odbc; do
  if [ -f "$dir/libsqlite3odbc.so" ]; then drv="$dir"; break; fi
done
[ -n "$drv" ] || { echo "run.sh: the SQLite ODBC driver libsqlite3odbc.so is missing (Debian package libsqliteodbc)" >&2; exit 1; }
cat > "$ODBCSYSINI/odbcinst.ini" <<INI
[SQLite3]
Driver = $drv/libsqlite3odbc.so
[PostgreSQL ANSI]
Driver = $drv/psqlodbca.so
INI

pg_started=""
start_pg() {
  local bin data port
  bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  data="$work/pg"
  rm -rf "$data" && mkdir -p "$data"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  local as=()
  if [ "$(id -u)" -eq 0 ]; then chown postgres "$data"; as=(runuser -u postgres --); fi
  "${as[@]}" "$bin/initdb" -D "$data/db" -A trust -U postgres --no-sync >/dev/null
  "${as[@]}" "$bin/pg_ctl" -D "$data/db" -l "$data/db/server.log" \
    -o "-p $port -k $data -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off" -w start >/dev/null
  pg_started="${as[*]} $bin/pg_ctl -D $data/db -m fast stop"
  PGPORT=$port
  export PGPORT
}
stop_pg() { if [ -n "$pg_started" ]; then $pg_started >/dev/null || true; pg_started=""; fi; }
trap stop_pg EXIT

# The private odbc.ini: PREFIX_sqlite on SQLITE_FILE and PREFIX_pg on the
# benchmark's PostgreSQL server (start_pg first).
write_data_sources() {
  cat > "$ODBCINI" <<INI
[$1_sqlite]
Driver = SQLite3
Database = $2
[$1_pg]
Driver = PostgreSQL ANSI
Servername = 127.0.0.1
Port = $PGPORT
Database = postgres
Username = postgres
INI
}

now() { date +%s.%N; }
elapsed() { python3 -c "import sys; print(f'{float(sys.argv[2])-float(sys.argv[1]):.2f}')" "$1" "$2"; }

bench_reader() {
  local mb="${BENCH_READER_MB:-1024}"
  echo "== Reader throughput ($mb MB scripts; limit = POSIX getline loop over the same file)"
  [ -f "$work/long_pg.sql" ] && [ "$(stat -c %s "$work/short.sql")" -ge $((mb * 1048576)) ] || "$root/bench/reader_bench" --make "$work" "$mb"
  "$root/bench/reader_bench" "$work/short.sql" "$work/long.sql" "$work/long_pg.sql"
}

bench_split() {
  local mb="${BENCH_READER_MB:-1024}"
  echo "== --split of the $mb MB short-statement script against wc -l (best of 2)"
  [ -f "$work/short.sql" ] && [ "$(stat -c %s "$work/short.sql")" -ge $((mb * 1048576)) ] || "$root/bench/reader_bench" --make "$work" "$mb"
  local best_wc="" best_split="" t0 t1 one
  for _ in 1 2; do
    t0=$(now); wc -l "$work/short.sql" >/dev/null; t1=$(now); one=$(elapsed "$t0" "$t1")
    if [ -z "$best_wc" ] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$one" "$best_wc"; then best_wc=$one; fi
    t0=$(now); "$cli" --split "$work/short.sql" >/dev/null; t1=$(now); one=$(elapsed "$t0" "$t1")
    if [ -z "$best_split" ] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$one" "$best_split"; then best_split=$one; fi
  done
  printf '%-24s %10s %10s\n' "tool" "seconds" "vs wc -l"
  printf '%-24s %10s %10s\n' "wc -l" "$best_wc" "1.00"
  printf '%-24s %10s %10s\n' "nrvsqldivevi-cli --split" "$best_split" \
    "$(python3 -c "import sys; print(f'{float(sys.argv[1])/float(sys.argv[2]):.1f}')" "$best_split" "$best_wc")"
}

bench_reports() {
  local n="${BENCH_REPORT_STATEMENTS:-1000000}"
  echo "== --junit and --json on $n one-row SELECTs (SQLite, --session): time and peak RSS (best of 2)"
  local shm
  shm=$(mktemp -d /dev/shm/nrvbench.XXXXXX)
  printf '[reports_sqlite]\nDriver = SQLite3\nDatabase = %s\n' "$shm/reports.db" > "$ODBCINI"
  python3 - "$work/reports.sql" "$n" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(int(sys.argv[2])):
        f.write(f"SELECT {i} AS n;\n")
PY
  printf '%-18s %10s %16s %18s\n' "reports" "seconds" "peak RSS (KB)" "vs no report"
  local base_s="" base_rss="" label args
  for label in none junit json both; do
    case $label in
      none) args=() ;;
      junit) args=(--junit "$shm/r.xml") ;;
      json) args=(--json "$shm/r.jsonl") ;;
      both) args=(--junit "$shm/r.xml" --json "$shm/r.jsonl") ;;
    esac
    # The better of two runs, as other work on the machine moves single ones.
    local secs="" rss="" s r
    for _ in 1 2; do
      /usr/bin/time -o "$work/time.txt" -f '%e %M' "$cli" --session --dsn reports_sqlite "${args[@]}" "$work/reports.sql" >/dev/null 2>&1 || true
      read -r s r < <(tail -1 "$work/time.txt")
      if [ -z "$secs" ] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$s" "$secs"; then secs=$s rss=$r; fi
    done
    if [ "$label" = none ]; then base_s=$secs base_rss=$rss; fi
    printf '%-18s %10s %16s %18s\n' "$label" "$secs" "$rss" \
      "$(python3 -c "import sys; s,r,bs,br=map(float,sys.argv[1:]); print(f'{s/bs:.2f}x, {(r-br)/1024:+.1f} MB')" "$secs" "$rss" "$base_s" "$base_rss")"
    rm -f "$shm/r.xml" "$shm/r.jsonl"
  done
  rm -rf "$shm"
}

bench_memory() {
  echo "== Peak resident memory of nrvsqldivevi-cli against SQLite, by script size (1 MB statements)"
  printf '[mem_sqlite]\nDriver = SQLite3\nDatabase = %s\n' "$work/mem.db" > "$ODBCINI"
  printf '%-10s %12s %14s\n' "script" "seconds" "peak RSS (KB)"
  for mb in 10 100 1024; do
    local f="$work/mem_$mb.sql"
    if [ ! -f "$f" ]; then
      python3 - "$f" "$mb" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
body = "x" * (1024 * 1024 - 64)
with open(path, "w") as f:
    for i in range(mb):
        f.write(f"SELECT length('{body}') AS n{i};\n")
PY
    fi
    local t0 t1 rss
    t0=$(now)
    /usr/bin/time -o "$work/time.txt" -f '%M' "$cli" --dsn mem_sqlite "$f" >/dev/null 2>&1
    rss=$(tail -1 "$work/time.txt")
    t1=$(now)
    printf '%-10s %12s %14s\n' "${mb} MB" "$(elapsed "$t0" "$t1")" "$rss"
  done
}

bench_big_statement() {
  echo "== Peak resident memory for one large statement: nrvsqldivevi-cli against the ODBC floor"
  echo "   (the floor holds the statement once and makes the same driver calls; what it needs"
  echo "   beyond the statement is the driver's)"
  start_pg
  write_data_sources big "$work/big.db"
  printf '%-8s %-10s %-18s %10s %16s %8s\n' "database" "statement" "tool" "seconds" "peak RSS (KB)" "x size"
  for mb in ${BENCH_BIG_MB:-100 500}; do
    local f="$work/big_$mb.sql"
    if [ ! -f "$f" ]; then
      python3 - "$f" "$mb" <<'PY2'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    f.write("SELECT length('" + "x" * (mb * 1000 * 1000) + "') AS n;\n")
PY2
    fi
    for db in ${BENCH_DATABASES:-sqlite pg}; do
      for tool in floor cli; do
        local t0 t1 rss
        t0=$(now)
        case $tool in
          floor) /usr/bin/time -o "$work/time.txt" -f '%M' "$floor" "big_$db" "$f" >/dev/null 2>&1 || echo "odbc_floor failed" >&2 ;;
          cli) /usr/bin/time -o "$work/time.txt" -f '%M' "$cli" --dsn "big_$db" "$f" >/dev/null 2>&1 || echo "nrvsqldivevi-cli failed" >&2 ;;
        esac
        t1=$(now)
        rss=$(tail -1 "$work/time.txt")
        printf '%-8s %-10s %-18s %10s %16s %8s\n' "$db" "${mb} MB" \
          "$([ $tool = cli ] && echo nrvsqldivevi-cli || echo 'ODBC floor')" "$(elapsed "$t0" "$t1")" "$rss" \
          "$(python3 -c "import sys; print(f'{int(sys.argv[1])*1024/(int(sys.argv[2])*1e6):.2f}')" "$rss" "$mb")"
      done
    done
  done
  stop_pg
}

bench_statements() {
  local n="${BENCH_STATEMENTS:-10000}"
  echo "== Per-statement cost: $n single-row INSERTs and $n SELECTs (ratio to the ODBC floor of this design)"
  # The SQLite file lives in memory-backed storage, so that disk flushes, which
  # vary from run to run, do not hide the cost of the calls.
  local shm
  shm=$(mktemp -d /dev/shm/nrvbench.XXXXXX)
  start_pg
  write_data_sources bench "$shm/stmt.db"
  python3 - "$work" "$n" <<'PY'
import sys
work, n = sys.argv[1], int(sys.argv[2])
with open(f"{work}/inserts.sql", "w") as f:
    for i in range(n):
        f.write(f"INSERT INTO bench VALUES ({i}, 'name {i}');\n")
with open(f"{work}/selects.sql", "w") as f:
    for i in range(n):
        f.write(f"SELECT id, name FROM bench WHERE id = {i % 1000};\n")
with open(f"{work}/reset.sql", "w") as f:
    f.write("DROP TABLE IF EXISTS bench;\nCREATE TABLE bench (id INT, name VARCHAR(40));\n")
    for i in range(1000):
        f.write(f"INSERT INTO bench VALUES ({i}, 'seed {i}');\n")
PY
  rm -f "$shm/stmt.db"
  printf '%-10s %-8s %-18s %10s %10s\n' "database" "workload" "tool" "seconds" "ratio"
  for db in ${BENCH_DATABASES:-sqlite pg}; do
    for load in inserts selects; do
      local tools=(floor cli isql)
      [ "$db" = pg ] && tools+=(psql)
      # The best of a few rounds, the tools taking turns within each round, so
      # that what the database has been through (catalog churn from the
      # resets, caches) weighs on every tool alike.
      declare -A best=()
      local r tool
      for r in $(seq "${BENCH_REPEAT:-3}"); do
        for tool in "${tools[@]}"; do
          "$cli" --dsn "bench_$db" "$work/reset.sql" >/dev/null 2>&1 || true
          local t0 t1 one
          t0=$(now)
          case $tool in
            floor) "$floor" "bench_$db" "$work/$load.sql" 2>/dev/null || echo "odbc_floor failed" >&2 ;;
            cli) "$cli" --dsn "bench_$db" "$work/$load.sql" >/dev/null 2>&1 || [ $? -le 1 ] || echo "nrvsqldivevi-cli stopped early" >&2 ;;
            isql) isql -b "bench_$db" < "$work/$load.sql" >/dev/null 2>&1 || echo "isql failed" >&2 ;;
            psql) psql -X -q -h 127.0.0.1 -p "$PGPORT" -U postgres -d postgres -f "$work/$load.sql" >/dev/null 2>&1 || echo "psql failed" >&2 ;;
          esac
          t1=$(now)
          one=$(elapsed "$t0" "$t1")
          if [ -z "${best[$tool]:-}" ] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$one" "${best[$tool]}"; then
            best[$tool]=$one
          fi
        done
      done
      for tool in "${tools[@]}"; do
        local label=$tool
        case $tool in
          floor) label="ODBC floor (C++)" ;; cli) label="nrvsqldivevi-cli" ;; isql) label="isql -b" ;; psql) label="psql -f" ;;
        esac
        printf '%-10s %-8s %-18s %10s %10s\n' "$db" "$load" "$label" "${best[$tool]}" \
          "$(python3 -c "import sys; print(f'{float(sys.argv[1])/float(sys.argv[2]):.2f}')" "${best[$tool]}" "${best[floor]}")"
      done
      unset best
    done
  done
  stop_pg
  rm -rf "$shm"
}

bench_modes() {
  echo "== nrvsqldivevi-cli, default and --session, against isql -b, psql and the sqlite3 shell"
  local shm
  shm=$(mktemp -d /dev/shm/nrvbench.XXXXXX)
  start_pg
  # A role that logs on with SCRAM over loopback; its password is made for
  # this run and lives only in the private configuration under build/bench.
  local pw hba
  pw=$(python3 -c 'import secrets; print(secrets.token_hex(16))')
  hba=$(ls "$work"/pg/db/pg_hba.conf)
  printf 'local all all trust\nhost all scram 127.0.0.1/32 scram-sha-256\nhost all all 127.0.0.1/32 trust\n' > "$hba"
  psql -X -q -h 127.0.0.1 -p "$PGPORT" -U postgres -d postgres \
    -c "SET password_encryption = 'scram-sha-256'; CREATE ROLE scram LOGIN SUPERUSER PASSWORD '$pw'; SELECT pg_reload_conf();" >/dev/null
  write_data_sources bench "$shm/modes.db"
  # Private before the password goes in.
  chmod 600 "$ODBCINI"
  cat >> "$ODBCINI" <<INI
[bench_pgscram]
Driver = PostgreSQL ANSI
Servername = 127.0.0.1
Port = $PGPORT
Database = postgres
Username = scram
Password = $pw
INI
  python3 bench/modes.py "$work" "$cli" "$shm/modes.db" "$PGPORT" "$pw"
  stop_pg
  rm -rf "$shm"
}

bench_transaction() {
  echo "== --single-transaction on single-row INSERTs, against psql -1 -f and sqlite3 with BEGIN/COMMIT"
  local shm
  shm=$(mktemp -d /dev/shm/nrvbench.XXXXXX)
  start_pg
  write_data_sources tx "$shm/tx.db"
  python3 bench/transaction.py "$work" "$cli" "$shm/tx.db" "$PGPORT"
  stop_pg
  rm -rf "$shm"
}

bench_listing() {
  local rows="${BENCH_ROWS:-1000000}"
  echo "== A listing of $rows rows x 3 columns: time (best of ${BENCH_REPEAT:-3}) and peak memory by data source option"
  local shm
  shm=$(mktemp -d /dev/shm/nrvbench.XXXXXX)
  start_pg
  write_data_sources list "$shm/list.db"
  cat >> "$ODBCINI" <<INI
[list_sqlite_step]
Driver = SQLite3
Database = $shm/list.db
StepAPI = 1
INI
  local fetch
  for fetch in 100 1000 10000; do
    printf '[list_pg_fetch%s]\nDriver = PostgreSQL ANSI\nServername = 127.0.0.1\nPort = %s\nDatabase = postgres\nUsername = postgres\nUseDeclareFetch = 1\nFetch = %s\n' \
      "$fetch" "$PGPORT" "$fetch" >> "$ODBCINI"
  done
  sqlite3 "$shm/list.db" "CREATE TABLE big (id INT, name VARCHAR(40), amount NUMERIC(12,2));
    INSERT INTO big WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows) SELECT i, 'customer ' || i, i * 1.25 FROM n;"
  psql -X -q -h 127.0.0.1 -p "$PGPORT" -U postgres -d postgres \
    -c "CREATE TABLE big (id INT, name VARCHAR(40), amount NUMERIC(12,2))" \
    -c "INSERT INTO big SELECT i, 'customer ' || i, i * 1.25 FROM generate_series(1, $rows) i" \
    -c "VACUUM ANALYZE big" >/dev/null
  echo "SELECT id, name, amount FROM big;" > "$work/list.sql"
  printf '%-44s %10s %16s\n' "tool and data source" "seconds" "peak RSS (KB)"
  local runs=(
    "nrvsqldivevi-cli, SQLite|$cli --session --dsn list_sqlite $work/list.sql"
    "nrvsqldivevi-cli, SQLite StepAPI=1|$cli --session --dsn list_sqlite_step $work/list.sql"
    "isql -b, SQLite|isql -b list_sqlite"
    "nrvsqldivevi-cli, PostgreSQL|$cli --session --dsn list_pg $work/list.sql"
    "nrvsqldivevi-cli, PostgreSQL UseDeclareFetch Fetch=100|$cli --session --dsn list_pg_fetch100 $work/list.sql"
    "nrvsqldivevi-cli, PostgreSQL UseDeclareFetch Fetch=1000|$cli --session --dsn list_pg_fetch1000 $work/list.sql"
    "nrvsqldivevi-cli, PostgreSQL UseDeclareFetch Fetch=10000|$cli --session --dsn list_pg_fetch10000 $work/list.sql"
    "isql -b, PostgreSQL|isql -b list_pg"
    "psql -A, PostgreSQL|psql -X -q -A -h 127.0.0.1 -p $PGPORT -U postgres -d postgres -f $work/list.sql"
  )
  local entry label cmd r best rss t0 t1 one
  for entry in "${runs[@]}"; do
    label=${entry%%|*}
    cmd=${entry#*|}
    best=""
    for r in $(seq "${BENCH_REPEAT:-3}"); do
      t0=$(now)
      # shellcheck disable=SC2086
      /usr/bin/time -o "$work/time.txt" -f '%M' $cmd < "$work/list.sql" >/dev/null 2>&1 || echo "$label failed" >&2
      t1=$(now)
      one=$(elapsed "$t0" "$t1")
      rss=$(tail -1 "$work/time.txt")
      if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$one" "$best"; then
        best=$one
      fi
    done
    printf '%-44s %10s %16s\n' "$label" "$best" "$rss"
  done
  stop_pg
  rm -rf "$shm"
}

bench_log() {
  echo "== The dialog's log (offscreen): a million lines, then the copy to the clipboard"
  "$root/bench/log_bench" 1000000 1000
  echo "-- the same with the list updated every 5 lines, as a run of one-row statements does it"
  "$root/bench/log_bench" 200000 5
}

bench_store() {
  echo "== Loading a hand-edited machine store, by number of sections (best of 3)"
  "$root/bench/store_bench" 3000 30000 300000
}

case "$what" in
  log) bench_log ;;
  store) bench_store ;;
  reader) bench_reader ;;
  split) bench_split ;;
  reports) bench_reports ;;
  memory) bench_memory; bench_big_statement ;;
  statements) bench_statements ;;
  modes) bench_modes ;;
  transaction) bench_transaction ;;
  listing) bench_listing ;;
  all) bench_reader; bench_split; bench_reports; bench_memory; bench_big_statement; bench_log; bench_store; bench_statements; bench_modes; bench_transaction; bench_listing ;;
  *) echo "unknown benchmark: $what" >&2; exit 64 ;;
esac
