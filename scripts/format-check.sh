#!/usr/bin/env bash
# Fails when a tracked C++ source or header is not as clang-format (with the
# committed .clang-format) would write it, and names each such file.
#   bash scripts/format-check.sh          check
#   bash scripts/format-check.sh --fix    format them in place
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "format-check: $clang_format not found (apt-get install clang-format)" >&2
  exit 1
fi
files=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && files+=("$file")  # not one deleted but not yet committed
done < <(git ls-files -z -- '*.cc' '*.h')
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r "$clang_format" -i
  exit 0
fi
# One clang-format run over every file: it names each file it would change.
status=0
report=$(printf '%s\0' "${files[@]}" |
  xargs -0 -r "$clang_format" --dry-run -Werror 2>&1 >/dev/null) || status=$?
mapfile -t unformatted < <(
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
    <<<"$report" | sort -u
)
if ((status != 0 && ${#unformatted[@]} == 0)); then
  echo "format-check: $clang_format failed:" >&2
  head -n 20 <<<"$report" >&2
  exit 1
fi
if ((${#unformatted[@]})); then
  echo "== not formatted (bash scripts/format-check.sh --fix):"
  printf '   %s\n' "${unformatted[@]}"
  exit 1
fi
echo "== formatting: ${#files[@]} files as clang-format writes them"
