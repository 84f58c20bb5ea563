#!/usr/bin/env bash
# Checks that the build and the tests leave the machine's ODBC configuration
# and the user's own ODBC files alone:
#   machine-odbc-check.sh snapshot FILE   notes their checksums in FILE
#   machine-odbc-check.sh compare FILE    fails, naming each file, if one changed
# scripts/package-test.sh installs the package, which writes /etc/odbcinst.ini,
# and puts the file back as it was before it lets go of its lock; both steps
# here take that lock, so they never read the file in between.
set -euo pipefail
me=machine-odbc-check.sh
lock=/run/lock/nrvsqldivevi-package-test.lock
files=(/etc/odbcinst.ini /etc/odbc.ini "${ODBCINI:-$HOME/.odbc.ini}" "$HOME/.odbcinst.ini")

sums() {
  local f
  for f in "${files[@]}"; do
    if [ -e "$f" ]; then
      printf '%s  %s\n' "$(sha256sum <"$f" | cut -d' ' -f1)" "$f"
    else
      printf 'absent  %s\n' "$f"
    fi
  done
}

# Waits for a package test that is running (it made the lock file), sharing
# the lock with other readers.
locked_sums() {
  if [ -e "$lock" ]; then
    exec 9<"$lock"
    flock -s -w 3600 9 || { echo "$me: waited an hour for $lock" >&2; exit 1; }
  fi
  sums
}

case "${1:-}" in
  snapshot)
    [ -n "${2:-}" ] || { echo "usage: $me snapshot FILE" >&2; exit 1; }
    mkdir -p "$(dirname "$2")"
    locked_sums >"$2"
    ;;
  compare)
    [ -f "${2:-}" ] || { echo "usage: $me compare FILE (from an earlier snapshot)" >&2; exit 1; }
    now="$(locked_sums)"
    changed="$(diff <(cat "$2") <(echo "$now") | sed -n 's/^> [^ ]*  //p')" || true
    if [ -n "$changed" ]; then
      echo "$me: these files changed while the build and the tests ran; nothing of either may write them:" >&2
      echo "$changed" | sed 's/^/  /' >&2
      exit 1
    fi
    echo "$me: /etc/odbcinst.ini, /etc/odbc.ini and the user's ODBC files are unchanged"
    ;;
  *) echo "usage: $me snapshot FILE | compare FILE" >&2; exit 1 ;;
esac
