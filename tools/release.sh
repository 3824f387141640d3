#!/usr/bin/env bash
# Makes a whole release of this source tree into one folder: the Windows zip,
# the Linux tar.gz, the Debian packages for amd64 and arm64, the page
# quorvel.html, and SHA256SUMS over them all. The same commit gives the same bytes in every file, wherever,
# whenever and with whatever umask it is built: every time stamp is the
# commit's (cmake/source_date_epoch.cmake), the programs carry no build folder
# and no link time, and the archives hold their entries sorted, owned by root
# (0/0), with fixed modes. Needs Debian's cmake, g++, g++-mingw-w64-x86-64,
# g++-aarch64-linux-gnu, dpkg-dev, file, zip, emscripten and npm. The builds go
# to build-release/.
#   tools/release.sh OUT_FOLDER
set -euo pipefail
[ $# = 1 ] || { echo "usage: tools/release.sh OUT_FOLDER" >&2; exit 2; }
fail() { echo "release: $*" >&2; exit 1; }
mkdir -p "$1"
out=$(realpath "$1")
cd "$(dirname "$0")/.."
[ -z "$(ls -A "$out")" ] || fail "$out is not empty"
case "$out/" in "$PWD/build-release/"*) fail "the release folder may not be inside build-release/" ;; esac

SOURCE_DATE_EPOCH=$(cmake -P cmake/source_date_epoch.cmake)
# Zip entries hold local times; tools sort and print as in the C locale.
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
# CPack gives the members of a Debian package, and the folders it installs
# into, the modes that the umask leaves: the usual one, whatever the caller's.
umask 022
if git rev-parse --git-dir > /dev/null 2>&1 && [ -n "$(git status --porcelain)" ]; then
  echo "release: warning: the working tree has changes that are not committed" >&2
fi
rm -rf build-release
mkdir -p build-release/stage

# The files of the release, in the order they are added; SHA256SUMS covers them.
files=()
release_file() {
  cp "$1" "$out/"
  files+=("$(basename "$1")")
}
# The package file name (quorvel-<version>-<system>) that CMake gives a build.
package_name() {
  sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "build-release/$1/CPackConfig.cmake"
}
# Installs a build, stripped, into build-release/stage/<package name>/ and
# dates every entry from the source. The install gives the modes: rw-r--r--,
# rwxr-xr-x for folders and programs.
stage() {
  local top=build-release/stage/$2
  cmake --install "build-release/$1" --prefix "$top" --strip > /dev/null
  find "$top" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

cmake --workflow --preset release-windows
name=$(package_name windows)
stage windows "$name"
(cd build-release/stage && find "$name" | sort | zip -q -X -9 -@ "../$name.zip")
release_file "build-release/$name.zip"

cmake --workflow --preset release-linux
name=$(package_name linux)
stage linux "$name"
tar -C build-release/stage --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
  --mtime="@$SOURCE_DATE_EPOCH" -cf - "$name" | gzip -9n > "build-release/$name.tar.gz"
release_file "build-release/$name.tar.gz"
release_file build-release/linux/quorvel_*_amd64.deb

cmake --workflow --preset release-aarch64
release_file build-release/aarch64/quorvel_*_arm64.deb

# The page: one HTML file, its zip library installed by npm from the lockfile.
cmake --workflow --preset release-web
release_file build-release/web/quorvel.html

# Every file of the release is in: SHA256SUMS covers them all.
(cd "$out" && sha256sum -- "${files[@]}" > SHA256SUMS)
echo "release: $out, from the sources of $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'):"
cat "$out/SHA256SUMS"
