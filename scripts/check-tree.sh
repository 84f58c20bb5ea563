#!/usr/bin/env bash
# Fails when the tree is not clean: a C++ source that clang-format would
# change, trailing whitespace in a file that does not need it, or a finding of
# the clang-tidy checks in .clang-tidy on the sources the build compiles.
#   bash scripts/check-tree.sh [BUILD_DIR]    # default build/ci, configured already
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/ci}"
failed=0

# The tree's files, the ones not yet committed included.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard | while read -r f; do
    [ -f "$f" ] && echo "$f"; done)
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||')
fi
sources=()
for f in "${files[@]}"; do
  case "$f" in *.cpp|*.h) sources+=("$f") ;; esac
done

echo "check-tree: clang-format on ${#sources[@]} sources"
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "check-tree: run clang-format -i on the files above" >&2
  failed=1
fi

# Trailing blanks are content in SQL scripts and in expected logs (whose
# separator line is twelve blanks), as .editorconfig says; the dialog
# templates' tables read the same without them. Binary files are skipped.
echo "check-tree: trailing whitespace"
blank=0
for f in "${files[@]}"; do
  case "$f" in *.sql|*.expected) continue ;; esac
  grep -Iq . "$f" 2>/dev/null || continue
  if grep -nE '[[:blank:]]+$' "$f" | sed "s|^|$f:|" | grep .; then
    blank=1
  fi
done
if [ "$blank" -ne 0 ]; then
  echo "check-tree: trailing whitespace in the lines above" >&2
  failed=1
fi

# A clone must stand alone: no build or test step may read a folder beside
# the checkout, as a path climbing out of it through a sibling would.
echo "check-tree: paths out of the checkout"
outside='\.\./shared/'
for f in "${files[@]}"; do
  [ "$f" = scripts/check-tree.sh ] && continue
  grep -Iq . "$f" 2>/dev/null || continue
  if grep -nE "$outside" "$f" | sed "s|^|$f:|" | grep .; then
    echo "check-tree: the lines above reach outside the checkout" >&2
    failed=1
  fi
done

# The project's own sources that the build compiles; not the generated ones.
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-tree: $build/compile_commands.json is missing: configure the build first" >&2
  exit 1
fi
mapfile -t compiled < <(python3 - "$build/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
root = os.path.realpath(sys.argv[2])
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.split(os.sep)[0] in ("src", "tests", "bench", "fuzz"):
        print(path)
PY
)
echo "check-tree: clang-tidy on ${#compiled[@]} sources"
jobs="${NRV_TIDY_JOBS:-$(nproc)}"
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "${compiled[@]}" >"$build/clang-tidy.log" 2>&1; then
  grep -E 'error:|warning:|note:' "$build/clang-tidy.log" | grep -v 'warnings generated' >&2
  echo "check-tree: clang-tidy findings above (all of them in $build/clang-tidy.log)" >&2
  failed=1
fi

[ "$failed" -eq 0 ] && echo "check-tree: clean"
exit "$failed"
