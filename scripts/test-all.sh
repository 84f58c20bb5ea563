#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite once
# normally and once under AddressSanitizer + UndefinedBehaviorSanitizer, then
# the reader's fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh ci
ctest --preset ci -j "$(nproc)"

bash scripts/setup.sh asan
ASAN_OPTIONS=detect_leaks=1 ctest --preset asan -j "$(nproc)"

if [ -x scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh "${NRV_FUZZ_SECONDS:-60}"
fi
