#!/usr/bin/env bash
# The conversion benchmark. Writes two large reference files (HL1 and Source,
# 300,000 triangles each) into <build>/bench, reads them once into the page
# cache, then times, in turns on the same files and with every output in the
# same folder: cat (the copy floor), the classic stdio design, quorvel on one
# worker (quorvel_one_worker: the same run from the same sources, its pass on
# one thread) and quorvel on all cores, each direction RUNS times (default
# 5). Prints the medians, input MB/s, the ratios and each one's peak resident
# memory; then the peak memory of both builds for a 1 MB file, a 100 MB file
# and a single 100 MB line, the time for 10 MB and for 100 MB, and, when
# Google Benchmark was found, the micro-benchmarks.
#   bench/run_bench.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-5}
work=$build/bench
mkdir -p "$work"
for tool in quorvel quorvel_one_worker quorvel_measure quorvel_make_input quorvel_classic; do
  if [ ! -x "$build/$tool" ]; then
    echo "run_bench: $build/$tool is missing; build first: cmake --preset ci && cmake --build --preset ci" >&2
    exit 2
  fi
done

measure() { "$build/quorvel_measure" "$@"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Making the inputs in $work ..."
"$build/quorvel_make_input" hl1 300000 1 "$work/hl1.smd"
"$build/quorvel_make_input" source 300000 2 "$work/source.smd"
"$build/quorvel_make_input" hl1 37000 3 "$work/hl1_10mb.smd"
"$build/quorvel_make_input" hl1 3700 4 "$work/hl1_1mb.smd"
"$build/quorvel_make_input" hl1 370000 5 "$work/hl1_100mb.smd"
"$build/quorvel_make_input" line 100000000 6 "$work/one_line.smd"
cat "$work"/*.smd > /dev/null  # into the page cache

# One timed run: the contender's name, then its command with IN and OUT
# standing for the input and output files. Prints "seconds peak_kib".
run_one() {
  local name=$1 in=$2 out=$work/out_$1.smd
  shift 2
  rm -f "$out"
  local result
  if [ "$name" = cat ]; then
    result=$(measure -o "$out" cat "$in")
  else
    result=$(measure "$@" "$in" "$out")
  fi
  rm -f "$out"
  set -- $result
  if [ "$1" != 0 ]; then
    echo "run_bench: $name ended with status $1" >&2
    exit 1
  fi
  echo "$2 $3"
}

# Times cat, classic, quorvel on one worker and on all cores on one file in
# turns; sets the medians and the largest peaks.
time_direction() {
  local switch=$1 in=$2
  : > "$work/times"
  for ((r = 0; r < runs; ++r)); do
    echo "cat $(run_one cat "$in")" >> "$work/times"
    echo "classic $(run_one classic "$in" "$build/quorvel_classic" "$switch")" >> "$work/times"
    echo "one $(run_one one "$in" "$build/quorvel_one_worker" "$switch")" >> "$work/times"
    echo "all $(run_one all "$in" "$build/quorvel" "$switch")" >> "$work/times"
  done
  seconds() { awk -v w="$1" '$1 == w { print $2 }' "$work/times" | median; }
  peak() { awk -v w="$1" '$1 == w { print $3 }' "$work/times" | sort -n | tail -1; }
  cat_s=$(seconds cat) classic_s=$(seconds classic) one_s=$(seconds one) all_s=$(seconds all)
  cat_kib=$(peak cat) classic_kib=$(peak classic) one_kib=$(peak one) all_kib=$(peak all)
}

report_direction() {
  local switch=$1 in=$2 bytes
  bytes=$(wc -c < "$in")
  time_direction "$switch" "$in"
  echo
  echo "quorvel $switch on $(basename "$in"): $bytes bytes, medians of $runs runs, $(nproc) hardware threads"
  awk -v b="$bytes" -v c="$cat_s" -v k="$classic_s" -v o="$one_s" -v a="$all_s" \
      -v cm="$cat_kib" -v km="$classic_kib" -v om="$one_kib" -v am="$all_kib" 'BEGIN {
    mb = b / 1e6
    printf "  %-22s %8s %11s %14s\n", "", "seconds", "MB/s", "peak memory"
    printf "  %-22s %8.3f %11.1f %10.2f MiB\n", "cat", c, mb / c, cm / 1024
    printf "  %-22s %8.3f %11.1f %10.2f MiB\n", "classic", k, mb / k, km / 1024
    printf "  %-22s %8.3f %11.1f %10.2f MiB\n", "quorvel, one worker", o, mb / o, om / 1024
    printf "  %-22s %8.3f %11.1f %10.2f MiB\n", "quorvel, all cores", a, mb / a, am / 1024
    printf "  all cores / cat %.2f (target at most 2: %s)\n", a / c, (a / c <= 2) ? "met" : "not met"
    printf "  one worker / all cores %.2f (target at least 1.6: %s)\n", o / a, (o / a >= 1.6) ? "met" : "not met"
    printf "  all cores peak memory %.2f MiB (target at most 16: %s)\n", am / 1024, (am <= 16384) ? "met" : "not met"
    printf "  classic / all cores %.1f\n", k / a
  }'
}

report_direction -hl "$work/hl1.smd"
report_direction -source "$work/source.smd"

echo
echo "Peak resident memory of quorvel -hl, one worker and all cores (largest of $runs runs)"
one_peaks=()
all_peaks=()
for input in hl1_1mb.smd hl1_100mb.smd one_line.smd; do
  one_peak=0
  all_peak=0
  for ((r = 0; r < runs; ++r)); do
    kib=$(run_one one "$work/$input" "$build/quorvel_one_worker" -hl | awk '{ print $2 }')
    [ "$kib" -gt "$one_peak" ] && one_peak=$kib
    kib=$(run_one all "$work/$input" "$build/quorvel" -hl | awk '{ print $2 }')
    [ "$kib" -gt "$all_peak" ] && all_peak=$kib
  done
  one_peaks+=("$one_peak")
  all_peaks+=("$all_peak")
  printf "  %-16s %10d bytes %8.2f MiB %8.2f MiB\n" "$input" "$(wc -c < "$work/$input")" \
    "$(awk -v k="$one_peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$all_peak" 'BEGIN { print k / 1024 }')"
done
awk -v a="${one_peaks[0]}" -v b="${one_peaks[1]}" -v c="${one_peaks[2]}" \
    -v x="${all_peaks[0]}" -v y="${all_peaks[1]}" -v z="${all_peaks[2]}" 'BEGIN {
  lo = a; hi = a
  if (b < lo) lo = b; if (b > hi) hi = b
  if (c < lo) lo = c; if (c > hi) hi = c
  printf "  one worker: largest/smallest %.3f (target at most 1.10: %s); largest %.2f MiB (target at most 8: %s)\n",
         hi / lo, (hi / lo <= 1.10) ? "met" : "not met", hi / 1024, (hi <= 8192) ? "met" : "not met"
  top = x; if (y > top) top = y; if (z > top) top = z
  printf "  all cores: largest %.2f MiB (target at most 16: %s)\n", top / 1024, (top <= 16384) ? "met" : "not met"
}'
echo
echo "Time against input size, quorvel -hl, medians of $runs runs"
# One worker must take ten times the time for ten times the input; on all
# cores the larger file converts faster per byte, since starting the
# workers and the last pieces, which not every worker has, cost the same
# for both.
for tool in one_worker all_cores; do
  program=$build/quorvel
  [ "$tool" = one_worker ] && program=$build/quorvel_one_worker
  for input in hl1_10mb.smd hl1_100mb.smd; do
    : > "$work/times"
    for ((r = 0; r < runs; ++r)); do
      run_one quorvel "$work/$input" "$program" -hl | awk '{ print $1 }' >> "$work/times"
    done
    median < "$work/times" > "$work/median_${tool}_$input"
  done
  awk -v t="${tool/_/ }" -v s="$(cat "$work/median_${tool}_hl1_10mb.smd")" \
      -v l="$(cat "$work/median_${tool}_hl1_100mb.smd")" 'BEGIN {
    printf "  %-10s 37,000 triangles (10 MB) %.4f s, 370,000 (100 MB) %.4f s: ratio %.2f", t, s, l, l / s
    if (t == "one worker") printf " (target 10 within 25%%: %s)", (l / s >= 7.5 && l / s <= 12.5) ? "met" : "not met"
    printf "\n"
  }'
done
rm -f "$work"/times "$work"/median_*

if [ -x "$build/quorvel_micro_bench" ]; then
  echo
  echo "Micro-benchmarks"
  "$build/quorvel_micro_bench" --benchmark_min_time=0.2
fi
