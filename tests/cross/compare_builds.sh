#!/usr/bin/env bash
# Converts the bundled examples, every file of a folder of real reference
# files and two generated files of each flavour both ways, with the native
# build and with each other build given, and compares every output file,
# every standard output and every exit status byte for byte.
#   tests/cross/compare_builds.sh NATIVE_BUILD CORPUS_FOLDER "COMMAND" ["COMMAND" ...]
# Each COMMAND runs one build, split at blanks, for instance
#   "qemu-s390x -L /usr/s390x-linux-gnu build-s390x/quorvel".
# NATIVE_BUILD must hold quorvel and quorvel_make_input (a test build).
set -euo pipefail
native=$1
corpus=$2
shift 2
[ -x "$native/quorvel" ] && [ -x "$native/quorvel_make_input" ] || {
  echo "compare_builds: $native holds no test build of quorvel" >&2; exit 2; }
[ -d "$corpus" ] || { echo "compare_builds: no folder $corpus" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
inputs=("$(dirname "$0")"/../../examples/*.smd "$corpus"/*.smd)
"$native/quorvel_make_input" hl1 3000 11 "$work/generated_hl1.smd"
"$native/quorvel_make_input" source 3000 12 "$work/generated_source.smd"
inputs+=("$work/generated_hl1.smd" "$work/generated_source.smd")

# Runs one build on one input: output file, standard output and status.
convert() {
  local dir=$1 switch=$2 input=$3
  shift 3
  mkdir -p "$dir"
  local status=0
  "$@" "$switch" "$input" "$dir/out.smd" < /dev/null > "$dir/stdout" || status=$?
  echo "$status" > "$dir/status"
}

differences=0
runs=0
for input in "${inputs[@]}"; do
  for switch in -hl -source; do
    convert "$work/native" "$switch" "$input" "$native/quorvel"
    for command in "$@"; do
      read -r -a words <<<"$command"
      convert "$work/other" "$switch" "$input" "${words[@]}"
      runs=$((runs + 1))
      for part in out.smd stdout status; do
        if ! cmp -s "$work/native/$part" "$work/other/$part"; then
          echo "DIFFERS: $part of $switch $(basename "$input") with: $command"
          differences=$((differences + 1))
        fi
      done
      rm -rf "$work/other"
    done
    rm -rf "$work/native"
  done
done
echo "compare_builds: ${#inputs[@]} inputs, both ways, $runs runs against the native build: $differences differences"
[ "$differences" = 0 ]
