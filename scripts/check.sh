#!/usr/bin/env bash
# The contributor's gate, run before a change is sent: builds the ci preset,
# checks that the tree is clean (scripts/check-tree.sh) and runs the ci suite.
# It installs nothing and writes nothing outside build/: when a package is
# missing it names it and stops. CI runs the full gate, scripts/test-all.sh.
#   NRV_JOBS=4 bash scripts/check.sh    # default: every processor
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${NRV_JOBS:-$(nproc)}"

bash scripts/setup.sh --for build,demo,dialog,test --check --packages-only
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
bash scripts/check-tree.sh build/ci
ctest --preset ci -j "$jobs"
