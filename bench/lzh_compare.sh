#!/usr/bin/env bash
# `zobrix -x` against the programs users would otherwise run, lhasa
# (`lhasa xfq2`) and unar (`unar -q -f`), each extracting the whole archive
# into a folder of its own in memory (/dev/shm where there is one), on the
# archives of bench/lzh_inputs.h (4,000,000 bytes of varied prose and of
# machine code in -lh1-, and jlha's -lh5-, -lh6- and -lh7-), after checking
# that all three give the input back; then our decoders alone on the same
# archives (zobrix_bench's lzhDecode rows, a counting sink), for where the
# time of -x goes.
#
# Usage: bench/lzh_compare.sh
# Environment:
#   ZOBRIX_BENCH_BUILD  build folder (default: build-bench in the source tree)
#   ZOBRIX_BENCH_RUNS   timed runs per command (default: 20)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIX_BENCH_BUILD:-$root/build-bench}
runs=${ZOBRIX_BENCH_RUNS:-20}
scratch=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && scratch=/dev/shm
work=$(mktemp -d "$scratch/zobrix-lzh-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

for tool in hyperfine lhasa unar jlha; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

{
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOBRIX_TESTS=ON -DZOBRIX_BENCH=ON &&
    cmake --build "$build" -j4 --target zobrix zobrix_bench make_lzh_inputs
} >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
zobrix=$build/zobrix

in=$work/in
mkdir -p "$in"
"$build/bench/make_lzh_inputs" "$in"
archives=(VAR1 VAR5 VAR6 VAR7 PRG1 PRG5 PRG6 PRG7)
# Each tool's extraction of an archive, into its own folder below $work.
extract() {
  local tool=$1 archive=$2 out=$work/$1-$2
  case $tool in
    zobrix) echo "$zobrix -x -f -q -d $out $in/$archive.LZH" ;;
    lhasa) echo "lhasa xfq2w=$out $in/$archive.LZH" ;;
    unar) echo "unar -q -f -o $out $in/$archive.LZH" ;;
  esac
}
for archive in "${archives[@]}"; do
  input=VAR.TXT
  [[ $archive == PRG* ]] && input=PRG.COM
  for tool in zobrix lhasa unar; do
    mkdir -p "$work/$tool-$archive"
    $(extract "$tool" "$archive") >/dev/null
    written=$(find "$work/$tool-$archive" -type f)
    cmp -s "$written" "$in/$input" || { echo "$tool does not give $archive's input back" >&2; exit 1; }
  done
done

commands=()
for archive in "${archives[@]}"; do
  for tool in zobrix lhasa unar; do commands+=(-n "$archive $tool" "$(extract "$tool" "$archive")"); done
done
hyperfine -N --warmup 3 --runs "$runs" --style basic --export-csv "$work/runs.csv" "${commands[@]}" >/dev/null 2>&1
ZOBRIX_LZH_INPUTS=$in "$build/bench/zobrix_bench" --benchmark_filter='^lzhDecode/' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/ours.csv"

echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %10s %10s %10s %10s %11s %10s\n' archive "zobrix -x" "lhasa x" "unar" "decoder" "lhasa/ours" "unar/ours"
for archive in "${archives[@]}"; do
  label=$(printf '%s' "$archive" | sed 's/^VAR/Var/; s/^PRG/Prg/')
  # hyperfine: command,mean,stddev,median,... in seconds; Google
  # Benchmark: "name",iterations,real_time,cpu_time,... in ms.
  median() { awk -F, -v name="$1" '$1 == name { print $4 * 1000 }' "$work/runs.csv"; }
  decoder() { awk -F, -v name="\"lzhDecode/$1_median\"" '$1 == name { print $4 }' "$work/ours.csv"; }
  ours=$(median "$archive zobrix")
  lhasa=$(median "$archive lhasa")
  unar=$(median "$archive unar")
  alone=$(decoder "$label")
  awk -v a="$archive" -v z="$ours" -v l="$lhasa" -v u="$unar" -v d="$alone" \
    'BEGIN { printf "%-6s %10.1f %10.1f %10.1f %10.1f %10.1fx %9.1fx\n", a, z, l, u, d, l / z, u / z }'
done
echo "(ms: hyperfine medians over $runs runs of each whole process, start-up and writing the file included;"
echo " decoder: Google Benchmark median of 5, CPU time per decode from memory to a counting sink)"
