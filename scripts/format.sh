#!/usr/bin/env bash
# The sources in the house style (.clang-format): `scripts/format.sh` rewrites them in place,
# `scripts/format.sh --check` lists those that differ and fails. Generated code lives in the
# build trees and is never checked.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tool="${KAVLO_CLANG_FORMAT:-clang-format}"
mapfile -t files < <(find binding demo demoutil fuzz gl import include kavloutil model util widget bench tests \
  -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -not -path 'tests/data/*' | sort)
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    if ! "$tool" --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "format: these sources differ from the house style (scripts/format.sh rewrites them):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} sources in the house style"
else
  "$tool" -i "${files[@]}"
fi
