#!/usr/bin/env bash
# Builds the reader's fuzz target with clang and runs it for the given number
# of seconds (default 60) from the seed corpus; prints the executions done.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target reader_fuzz -j "$(nproc)"
work=build/fuzz/corpus
mkdir -p "$work"
cp -n fuzz/corpus/* "$work"/
build/fuzz/fuzz/reader_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$work" 2>build/fuzz/reader_fuzz.log \
  || { tail -40 build/fuzz/reader_fuzz.log; exit 1; }
grep -E 'stat::number_of_executed_units' build/fuzz/reader_fuzz.log | sed 's/^stat::number_of_executed_units: */reader fuzz: executions: /'
