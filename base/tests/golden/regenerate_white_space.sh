#!/usr/bin/env bash
# Regenerates white_space.txt, the White_Space ranges of the Unicode
# character database (PropList.txt from Debian's unicode-data package), which
# the white-space test checks every code point against.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
props=/usr/share/unicode/PropList.txt
{
  echo "# The White_Space ranges of $(head -1 "$props" | tr -d '# ')"
  echo "# Regenerate with regenerate_white_space.sh beside this file."
  grep -E '^[0-9A-F.]+ +; White_Space ' "$props" | cut -d' ' -f1
} > "$here/white_space.txt"
