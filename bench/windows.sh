#!/usr/bin/env bash
# The Windows build under Wine beside the Linux build: the reader
# (bench/reader_bench on the same scripts) and the per-statement cost of
# nrvsqldivevi-cli (single-row INSERTs and SELECTs on SQLite, the database in
# /dev/shm; Wine's odbc32 hands the calls to the same unixODBC and driver).
# Both are Release builds: build/bench as bench/run.sh makes it, and
# build/bench-windows with the mingw-w64 toolchain. One Wine server serves
# the whole run, started before any clock, as a Windows session has one.
# Prints the figures and the ratio Windows / Linux (time) or Linux / Windows
# (throughput): 1.00 is no cost.
#
#   bash bench/windows.sh     BENCH_READER_MB=200 BENCH_STATEMENTS=5000 override the sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --packages-only
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNRV_BUILD_BENCH=ON \
  -DNRV_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j 6 >/dev/null
cmake -S . -B build/bench-windows -G Ninja --toolchain cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DNRV_BUILD_BENCH=ON -DNRV_BUILD_TESTS=OFF -DNRV_BUILD_GUI=OFF >/dev/null
cmake --build build/bench-windows -j 6 >/dev/null
linux=build/bench
windows=build/bench-windows

work=$(mktemp -d /dev/shm/nrvwinbench.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
bash tests/windows/make-prefix.sh "$WINEPREFIX"
export ODBCSYSINI=$work/odbc ODBCINI=$work/odbc/odbc.ini
mkdir -p "$ODBCSYSINI"
driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -1)
printf '[SQLite3]\nDriver = %s\n' "$driver" >"$ODBCSYSINI/odbcinst.ini"
printf '[bench_linux]\nDriver = SQLite3\nDatabase = %s\n[bench_windows]\nDriver = SQLite3\nDatabase = %s\n' \
  "$work/linux.db" "$work/windows.db" >"$ODBCINI"
wineserver -p
wine cmd /c exit >/dev/null 2>&1

echo "== Reader: bench/reader_bench, Linux then Windows under Wine"
"$linux/bench/reader_bench" --make "$work" "${BENCH_READER_MB:-200}"
"$linux/bench/reader_bench" "$work/short.sql" "$work/long.sql"
wine "$windows/bench/reader_bench.exe" "Z:$work/short.sql" "Z:$work/long.sql" | tr -d '\r'
rm -f "$work/short.sql" "$work/long.sql"

n=${BENCH_STATEMENTS:-5000}
python3 - "$work" "$n" <<'PY'
import sys
work, n = sys.argv[1], int(sys.argv[2])
with open(f"{work}/reset.sql", "w") as f:
    f.write("DROP TABLE IF EXISTS bench;\nCREATE TABLE bench (id INT, name VARCHAR(40));\n")
with open(f"{work}/inserts.sql", "w") as f:
    for i in range(n):
        f.write(f"INSERT INTO bench VALUES ({i}, 'name {i}');\n")
with open(f"{work}/selects.sql", "w") as f:
    for i in range(n):
        f.write(f"SELECT id, name FROM bench WHERE id = {i % 1000};\n")
PY
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s.%N); python3 -c "print(f'{$t1-$t0:.2f}')"; }
min() { python3 -c "import sys; print(min(sys.argv[1:], key=float))" "$@"; }
linux_cli() { "$linux/src/cli/nrvsqldivevi-cli" --dsn bench_linux "$work/$1.sql"; }
windows_cli() { wine "$windows/src/cli/nrvsqldivevi-cli.exe" --dsn bench_windows "Z:$work/$1.sql"; }

echo "== Per statement: nrvsqldivevi-cli, $n statements on SQLite (best of three, tools taking turns)"
printf '%-28s %10s %10s %8s %12s\n' "workload" "Linux (s)" "Windows (s)" "ratio" "ms/statement"
for load in inserts selects; do
  l=() w=()
  for _ in 1 2 3; do
    if [ "$load" = inserts ]; then linux_cli reset >/dev/null 2>&1; fi
    l+=("$(seconds linux_cli "$load")")
    if [ "$load" = inserts ]; then windows_cli reset >/dev/null 2>&1; fi
    w+=("$(seconds windows_cli "$load")")
  done
  lb=$(min "${l[@]}") wb=$(min "${w[@]}")
  printf '%-28s %10s %10s %8s %6s %5s\n' "$load" "$lb" "$wb" \
    "$(python3 -c "print(f'{$wb/$lb:.2f}')")" \
    "$(python3 -c "print(f'{1000*$lb/$n:.2f}')")" "$(python3 -c "print(f'{1000*$wb/$n:.2f}')")"
done
echo "== Start-up alone: --help"
printf '%-28s %10s %10s\n' "--help" "$(seconds "$linux/src/cli/nrvsqldivevi-cli" --help)" \
  "$(seconds wine "$windows/src/cli/nrvsqldivevi-cli.exe" --help)"
