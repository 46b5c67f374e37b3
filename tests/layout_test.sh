#!/usr/bin/env bash
# Checks that HACKING.md's layout names every tracked file: by its path in
# backticks anywhere in HACKING.md, or by its name in backticks in the row of
# the layout's table that names its folder (`web/page/`, say). A file added
# without a word in the map fails, naming the file.
#
#   usage: tests/layout_test.sh [HACKING.md]   (from anywhere in the checkout)
#
# Needs git; outside a git checkout (a source tarball) it is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
map=${1:-HACKING.md}
if ! files=$(git ls-files 2>/dev/null) || [ -z "$files" ]; then
    echo "SKIP: not a git checkout, so no list of tracked files"
    exit 0
fi
# The layout's table rows: those whose first cell is a path in backticks.
# shellcheck disable=SC2016 # the backticks are Markdown's, not the shell's
rows=$(grep -E '^\| `[^`]+` ' "$map")
missing=()
while IFS= read -r file; do
    grep -qF "\`$file\`" "$map" && continue
    folder=$(dirname "$file")
    name=$(basename "$file")
    # The row of its folder: "| `FOLDER/` |" or "| `FOLDER/`, ..." as its first cell.
    if [ "$folder" != . ] &&
        grep -F "| \`$folder/\`" <<<"$rows" | grep -qF "\`$name\`"; then
        continue
    fi
    missing+=("$file")
done <<<"$files"
if [ ${#missing[@]} -gt 0 ]; then
    echo "FAIL: $map names nowhere these tracked files:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
fi
echo "ok: $map names all $(wc -l <<<"$files") tracked files"
