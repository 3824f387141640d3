#!/usr/bin/env bash
# Shows that tests/release/compare_releases.sh can fail, before CI trusts it
# to pass: on two small folders that differ in one byte of one file (the same
# size), and on two where a file is in one folder alone (either one), it must
# fail and name the file; on two folders with the same files and bytes it
# must pass.
#   tests/release/self_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=0

# A small release: a text file, a binary file and a checksum list.
make_folder() {
  mkdir "$1"
  printf 'quorvel 0.1\n' > "$1/README.md"
  head -c 3000 /dev/zero | tr '\0' 'x' > "$1/quorvel.bin"
  printf '0  README.md\n' > "$1/SHA256SUMS"
}

# expect pass|fail NAME FIRST SECOND [a file that a failure must name]
expect() {
  local want=$1 case=$2 first=$3 second=$4 named=${5:-} got=pass
  tests/release/compare_releases.sh "$first" "$second" > "$work/$case.log" 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    cat "$work/$case.log"
    echo "self_test: $case: the comparison should $want, and it did not" >&2
    problems=$((problems + 1))
  elif [ -n "$named" ] && ! grep -q "^DIFFERS: $named\b" "$work/$case.log"; then
    cat "$work/$case.log"
    echo "self_test: $case: the comparison failed without naming $named" >&2
    problems=$((problems + 1))
  else
    echo "self_test: $case: the comparison did $want, as it should"
  fi
}

make_folder "$work/first"
make_folder "$work/same"
expect pass same-files "$work/first" "$work/same"

make_folder "$work/one-byte"
printf 'y' | dd of="$work/one-byte/quorvel.bin" bs=1 seek=1500 conv=notrunc status=none
expect fail one-byte-differs "$work/first" "$work/one-byte" quorvel.bin

make_folder "$work/extra"
printf '<html>\n' > "$work/extra/quorvel.html"
expect fail file-in-second-only "$work/first" "$work/extra" quorvel.html
expect fail file-in-first-only "$work/extra" "$work/first" quorvel.html

[ "$problems" = 0 ] || { echo "self_test: compare_releases.sh cannot be trusted" >&2; exit 1; }
echo "self_test: compare_releases.sh tells equal folders from different ones"
