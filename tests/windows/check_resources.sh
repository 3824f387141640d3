#!/usr/bin/env bash
# Checks that the Windows program carries its application manifest (long
# paths, run as invoker) and its version resource (product name and the
# project's version), which Explorer's Properties shows.
# Usage: tests/windows/check_resources.sh build-windows/quorvel.exe VERSION
set -euo pipefail
exe=$1
version=$2
fail() { echo "check_resources: $*" >&2; exit 1; }

resources=$("${OBJDUMP:-x86_64-w64-mingw32-objdump}" -p "$exe" | sed -n '/The .rsrc Resource Directory section/,$p')
grep -q 'Entry: ID: 0x000010,' <<<"$resources" || fail "no version resource (type 16)"
grep -q 'Entry: ID: 0x000018,' <<<"$resources" || fail "no manifest (type 24)"

# The manifest is plain text in the file; the version strings are UTF-16.
grep -q '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$exe" ||
  fail "the manifest does not allow long paths"
grep -q 'requestedExecutionLevel level="asInvoker"' "$exe" || fail "the manifest does not run as invoker"
wide=$("${STRINGS:-x86_64-w64-mingw32-strings}" -el -n 3 "$exe")
for text in ProductName Quorvel FileDescription FileVersion "$version"; do
  grep -qxF "$text" <<<"$wide" || fail "no '$text' in the version resource"
done
echo "check_resources: the manifest and the version resource of $exe are in place"
