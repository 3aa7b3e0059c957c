#!/usr/bin/env bash
# -t -r over a tree of archives, against itself and against unar's tester:
# a tree of COPIES folders, each holding the shared fixtures' libraries,
# standalone packed files and ARC archives, and three nested archives made
# from them (a library holding an ARC archive and a squeezed library, a
# squeezed library, an ARC archive holding a library); then
#   zobrix -t -r -j1 TREE       against  zobrix -t -r -jN TREE (N: the processors)
#   lsar -t FILE, one by one    against  zobrix -t FILE, one by one (the top
#                                        level alone: lsar does not recurse)
# and the most memory each -t -r run took (GNU time's maximum resident set),
# and that of a chain of eight libraries, each inside the next, of 6 MiB.
#
# Usage: bench/collection_compare.sh
# Environment:
#   ZOBRIX_BENCH_BUILD   build folder (default: build-bench in the source tree)
#   ZOBRIX_BENCH_RUNS    timed runs per command (default: 5)
#   ZOBRIX_BENCH_COPIES  copies of the fixtures in the tree (default: 40)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIX_BENCH_BUILD:-$root/build-bench}
runs=${ZOBRIX_BENCH_RUNS:-5}
copies=${ZOBRIX_BENCH_COPIES:-40}
fixtures=$root/../shared/fixtures
work=$(mktemp -d "${TMPDIR:-/tmp}/zobrix-collection-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

for tool in hyperfine lsar arc /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
[ -d "$fixtures" ] || { echo "no shared fixtures at $fixtures" >&2; exit 1; }

{
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOBRIX_TESTS=OFF &&
    cmake --build "$build" -j4 --target zobrix
} >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
z=$build/zobrix
processors=$(nproc)

# The nested archives, made with the program's own -u and Debian's arc.
made=$work/made
mkdir -p "$made"
(
  cd "$made"
  cp "$fixtures/real/SQUEEZED.LBR" "$fixtures/arc/ark11.arc" .
  arc a INNER.ARK SQUEEZED.LBR >/dev/null
  "$z" -u -q -z squeeze PACKED.LBR SQUEEZED.LBR
  "$z" -p -n PACKED.LBR > SQUEEZED.LQR
  "$z" -u -q OUTER.LBR INNER.ARK SQUEEZED.LQR ark11.arc
  rm SQUEEZED.LBR ark11.arc PACKED.LBR
)

tree=$work/tree
for ((i = 0; i < copies; i++)); do
  folder=$tree/$(printf 'set%03d' "$i")
  mkdir -p "$folder/codecs" "$folder/arc"
  cp "$fixtures"/real/*.LBR "$folder/"
  cp "$fixtures"/codecs/* "$folder/codecs/"
  cp "$fixtures"/arc/*.ar[ck] "$folder/arc/"
  cp "$made"/* "$folder/"
  rm -f "$folder/codecs/MANIFEST.tsv"
done
files=$(find "$tree" -type f | wc -l)
archives=$("$z" -t -r -j"$processors" "$tree" 2>/dev/null | tail -n 1 || true)
echo "tree: $files files; $archives"
find "$tree" -type f | sort > "$work/files"

hyperfine -N --warmup 1 --runs "$runs" -i --export-markdown "$work/tree.md" \
  "$z -t -r -q -j1 $tree" "$z -t -r -q -j$processors $tree"
cat "$work/tree.md"

# One process per file, as lsar must be run; the top level alone.
cat > "$work/each.sh" <<'SCRIPT'
#!/usr/bin/env bash
while IFS= read -r file; do "$@" "$file" >/dev/null 2>&1 || true; done < "$FILES"
SCRIPT
chmod +x "$work/each.sh"
FILES=$work/files hyperfine --warmup 1 --runs "$runs" -i --export-markdown "$work/each.md" \
  "$work/each.sh lsar -t" "$work/each.sh $z -t -q"
cat "$work/each.md"

echo "most memory (KiB), -t -r over the tree:"
for jobs in 1 "$processors"; do
  /usr/bin/time -f "  -j$jobs: %M" "$z" -t -r -q -j"$jobs" "$tree" >/dev/null 2>"$work/time" || true
  tail -n 1 "$work/time"
done

# A chain of eight libraries, each the only member of the next, the
# innermost holding 6 MiB of records.
chain=$work/chain
mkdir -p "$chain"
(
  cd "$chain"
  head -c $((6 << 20)) /dev/urandom > DATA.BIN
  "$z" -u -q L0.LBR DATA.BIN
  for level in 1 2 3 4 5 6 7; do
    cp "L$((level - 1)).LBR" "IN$level.LBR"
    "$z" -u -q "L$level.LBR" "IN$level.LBR"
  done
)
/usr/bin/time -f "  a chain of eight 6 MiB libraries, -t -r: %M" "$z" -t -r -q "$chain/L7.LBR" >/dev/null 2>"$work/time" || true
tail -n 1 "$work/time"
