#!/usr/bin/env bash
# Fails when the command line and its manual page are out of step: every
# "--option" the parser compares against must stand in the page (as roff
# writes it, \-\-option). Given the program's sources as well, also every exit
# status (the kExit... constants), every word the JSON summary gives for how a
# run ended and for its transaction, and every field of the JSON report must
# stand in the page, and the statuses and words in the usage text too.
# usage: check-options.sh COMMANDLINE.cpp MANUAL.1 [CLIMAIN.cpp RUNREPORT.cpp JSONREPORT.cpp]
set -euo pipefail
cmdline="$1" manual="$2"
missing=()
while read -r option; do
  roff="${option//-/\\-}"
  grep -qF -- "$roff" "$manual" || missing+=("$option")
done < <(grep -o '"--[a-z][a-z-]*"' "$cmdline" | tr -d '"' | sort -u)

if [ "$#" -ge 5 ]; then
  climain="$3" runreport="$4" jsonreport="$5"
  # The usage text's exit-status paragraph, from "status:" to the text's end.
  usage_status=$(awk '/status:/ { on = 1 } on { print } on && /";$/ { exit }' "$cmdline")
  exit_section=$(awk '/^\.SH EXIT STATUS/ { on = 1; next } /^\.SH / { on = 0 } on' "$manual")
  while read -r status; do
    grep -qx "\.B $status" <<<"$exit_section" || missing+=("exit status $status")
    grep -qw -- "$status" <<<"$usage_status" || missing+=("exit status $status (in --help)")
  done < <(grep -o 'constexpr int kExit[A-Za-z]* = [0-9]*' "$climain" | grep -o '[0-9]*$' | sort -un)
  # The words of the functions that name how a run ended and its transaction.
  words() { awk -v f="$2" '$0 ~ f"\\(" { on = 1 } on { print } on && /^}/ { exit }' "$1" |
              grep -o '"[a-z_]*"' | tr -d '"' | sort -u; }
  while read -r word; do
    grep -qw -- "$word" "$manual" || missing+=("JSON value $word")
    grep -qw -- "$word" "$cmdline" || missing+=("JSON value $word (in --help)")
  done < <(words "$climain" EndedWord; words "$runreport" TransactionWord)
  while read -r field; do
    grep -qF -- "\"$field\":" "$manual" || missing+=("JSON field $field")
  done < <(grep -o '{"[a-z_]*",\|\["[a-z_]*"\]' "$jsonreport" | grep -o '[a-z_]*' | sort -u)
fi

if [ "${#missing[@]}" -gt 0 ]; then
  printf '%s does not document: %s\n' "$(basename "$manual")" "$(IFS=,; echo "${missing[*]}")" >&2
  exit 1
fi
echo "$(basename "$manual") documents every option of $(basename "$cmdline")${3:+, and every exit status and report value}"
