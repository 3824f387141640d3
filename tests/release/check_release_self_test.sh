#!/usr/bin/env bash
# Shows that tests/release/check_release.sh can fail, before CI trusts it to
# pass: on a small release folder made here (quorvel.html, a tar.gz and a zip
# with their entries in name order, a Debian package, a right SHA256SUMS) it
# must pass, and on each copy of it spoilt in one way it must fail and say
# why: SHA256SUMS leaving out a file, naming one twice, naming one the folder
# does not hold, or naming itself; a file changed by one byte after the sums
# were made; a folder among the files; an archive out of name order; a Debian
# package whose Installed-Size was rounded down. Needs tar, zip, dpkg-deb and
# dpkg-gencontrol.
#   tests/release/check_release_self_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=0

# The tree that the archives hold: two files in a folder, in an order that a
# file system may well list otherwise than by name.
tree=$work/tree/quorvel-0.1
mkdir -p "$tree/doc"
printf 'quorvel 0.1\n' > "$tree/README.md"
head -c 3000 /dev/zero | tr '\0' 'x' > "$tree/quorvel"
printf 'doc\n' > "$tree/doc/manual.txt"

# A Debian package of one 2,000-byte program, made by dpkg-deb (which sorts
# its entries), with the Installed-Size given: the right one is 5 KiB (the top
# folder, usr, usr/bin and 2 KiB for the program).
make_deb() {
  local root=$work/deb-root
  rm -rf "$root"
  mkdir -p "$root/DEBIAN" "$root/usr/bin"
  chmod 755 "$root/DEBIAN"  # dpkg-deb refuses one that a strict umask made
  head -c 2000 /dev/zero > "$root/usr/bin/quorvel"
  cat > "$root/DEBIAN/control" << EOF
Package: quorvel
Version: 0.1-1
Architecture: amd64
Maintainer: Quorvel <dev@quorvel.invalid>
Installed-Size: $2
Description: stand-in
 Stand-in.
EOF
  dpkg-deb --root-owner-group --build "$root" "$1" > /dev/null
}

# Writes SHA256SUMS over every other file of the folder.
make_sums() {
  (cd "$1" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort | xargs -d '\n' sha256sum) > "$work/sums"
  mv "$work/sums" "$1/SHA256SUMS"
}

# A good release folder.
make_folder() {
  mkdir "$1"
  printf '<!DOCTYPE html>\n<title>Quorvel</title>\n' > "$1/quorvel.html"
  tar --sort=name --owner=0 --group=0 -czf "$1/quorvel-0.1-linux-x86_64.tar.gz" -C "$work/tree" quorvel-0.1
  (cd "$work/tree" && find quorvel-0.1 | sort | zip -q -X -@ "$1/quorvel-0.1-windows-x86_64.zip")
  make_deb "$1/quorvel_0.1-1_amd64.deb" 5
  make_sums "$1"
}

# expect pass|fail CASE [what the failure must say]: runs the check on the
# case's folder.
expect() {
  local want=$1 case=$2 said=${3:-} got=pass
  tests/release/check_release.sh "$work/$case" > "$work/$case.log" 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    cat "$work/$case.log"
    echo "check_release_self_test: $case: the check should $want, and it did not" >&2
    problems=$((problems + 1))
  elif [ -n "$said" ] && ! grep -qF -- "$said" "$work/$case.log"; then
    cat "$work/$case.log"
    echo "check_release_self_test: $case: the check failed without saying \"$said\"" >&2
    problems=$((problems + 1))
  else
    echo "check_release_self_test: $case: the check did $want, as it should"
  fi
}

make_folder "$work/good"
expect pass good

make_folder "$work/binary-marks"
sed -i 's/  / */' "$work/binary-marks/SHA256SUMS"
expect pass binary-marks

make_folder "$work/html-left-out"
sed -i '/ quorvel\.html$/d' "$work/html-left-out/SHA256SUMS"
expect fail html-left-out "SHA256SUMS leaves out quorvel.html"

make_folder "$work/html-one-byte"
printf 'X' | dd of="$work/html-one-byte/quorvel.html" bs=1 seek=3 conv=notrunc status=none
expect fail html-one-byte "sha256sum --check fails"

make_folder "$work/named-twice"
line=$(grep ' quorvel\.html$' "$work/named-twice/SHA256SUMS")
printf '%s\n' "$line" >> "$work/named-twice/SHA256SUMS"
expect fail named-twice "SHA256SUMS names quorvel.html more than once"

make_folder "$work/not-held"
rm "$work/not-held/quorvel.html"
expect fail not-held "SHA256SUMS names quorvel.html, which the release does not hold"

make_folder "$work/names-itself"
line=$(cd "$work/names-itself" && sha256sum SHA256SUMS)
printf '%s\n' "$line" >> "$work/names-itself/SHA256SUMS"
expect fail names-itself "SHA256SUMS names itself"

make_folder "$work/not-a-sum"
printf 'quorvel.html\n' >> "$work/not-a-sum/SHA256SUMS"
expect fail not-a-sum "is not a sum and a name"

make_folder "$work/a-folder"
mkdir "$work/a-folder/extra"
expect fail a-folder "extra is not a file"

make_folder "$work/tar-out-of-order"
tar --owner=0 --group=0 -czf "$work/tar-out-of-order/quorvel-0.1-linux-x86_64.tar.gz" -C "$work/tree" \
  quorvel-0.1/quorvel quorvel-0.1/README.md quorvel-0.1/doc
make_sums "$work/tar-out-of-order"
expect fail tar-out-of-order "quorvel-0.1-linux-x86_64.tar.gz does not hold each folder's entries in name order"

make_folder "$work/zip-out-of-order"
rm "$work/zip-out-of-order/quorvel-0.1-windows-x86_64.zip"
(cd "$work/tree" && find quorvel-0.1 | sort -r | zip -q -X -@ "$work/zip-out-of-order/quorvel-0.1-windows-x86_64.zip")
make_sums "$work/zip-out-of-order"
expect fail zip-out-of-order "quorvel-0.1-windows-x86_64.zip does not hold each folder's entries in name order"

make_folder "$work/size-rounded-down"
make_deb "$work/size-rounded-down/quorvel_0.1-1_amd64.deb" 4
make_sums "$work/size-rounded-down"
expect fail size-rounded-down "quorvel_0.1-1_amd64.deb: its Installed-Size is not dpkg-gencontrol's"

mkdir "$work/no-archive"
printf '<!DOCTYPE html>\n' > "$work/no-archive/quorvel.html"
make_sums "$work/no-archive"
expect fail no-archive "holds no archive"

[ "$problems" = 0 ] || { echo "check_release_self_test: check_release.sh cannot be trusted" >&2; exit 1; }
echo "check_release_self_test: check_release.sh passes a good release and fails each spoilt one"
