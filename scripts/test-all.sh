#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the reader's fuzz
# target for a bounded time, then the whole suite once normally, the Windows
# build's suites under Wine, and the whole suite once under AddressSanitizer +
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

# Once the Debian packages are in, nothing below may write /etc or the user's
# own ODBC files.
bash scripts/setup.sh --packages-only
bash scripts/machine-odbc-check.sh snapshot build/machine-odbc.sha256

bash scripts/setup.sh ci
bash scripts/fuzz.sh "${NRV_FUZZ_SECONDS:-60}"
ctest --preset ci -j "$(nproc)"

# The Windows build, cross-built with mingw-w64, and its suites under Wine
# (after ci: its command-line log is compared with the Linux program's).
bash scripts/setup.sh windows
ctest --preset windows -j "$(nproc)"

bash scripts/setup.sh asan
ctest --preset asan -j "$(nproc)"

# The repository alone: a clone with nothing beside it builds and passes.
bash scripts/clone-test.sh
# The Debian package, installed, run, removed and purged on this machine.
bash scripts/package-test.sh

bash scripts/machine-odbc-check.sh compare build/machine-odbc.sha256
