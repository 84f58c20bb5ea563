#!/usr/bin/env bash
# Builds the readers' fuzz targets with clang and runs each for the given
# number of seconds (default 60) from its seed corpus; prints the executions
# done.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target reader_fuzz pg_reader_fuzz -j "$(nproc)"
# target, seed folder
run() {
  local work=build/fuzz/$1-corpus log=build/fuzz/$1.log
  mkdir -p "$work"
  cp -n "$2"/* "$work"/
  build/fuzz/fuzz/$1 -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 "$work" 2>"$log" \
    || { tail -40 "$log"; exit 1; }
  grep -E 'stat::number_of_executed_units' "$log" | sed "s/^stat::number_of_executed_units: */$1: executions: /"
}
run reader_fuzz fuzz/corpus
# The psql-rule reader starts from the scripts its agreement test holds.
run pg_reader_fuzz tests/script/pg_corpus
