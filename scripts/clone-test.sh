#!/usr/bin/env bash
# Shows that the repository stands alone: clones the checkout's last commit
# into an empty folder with nothing beside it, builds the ci preset there and
# runs its whole test suite (the Access fixtures' suites among them), then
# checks that no generated build file names a path outside the clone.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$PWD"
me=clone-test.sh
jobs="${NRV_JOBS:-$(nproc)}"

git diff --quiet HEAD -- 2>/dev/null ||
  echo "$me: uncommitted changes are not in the clone; it tests the last commit" >&2

tmp="$(mktemp -d /tmp/nrv-clone.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
clone="$tmp/nrvsqldivevi"
git clone -q --no-checkout "$src" "$clone"
# The checkout's own HEAD, also when it is detached from every branch.
git -C "$clone" fetch -q "$src" HEAD
git -C "$clone" checkout -q --detach FETCH_HEAD
[ "$(ls -A "$tmp")" = nrvsqldivevi ] || { echo "$me: $tmp holds more than the clone" >&2; exit 1; }

cd "$clone"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

# Every path the build took must lie inside the clone: the checkout it came
# from, or a folder beside the clone, would mean the tree does not stand alone.
outside="$( { grep -rhoF "$src" build/ci --include=*.ninja --include=*.cmake --include=CMakeCache.txt || true
              grep -rhoE "$tmp/[A-Za-z0-9._+-]+" build/ci --include=*.ninja --include=*.cmake --include=CMakeCache.txt |
                grep -vx "$clone" || true; } | sort -u)"
if [ -n "$outside" ]; then
  echo "$me: the build in the clone names paths outside it:" >&2
  echo "$outside" >&2
  exit 1
fi
echo "$me: the clone at $clone built and passed its tests on its own"
