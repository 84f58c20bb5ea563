#!/usr/bin/env bash
# Fails when the command line takes an option that its manual page does not
# name: every "--option" the parser compares against must stand in the page
# (as roff writes it, \-\-option).
# usage: check-options.sh COMMANDLINE.cpp MANUAL.1
set -euo pipefail
missing=()
while read -r option; do
  roff="${option//-/\\-}"
  grep -qF -- "$roff" "$2" || missing+=("$option")
done < <(grep -o '"--[a-z][a-z-]*"' "$1" | tr -d '"' | sort -u)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "$(basename "$2") does not document: ${missing[*]}" >&2
  exit 1
fi
echo "$(basename "$2") documents every option of $(basename "$1")"
