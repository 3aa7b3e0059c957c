#!/usr/bin/env bash
# Times the PMarc decoders beside lhasa (Debian's lhasa 0.3.1) on the same
# archives, and prints the ratios:
#
#   generated/pm1/pm1.pma   32 members of 32,768 bytes, -pm1-
#   pmarc2/long.pma         1,241,659 bytes of text, -pm2-
#   pmarc2/pm2.pma          18,176 bytes of text, -pm2-
#   VARIED-PM1/PM2.PMA      4,000,000 bytes of prose of a large vocabulary,
#   PROGRAM-PM1/PM2.PMA     and of real machine code, coded by the tests'
#                           encoders (zobrix_bench writes them)
#
# Ours is the decoder alone (Google Benchmark, zobrix_bench, from memory to a
# sink that keeps the CRC); lhasa's is `lhasa -t` (decode and check the CRC)
# as a whole process, from which its start, `lhasa -t` of pmarc2/pm0.pma (a
# stored member), is taken off. The program has no LZH reader yet to time as
# a whole process.
#
# Usage: bench/pmarc_compare.sh
# Environment:
#   ZOBRIX_BENCH_BUILD  build folder (default: build-bench in the source tree)
#   ZOBRIX_BENCH_RUNS   timed runs per lhasa command (default: 30)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIX_BENCH_BUILD:-$root/build-bench}
runs=${ZOBRIX_BENCH_RUNS:-30}
fixtures=$root/../shared/fixtures/lzh
[[ -d $fixtures ]] || { echo "pmarc_compare.sh: the shared fixtures are not at $fixtures" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zobrix-pmarc.XXXXXX")
trap 'rm -rf "$work"' EXIT

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v lhasa >/dev/null || missing+=(lhasa)
if ((${#missing[@]} > 0)); then
  echo "Installing ${missing[*]}" >&2
  if [[ $(id -u) -eq 0 ]]; then apt=(apt-get); else apt=(sudo apt-get); fi
  "${apt[@]}" install -y "${missing[@]}" || { "${apt[@]}" update && "${apt[@]}" install -y "${missing[@]}"; }
fi

{
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOBRIX_TESTS=ON -DZOBRIX_BENCH=ON &&
    cmake --build "$build" -j4 --target zobrix_bench
} >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# Ours, and the encoders' archives written on the way.
ZOBRIX_PMARC_ARCHIVES=$work "$build/bench/zobrix_bench" --benchmark_filter='Pm' \
  --benchmark_out="$work/ours.csv" --benchmark_out_format=csv >"$work/ours.log" 2>&1 ||
  { cat "$work/ours.log" >&2; exit 1; }
ours() { awk -F, -v name="\"BM_$1\"" '$1 == name { print $3 }' "$work/ours.csv"; }

# lhasa gives every member back with its CRC, and the encoders' inputs.
archives=("$fixtures/generated/pm1/pm1.pma" "$fixtures/pmarc2/long.pma" "$fixtures/pmarc2/pm2.pma"
          "$work/VARIED-PM1.PMA" "$work/VARIED-PM2.PMA" "$work/PROGRAM-PM1.PMA" "$work/PROGRAM-PM2.PMA")
for archive in "${archives[@]}"; do
  lhasa -t "$archive" >/dev/null || { echo "pmarc_compare.sh: lhasa fails $archive" >&2; exit 1; }
done
for input in VARIED PROGRAM; do
  for method in PM1 PM2; do
    lhasa -pq "$work/$input-$method.PMA" | cmp -s - "$work/$input.BIN" ||
      { echo "pmarc_compare.sh: lhasa does not give back $input.BIN from $input-$method.PMA" >&2; exit 1; }
  done
done

commands=("lhasa -t $fixtures/pmarc2/pm0.pma")
for archive in "${archives[@]}"; do commands+=("lhasa -t $archive"); done
hyperfine -N --warmup 3 --runs "$runs" --style none --export-csv "$work/lhasa.csv" "${commands[@]}" \
  >"$work/lhasa.log" 2>&1 || { cat "$work/lhasa.log" >&2; exit 1; }
lhasaTime() { awk -F, -v file="$1" 'NR > 1 && index($1, file) { print $2 * 1000 }' "$work/lhasa.csv"; }
start=$(lhasaTime pm0.pma)

printf '%-22s %10s %12s %14s %8s\n' archive "ours ms" "lhasa ms" "lhasa - start" "ratio"
row() {
  local name=$1 file=$2 mine theirs
  mine=$(ours "$name")
  theirs=$(lhasaTime "$file")
  awk -v n="$file" -v m="$mine" -v t="$theirs" -v s="$start" \
    'BEGIN { printf "%-22s %10.2f %12.2f %14.2f %7.1fx\n", n, m, t, t - s, (t - s) / m }'
}
row PmarcFixturePm1Archive pm1.pma
row PmarcFixturePm2Long long.pma
row PmarcFixturePm2Gpl pm2.pma
row Pm1Varied VARIED-PM1.PMA
row Pm2Varied VARIED-PM2.PMA
row Pm1Program PROGRAM-PM1.PMA
row Pm2Program PROGRAM-PM2.PMA
echo
echo "lhasa's start (lhasa -t pm0.pma): $(printf '%.2f' "$start") ms"
echo "Reference walks:"
for name in PmarcFixturePm1ArchiveReference PmarcFixturePm2LongReference Pm1VariedReference Pm2VariedReference; do
  printf '  %-34s %8.2f ms\n' "$name" "$(ours "$name")"
done
