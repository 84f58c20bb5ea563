#!/usr/bin/env bash
# Installs the Debian 12 packages the given purposes need (scripts/packages.txt
# groups them; default: every group) and builds the given CMake preset
# (default: ci). Safe to run again: it installs only what is missing.
#   bash scripts/setup.sh [--for GROUP[,GROUP...]] [--check] [PRESET | --packages-only]
# --check installs nothing: it names what is missing and fails if anything is.
set -euo pipefail
cd "$(dirname "$0")/.."
me=setup.sh
groups="" check=0 preset=ci
while [ "$#" -gt 0 ]; do
  case "$1" in
    --for) groups="${2:?$me: --for needs a list of groups}"; shift 2 ;;
    --check) check=1; shift ;;
    *) preset="$1"; shift ;;
  esac
done

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The packages of the groups asked for (all groups when none is named).
wanted_packages() {
  awk -v groups=",$groups," '
    /^[[:space:]]*(#|$)/ { next }
    /^\[.*\]$/ { group = substr($0, 2, length($0) - 2); known[group] = 1; next }
    groups == ",," || index(groups, "," group ",") { print }
    END {
      n = split(substr(groups, 2, length(groups) - 2), asked, ",")
      for (i = 1; i <= n; i++) if (!(asked[i] in known)) {
        print "setup.sh: scripts/packages.txt has no group " asked[i] > "/dev/stderr"; exit 64
      }
    }' scripts/packages.txt | sort -u
}

mapfile -t wanted < <(wanted_packages)
[ "${#wanted[@]}" -gt 0 ] || { echo "$me: no packages for \"$groups\"" >&2; exit 64; }
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$check" -eq 1 ]; then
    echo "$me: missing packages: ${missing[*]}" >&2
    echo "$me: install them with: bash scripts/setup.sh ${groups:+--for $groups }--packages-only" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

[ "$preset" = --packages-only ] && exit 0
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
