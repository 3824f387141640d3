#!/usr/bin/env bash
# Checks the package's Installed-Size against dpkg-gencontrol's
# (tests/check_installed_size.sh), then installs the Debian package as a user
# would (apt-get install ./….deb), converts the bundled example with the
# quorvel on the PATH and compares the bytes with the ones the build tree's
# program writes, checks that man finds the manual page, then removes the
# package and checks that none of its files is left. Needs root, man-db and dpkg-dev.
#   tests/check_deb_package.sh build/quorvel_<version>-<revision>_<arch>.deb [build/quorvel]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "$1")
built=${2:-build/quorvel}
fail() { echo "check_deb_package: $*" >&2; exit 1; }
if dpkg -s quorvel > /dev/null 2>&1; then fail "quorvel is installed already; remove it first"; fi
tests/check_installed_size.sh "$deb" || fail "the package's Installed-Size is not dpkg's"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install failed"; }
dpkg -L quorvel > "$work/files"

[ "$(command -v quorvel)" = /usr/bin/quorvel ] || fail "quorvel is not on the PATH as /usr/bin/quorvel"
quorvel -hl examples/hl1_reference.smd "$work/installed.smd" < /dev/null > "$work/installed.out"
"$built" -hl examples/hl1_reference.smd "$work/built.smd" < /dev/null > "$work/built.out"
cmp "$work/installed.smd" "$work/built.smd" || fail "the installed program writes other bytes"
cmp "$work/installed.out" "$work/built.out" || fail "the installed program prints other bytes"
page=$(man -w quorvel) || fail "man does not find the manual page"
echo "check_deb_package: quorvel runs from the PATH; man -w quorvel gives $page"

apt-get remove -y quorvel > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt-get remove failed"; }
left=0
while IFS= read -r path; do
  # Folders that other packages share stay; every file of the package goes.
  if [ -e "$path" ] && [ ! -d "$path" ]; then echo "left behind: $path" >&2; left=1; fi
done < "$work/files"
[ -d /usr/share/doc/quorvel ] && { echo "left behind: /usr/share/doc/quorvel" >&2; left=1; }
[ "$left" = 0 ] || fail "apt-get remove left files behind"
dpkg -s quorvel > /dev/null 2>&1 && fail "the package is still known to dpkg"
echo "check_deb_package: installed, used and removed $(basename "$deb") without leftovers"
