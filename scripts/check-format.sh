#!/usr/bin/env bash
# Checks every tracked C++ source against .clang-format with clang-format 14 (other versions
# format differently) and names the files it would change. Changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ]; then
  echo "format check: clang-format 14 not found (scripts/install-deps.sh --test installs it)" >&2
  exit 2
fi

bad=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue  # deleted in the working tree, not yet in the index
  "$tool" --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')

if [ ${#bad[@]} -gt 0 ]; then
  echo "format check: ${#bad[@]} file(s) not formatted (fix with: $tool -i FILE):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "format check: clean"
