#!/usr/bin/env bash
# Checks that every tracked C and C++ file is laid out as .clang-format says; run by ./test.
# Prints the files that differ and what to run, and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r -d '' file; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z '*.c' '*.cpp' '*.h')
[ ${#unformatted[@]} -eq 0 ] && exit 0
echo "Not laid out as .clang-format says (run: clang-format -i FILE):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
exit 1
