#!/usr/bin/env bash
# Checks one release folder (tools/release.sh) on its own:
# - SHA256SUMS names every other file of the folder, each once, and nothing
#   else, with its right sum; the folder holds files alone.
# - Every archive of the release (the tar.gz, the zip, the data of each Debian
#   package) holds the entries of each folder in name order (bytes, as in the
#   C locale), as tar --sort=name and a sorted list give them. Left to the
#   order in which the file system lists a folder, the bytes would hang on the
#   file system the release was made on.
# - Each Debian package's Installed-Size is the one dpkg-gencontrol works out
#   for its files (tests/check_installed_size.sh).
# Needs dpkg-deb, dpkg-gencontrol (dpkg-dev) and unzip.
#   tests/release/check_release.sh RELEASE_FOLDER
set -euo pipefail
[ $# = 1 ] || { echo "usage: tests/release/check_release.sh RELEASE_FOLDER" >&2; exit 2; }
folder=$1
tests=$(cd "$(dirname "$0")/.." && pwd)
export LC_ALL=C
problems=0
problem() { echo "check_release: $*" >&2; problems=$((problems + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- SHA256SUMS
sums=$folder/SHA256SUMS
[ -f "$sums" ] || { echo "check_release: $folder has no SHA256SUMS" >&2; exit 1; }
: > "$work/listed"
line_number=0
while IFS= read -r line || [ -n "$line" ]; do
  line_number=$((line_number + 1))
  if [[ $line =~ ^[0-9a-f]{64}\ [\ *](.+)$ ]]; then
    printf '%s\n' "${BASH_REMATCH[1]}" >> "$work/listed"
  else
    problem "SHA256SUMS line $line_number is not a sum and a name: $line"
  fi
done < "$sums"
sort "$work/listed" > "$work/listed.sorted"
while IFS= read -r name; do problem "SHA256SUMS names $name more than once"; done < <(uniq -d "$work/listed.sorted")
while IFS= read -r name; do problem "$name is not a file"; done < <(find "$folder" -mindepth 1 -maxdepth 1 ! -type f -printf '%f\n')
find "$folder" -mindepth 1 -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort > "$work/present"
grep -vx SHA256SUMS "$work/listed.sorted" | uniq > "$work/named" || true
grep -qx SHA256SUMS "$work/listed" && problem "SHA256SUMS names itself"
while IFS= read -r name; do problem "SHA256SUMS leaves out $name"; done < <(comm -23 "$work/present" "$work/named")
while IFS= read -r name; do problem "SHA256SUMS names $name, which the release does not hold"; done < <(comm -13 "$work/present" "$work/named")
if ! (cd "$folder" && sha256sum --check --strict --quiet SHA256SUMS) > "$work/check.log" 2>&1; then
  cat "$work/check.log" >&2
  problem "sha256sum --check fails on SHA256SUMS"
fi

# --- The order of archive entries
# Reads entry names, one a line, and names each entry that comes after a
# later name in its folder. A trailing / (a folder) and a leading ./ are left
# out.
check_order() {
  awk -v archive="$1" '
    { name = $0; sub(/\/$/, "", name); sub(/^\.\//, "", name)
      if (name == "" || name == ".") next
      slash = match(name, /\/[^\/]*$/)
      parent = slash ? substr(name, 1, slash - 1) : ""
      base = (slash ? substr(name, slash + 1) : name) ""
      if ((parent in last) && !(last[parent] < base)) {
        printf "check_release: %s: %s comes after %s\n", archive, name, previous[parent] > "/dev/stderr"
        bad = 1
      }
      last[parent] = base
      previous[parent] = name
    }
    END { exit bad }'
}
archives=0
for path in "$folder"/*.tar.gz "$folder"/*.zip "$folder"/*.deb; do
  [ -f "$path" ] || continue
  name=$(basename "$path")
  case $name in
    *.tar.gz) tar -tzf "$path" > "$work/entries" ;;
    *.zip) unzip -Z1 "$path" > "$work/entries" ;;
    *.deb) dpkg-deb --fsys-tarfile "$path" | tar -tf - > "$work/entries" ;;
  esac
  [ -s "$work/entries" ] || problem "$name holds no entries"
  check_order "$name" < "$work/entries" || problem "$name does not hold each folder's entries in name order"
  if [[ $name == *.deb ]] && ! "$tests/check_installed_size.sh" "$path" > /dev/null; then
    problem "$name: its Installed-Size is not dpkg-gencontrol's"
  fi
  archives=$((archives + 1))
done
[ "$archives" -gt 0 ] || problem "$folder holds no archive"

[ "$problems" = 0 ] || { echo "check_release: $problems problems in $folder" >&2; exit 1; }
echo "check_release: SHA256SUMS covers the $(wc -l < "$work/present") files of $folder with their right sums; the $archives archives hold their entries in name order; the Debian packages' Installed-Size is dpkg's"
