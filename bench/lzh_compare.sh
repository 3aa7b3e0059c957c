#!/usr/bin/env bash
# The LZH decoders against the programs users would otherwise run: lhasa
# (`lhasa -pq`, every member to standard output) and unar (`unar -o -`),
# whole process, on the archives of bench/lzh_inputs.h (4,000,000 bytes of
# varied prose and of machine code in -lh1-, and jlha's -lh5-, -lh6- and
# -lh7-), after checking that each gives the input back; then our
# decoders alone on the same archives (zobrix_bench's lzhDecode rows, a
# counting sink), until an LZH reader lets the program itself be timed.
#
# Usage: bench/lzh_compare.sh
# Environment:
#   ZOBRIX_BENCH_BUILD  build folder (default: build-bench in the source tree)
#   ZOBRIX_BENCH_RUNS   timed runs per command (default: 20)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIX_BENCH_BUILD:-$root/build-bench}
runs=${ZOBRIX_BENCH_RUNS:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/zobrix-lzh-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

for tool in hyperfine lhasa unar jlha; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

{
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOBRIX_TESTS=ON -DZOBRIX_BENCH=ON &&
    cmake --build "$build" -j4 --target zobrix_bench make_lzh_inputs
} >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }

in=$work/in
mkdir -p "$in"
"$build/bench/make_lzh_inputs" "$in"
archives=(VAR1 VAR5 VAR6 VAR7 PRG1 PRG5 PRG6 PRG7)
for archive in "${archives[@]}"; do
  input=$in/VAR.TXT
  [[ $archive == PRG* ]] && input=$in/PRG.COM
  (cd "$in" && lhasa -pq "$archive.LZH") | cmp -s - "$input" || { echo "lhasa does not give $archive back" >&2; exit 1; }
  (cd "$in" && unar -q -o - "$archive.LZH") | cmp -s - "$input" || { echo "unar does not give $archive back" >&2; exit 1; }
done

commands=()
for archive in "${archives[@]}"; do
  commands+=(-n "$archive lhasa" "lhasa -pq $in/$archive.LZH >/dev/null"
             -n "$archive unar" "unar -q -o - $in/$archive.LZH >/dev/null")
done
hyperfine --warmup 3 --runs "$runs" --style basic --export-csv "$work/peers.csv" "${commands[@]}" >/dev/null 2>&1
ZOBRIX_LZH_INPUTS=$in "$build/bench/zobrix_bench" --benchmark_filter='^lzhDecode/' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/ours.csv"

echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
printf '%-6s %12s %12s %12s %12s %10s %10s\n' archive "lhasa ms" "unar ms" "decoder ms" "reference" "lhasa/dec" "unar/dec"
for archive in "${archives[@]}"; do
  label=$(printf '%s' "$archive" | sed 's/^VAR/Var/; s/^PRG/Prg/')
  # hyperfine: command,mean,stddev,median,... in seconds; Google
  # Benchmark: "name",iterations,real_time,cpu_time,... in ms.
  median() { awk -F, -v name="$1" '$1 == name { print $4 * 1000 }' "$work/peers.csv"; }
  ours() { awk -F, -v name="\"lzhDecode/$1_median\"" '$1 == name { print $4 }' "$work/ours.csv"; }
  lhasa=$(median "$archive lhasa")
  unar=$(median "$archive unar")
  decoder=$(ours "$label")
  reference=$(ours "${label}Reference")
  awk -v a="$archive" -v l="$lhasa" -v u="$unar" -v d="$decoder" -v r="$reference" \
    'BEGIN { printf "%-6s %12.1f %12.1f %12.1f %12.1f %9.1fx %9.1fx\n", a, l, u, d, r, l / d, u / d }'
done
echo "(hyperfine medians over $runs runs, process start-up included; decoder: Google Benchmark median of 5,"
echo " CPU time per decode of 4,000,000 bytes from memory to a counting sink)"
