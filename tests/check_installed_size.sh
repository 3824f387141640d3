#!/usr/bin/env bash
# Checks the Installed-Size of each Debian package given against the one that
# dpkg-gencontrol works out for the same files: the package's own data is
# unpacked into a folder, and dpkg-gencontrol is run offline on it from a
# stand-in source package (a control file and a changelog made here). The
# build sets the field by a rule of its own (packaging/deb_installed_size.cmake),
# which must give dpkg's number. Needs dpkg-deb and dpkg-gencontrol
# (dpkg-dev); no root.
#   tests/check_installed_size.sh PACKAGE.deb...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: tests/check_installed_size.sh PACKAGE.deb..." >&2; exit 2; }
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in source package: only what dpkg-gencontrol reads to print a
# binary package's control file.
mkdir -p "$work/source/debian"
cat > "$work/source/debian/control" << 'EOF'
Source: installed-size-check
Maintainer: Quorvel <dev@quorvel.invalid>

Package: installed-size-check
Architecture: all
Description: stand-in to have dpkg-gencontrol size a folder
 Stand-in.
EOF
cat > "$work/source/debian/changelog" << 'EOF'
installed-size-check (1) unstable; urgency=medium

  * Stand-in.

 -- Quorvel <dev@quorvel.invalid>  Thu, 01 Jan 1970 00:00:00 +0000
EOF

problems=0
for deb in "$@"; do
  name=$(basename "$deb")
  rm -rf "$work/tree"
  mkdir "$work/tree"
  dpkg-deb --extract "$deb" "$work/tree"
  field=$(dpkg-deb --field "$deb" Installed-Size)
  dpkg=$(cd "$work/source" && dpkg-gencontrol -pinstalled-size-check -P"$work/tree" -O 2> "$work/gencontrol.log" |
    sed -n 's/^Installed-Size: //p') || { cat "$work/gencontrol.log" >&2; exit 1; }
  if [ -z "$dpkg" ]; then
    cat "$work/gencontrol.log" >&2
    echo "check_installed_size: dpkg-gencontrol gave no Installed-Size for $name" >&2
    exit 1
  fi
  if [ "$field" = "$dpkg" ]; then
    echo "check_installed_size: $name: Installed-Size $field KiB, as dpkg-gencontrol works it out"
  else
    echo "check_installed_size: $name: Installed-Size is ${field:-missing}, dpkg-gencontrol works out $dpkg KiB" >&2
    problems=$((problems + 1))
  fi
done
[ "$problems" = 0 ]
