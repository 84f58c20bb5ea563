#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the reader's fuzz
# target for a bounded time, then the whole suite once normally and once under
# AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh ci
bash scripts/fuzz.sh "${NRV_FUZZ_SECONDS:-60}"
ctest --preset ci -j "$(nproc)"

bash scripts/setup.sh asan
ctest --preset asan -j "$(nproc)"
