#!/usr/bin/env bash
# Compares two release folders (tools/release.sh) file by file: both must
# hold the same files with the same bytes. For each pair that differs,
# diffoscope (Debian's diffoscope) shows what differs, down to the entry of an
# archive and the byte of a program; any difference fails.
#   tests/release/compare_releases.sh FIRST_FOLDER SECOND_FOLDER
set -euo pipefail
first=$1
second=$2
differences=0
names=$( (ls -A "$first"; ls -A "$second") | LC_ALL=C sort -u)
[ -n "$names" ] || { echo "compare_releases: both folders are empty" >&2; exit 1; }
while IFS= read -r name; do
  if [ ! -f "$first/$name" ] || [ ! -f "$second/$name" ]; then
    echo "DIFFERS: $name is in one release only"
    differences=$((differences + 1))
  elif cmp -s "$first/$name" "$second/$name"; then
    echo "same: $name ($(stat -c %s "$first/$name") bytes)"
  else
    echo "DIFFERS: $name; diffoscope shows how:"
    diffoscope "$first/$name" "$second/$name" || true
    differences=$((differences + 1))
  fi
done <<<"$names"
echo "compare_releases: $differences differences"
[ "$differences" = 0 ]
