#!/usr/bin/env bash
# Times ZOBRIX against what users would otherwise run, whole process against
# whole process, side by side in one hyperfine run, and prints the ratios:
#
#   E   of a member squeezed from 4,000,000 bytes of text   vs  unar
#   V   of an 8,000,000-byte text member, stdout to a pipe  vs  cat
#   Q   of that member                                      vs  cp
#   -x  of a crunched 2.x file of 4,000,000 bytes of text    vs  unar
#   -x  of a CrLZH 2.x file of 4,000,000 bytes of text       vs  unar
#   -x  of a library holding both                           vs  unar on the
#                                                               two files
#   E   with -D of the crunched member of that library      vs  unar on the
#                                                               crunched file
#   E   of the squeezed member                              vs  dd writing the
#                                                               same bytes in
#                                                               E's block size
#   -x  of inputs that pack as real files do (prose of a large vocabulary,
#       real machine code), each crunched 2.x with resets before the table
#       fills and with a table that fills, crunched 1.x, CrLZH 2.x and 1.x
#       and squeezed                                         vs  unar (crunch
#                                                               1.x: MiB/s
#                                                               only, unar
#                                                               decodes it
#                                                               wrongly)
#   -x  of ARC archives of those two inputs, made by ARC 5.21q itself
#       (`arc a` writes method 8, `arc aq` method 9)        vs  unar and
#                                                               nomarch
#   -u -z squeeze, -z crunch and -z crlzh of the 4,000,000 bytes of prose,
#       each making a library anew                          vs  gzip -6 of the
#                                                               same bytes, for
#                                                               scale (no target)
#
# and the peak resident memory of each of our runs, of a walk over a
# 65,535-record directory, of extracting every member of a library as
# large as its 16-bit record numbers allow, and of -u of files far past
# what a library holds and of one that fills a library.
#
# Usage: bench/compare.sh [--micro]
#   --micro          also run the Google Benchmark inner loops (zobrix_bench)
# Environment:
#   ZOBRIX_BENCH_BUILD  build folder (default: build-bench in the source tree)
#   ZOBRIX_BENCH_WORK   scratch folder, kept afterwards (default: a fresh
#                       folder under $TMPDIR, removed afterwards)
#   ZOBRIX_BENCH_RUNS   timed runs per command (default: 30)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIX_BENCH_BUILD:-$root/build-bench}
runs=${ZOBRIX_BENCH_RUNS:-30}
micro=false
for argument in "$@"; do
  case $argument in
    --micro) micro=true ;;
    *) echo "usage: $0 [--micro]" >&2; exit 2 ;;
  esac
done

if [[ -n ${ZOBRIX_BENCH_WORK:-} ]]; then
  work=$ZOBRIX_BENCH_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/zobrix-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# --- Tools: Debian packages, installed when missing -------------------------
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[[ -x /usr/bin/time ]] || missing+=(time)
command -v unar >/dev/null || missing+=(unar)
command -v arc >/dev/null || missing+=(arc)
command -v nomarch >/dev/null || missing+=(nomarch)
if ((${#missing[@]} > 0)); then
  echo "Installing ${missing[*]}" >&2
  if [[ $(id -u) -eq 0 ]]; then apt=(apt-get); else apt=(sudo apt-get); fi
  "${apt[@]}" install -y "${missing[@]}" || { "${apt[@]}" update && "${apt[@]}" install -y "${missing[@]}"; }
fi

# --- Release binaries and inputs --------------------------------------------
# At most four compile jobs: the machine is shared with other builds.
jobs=$(($(nproc) < 4 ? $(nproc) : 4))
targets=(zobrix make_bench_inputs)
$micro && targets+=(zobrix_bench)
{
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOBRIX_TESTS=ON -DZOBRIX_BENCH=ON &&
    cmake --build "$build" -j"$jobs" --target "${targets[@]}"
} >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
zobrix=$build/zobrix

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), kernel $(uname -r)"
echo "Compiler: $("$compiler" --version | head -1); build type Release"
if commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null); then
  changed=$(git -C "$root" status --porcelain --untracked-files=no -- src | wc -l)
  echo "Source: commit $commit, $changed file(s) under src/ changed since"
fi
echo

in=$work/in
out=$work/out
mkdir -p "$in/unar" "$out"/{e-ours,e-unar,e-dd,d-ours,q-ours,q-cp,wide,huge,x-cr-ours,x-cr-unar,x-lz-ours,x-lz-unar,x-both-ours,x-both-unar,u,u-check}
"$build/bench/make_bench_inputs" "$in"

# unar reads one byte beyond the one holding the end-of-data code on some
# files, and fails when the file ends there. In a library the member's last
# record is padded, so our reader always has that byte; the standalone copy
# handed to unar gets one 0xFF byte after the code to match. The byte is
# never decoded: the output is checked below.
{ cat "$in/TEXT4M.TQT"; printf '\377'; } >"$in/unar/TEXT4M.TQT"

printf 'E\rX' >"$in/keys.E"
printf 'VX' >"$in/keys.V"
printf 'Q\rX' >"$in/keys.Q"
# Every member of HUGE.LBR extracted, one after the other.
{ for ((i = 0; i < 1001; ++i)); do printf 'E\r'; done; printf 'X'; } >"$in/keys.huge"

# --- Both sides give the same bytes, before anything is timed --------------
fail() { echo "compare.sh: $*" >&2; exit 1; }

ZOBRIX_DRIVE_A=$out/e-ours "$zobrix" "$in/SQ.LBR" <"$in/keys.E" >/dev/null
cmp -s "$out/e-ours/TEXT4M.TXT" "$in/TEXT4M.TXT" || fail "E did not give the 4,000,000-byte original"
unar -q -f -D -o "$out/e-unar" "$in/unar/TEXT4M.TQT" >/dev/null
cmp -s "$out/e-unar/TEXT4M.TXT" "$in/TEXT4M.TXT" || fail "unar did not give the 4,000,000-byte original"
if unar -q -f -D -o "$out/e-unar" "$in/TEXT4M.TQT" >/dev/null 2>&1 &&
   cmp -s "$out/e-unar/TEXT4M.TXT" "$in/TEXT4M.TXT"; then
  unar_exact="unar also decodes this squeezed file without the extra byte"
else
  unar_exact="unar fails on this squeezed file without the extra byte"
fi

"$zobrix" "$in/BIG.LBR" <"$in/keys.V" | cat >"$out/v.txt"
start=$(grep -abo -m1 'ZOBRIX benchmark text, 8000000 bytes' "$out/v.txt" | head -1 | cut -d: -f1)
[[ -n $start ]] || fail "V did not show the member"
cmp -s -n 8000000 "$out/v.txt" "$in/BIG.TXT" "$start" 0 || fail "V did not show the 8,000,000 bytes unchanged"
rm -f "$out/v.txt"

ZOBRIX_DRIVE_A=$out/q-ours "$zobrix" "$in/BIG.LBR" <"$in/keys.Q" >/dev/null
cmp -s "$out/q-ours/BIG.TXT" "$in/BIG.TXT" || fail "Q did not copy the 8,000,000 bytes"

# -x replaces what the run before it wrote (-f); unar likewise (-f).
"$zobrix" -x -f -d "$out/x-cr-ours" "$in/CRUNCH4M.TZT" >/dev/null
cmp -s "$out/x-cr-ours/CRUNCH4M.TXT" "$in/CRUNCH4M.TXT" || fail "-x did not decode the crunched file"
unar -q -f -D -o "$out/x-cr-unar" "$in/CRUNCH4M.TZT" >/dev/null
cmp -s "$out/x-cr-unar/CRUNCH4M.TXT" "$in/CRUNCH4M.TXT" || fail "unar did not decode the crunched file"
"$zobrix" -x -f -d "$out/x-lz-ours" "$in/CRLZH4M.TYT" >/dev/null
cmp -s "$out/x-lz-ours/CRLZH4M.TXT" "$in/CRLZH4M.TXT" || fail "-x did not decode the CrLZH file"
unar -q -f -D -o "$out/x-lz-unar" "$in/CRLZH4M.TYT" >/dev/null
cmp -s "$out/x-lz-unar/CRLZH4M.TXT" "$in/CRLZH4M.TXT" || fail "unar did not decode the CrLZH file"
"$zobrix" -x -f -d "$out/x-both-ours" "$in/BOTH.LBR" >/dev/null
for name in CRUNCH4M CRLZH4M; do
  cmp -s "$out/x-both-ours/$name.TXT" "$in/$name.TXT" || fail "-x of BOTH.LBR did not decode $name"
done
# The walk decodes crunched members with -D: E of the first member of BOTH.LBR.
ZOBRIX_DRIVE_A=$out/d-ours "$zobrix" -D "$in/BOTH.LBR" <"$in/keys.E" >/dev/null
cmp -s "$out/d-ours/CRUNCH4M.TXT" "$in/CRUNCH4M.TXT" || fail "E with -D did not decode the crunched member"

# The realistic inputs: STEM.EXT packed as STEMxx.?x? (make_inputs.cpp).
# unar gets the squeezed ones with one byte after the end code, as above.
q() { printf '%q' "$1"; }
packings=(Z2R Z2F Z1 Y2 Y1 SQ)
realistic=()  # name|ours|peer ("" for crunch 1.x, which unar gets wrong)
for source in VAR.TXT PRG.COM; do
  stem=${source%.*}
  ext=${source#*.}
  for packing in "${packings[@]}"; do
    letter=${packing:0:1}
    [[ $letter == S ]] && letter=Q
    name=$stem$packing
    packed=$name.${ext:0:1}$letter${ext:2:1}
    mkdir -p "$out/x-$name-ours" "$out/x-$name-unar"
    "$zobrix" -x -f -d "$out/x-$name-ours" "$in/$packed" >/dev/null
    cmp -s "$out/x-$name-ours/$name.$ext" "$in/$source" || fail "-x did not decode $packed"
    ours="$(q "$zobrix") -x -f -d $(q "$out/x-$name-ours") $(q "$in/$packed") > /dev/null"
    peer=
    if [[ $packing != Z1 ]]; then
      unar_input=$in/$packed
      if [[ $packing == SQ ]]; then
        unar_input=$in/unar/$packed
        { cat "$in/$packed"; printf '\377'; } >"$unar_input"
      fi
      unar -q -f -D -o "$out/x-$name-unar" "$unar_input" >/dev/null
      cmp -s "$out/x-$name-unar/$name.$ext" "$in/$source" || fail "unar did not decode $packed"
      peer="unar -q -f -D -o $(q "$out/x-$name-unar") $(q "$unar_input") > /dev/null"
    fi
    realistic+=("$name|$ours|$peer")
  done
done

# ARC archives of the realistic inputs, written by ARC itself, which picks
# its method: method 8 from `arc a`, 9 from `arc aq` (checked). nomarch
# extracts into its current directory, replacing what is there.
arcs=()  # name|ours|unar|nomarch
mkdir -p "$in/arc"
for source in VAR.TXT PRG.COM; do
  ln -f "$in/$source" "$in/arc/$source"
  for method in 8 9; do
    name=${source%.*}$method
    command=a
    [[ $method == 9 ]] && command=aq
    (cd "$in/arc" && rm -f "$name.ARC" && arc "$command" "$name.ARC" "$source" >/dev/null)
    [[ $(od -An -tu1 -j1 -N1 "$in/arc/$name.ARC" | tr -d ' ') == "$method" ]] ||
      fail "arc $command did not write method $method for $source"
    mkdir -p "$out/a-$name-ours" "$out/a-$name-unar" "$out/a-$name-nomarch"
    "$zobrix" -x -f -d "$out/a-$name-ours" "$in/arc/$name.ARC" >/dev/null
    cmp -s "$out/a-$name-ours/$source" "$in/$source" || fail "-x did not extract $name.ARC"
    unar -q -f -D -o "$out/a-$name-unar" "$in/arc/$name.ARC" >/dev/null
    cmp -s "$out/a-$name-unar/$source" "$in/$source" || fail "unar did not extract $name.ARC"
    (cd "$out/a-$name-nomarch" && nomarch -U "$in/arc/$name.ARC" >/dev/null)
    cmp -s "$out/a-$name-nomarch/$source" "$in/$source" || fail "nomarch did not extract $name.ARC"
    arcs+=("$name|$(q "$zobrix") -x -f -d $(q "$out/a-$name-ours") $(q "$in/arc/$name.ARC") > /dev/null|unar -q -f -D -o $(q "$out/a-$name-unar") $(q "$in/arc/$name.ARC") > /dev/null|cd $(q "$out/a-$name-nomarch") && nomarch -U $(q "$in/arc/$name.ARC") > /dev/null")
  done
done
# The encoders: each -u makes a library anew of VAR.TXT packed, which -x
# must give back; its line names the packed size. gzip -6 of the same bytes.
encoders=(squeeze crunch crlzh)
declare -A packed_bytes
for method in "${encoders[@]}"; do
  rm -f "$out/u/$method.LBR"
  line=$("$zobrix" -u -z "$method" "$out/u/$method.LBR" "$in/VAR.TXT" | head -1)
  packed_bytes[$method]=$(awk '{ print $3 }' <<<"$line")
  rm -rf "$out/u-check"/*
  "$zobrix" -x -d "$out/u-check" "$out/u/$method.LBR" >/dev/null
  cmp -s "$out/u-check/VAR.TXT" "$in/VAR.TXT" || fail "-u -z $method did not keep VAR.TXT"
done
gzip -6 -c "$in/VAR.TXT" >"$out/u/VAR.TXT.gz"
packed_bytes[gzip]=$(stat -c %s "$out/u/VAR.TXT.gz")
gzip -d -c "$out/u/VAR.TXT.gz" | cmp -s - "$in/VAR.TXT" || fail "gzip did not keep VAR.TXT"

# --- Times ------------------------------------------------------------------
e_ours="ZOBRIX_DRIVE_A=$(q "$out/e-ours") $(q "$zobrix") $(q "$in/SQ.LBR") < $(q "$in/keys.E") > /dev/null"
e_peer="unar -q -f -D -o $(q "$out/e-unar") $(q "$in/unar/TEXT4M.TQT") > /dev/null"
v_ours="$(q "$zobrix") $(q "$in/BIG.LBR") < $(q "$in/keys.V") | cat > /dev/null"
v_peer="cat $(q "$in/BIG.TXT") | cat > /dev/null"
q_ours="ZOBRIX_DRIVE_A=$(q "$out/q-ours") $(q "$zobrix") $(q "$in/BIG.LBR") < $(q "$in/keys.Q") > /dev/null"
q_peer="cp $(q "$in/BIG.TXT") $(q "$out/q-cp/BIG.TXT")"
xcr_ours="$(q "$zobrix") -x -f -d $(q "$out/x-cr-ours") $(q "$in/CRUNCH4M.TZT") > /dev/null"
xcr_peer="unar -q -f -D -o $(q "$out/x-cr-unar") $(q "$in/CRUNCH4M.TZT") > /dev/null"
xlz_ours="$(q "$zobrix") -x -f -d $(q "$out/x-lz-ours") $(q "$in/CRLZH4M.TYT") > /dev/null"
xlz_peer="unar -q -f -D -o $(q "$out/x-lz-unar") $(q "$in/CRLZH4M.TYT") > /dev/null"
xboth_ours="$(q "$zobrix") -x -f -d $(q "$out/x-both-ours") $(q "$in/BOTH.LBR") > /dev/null"
xboth_peer="unar -q -f -D -o $(q "$out/x-both-unar") $(q "$in/CRUNCH4M.TZT") > /dev/null;"
xboth_peer+=" unar -q -f -D -o $(q "$out/x-both-unar") $(q "$in/CRLZH4M.TYT") > /dev/null"
d_ours="ZOBRIX_DRIVE_A=$(q "$out/d-ours") $(q "$zobrix") -D $(q "$in/BOTH.LBR") < $(q "$in/keys.E") > /dev/null"
# The write floor of E: the same bytes written in E's block of 13,823, timed
# right after E so that a swing of the machine falls on both alike.
e_floor="dd if=$(q "$in/TEXT4M.TXT") of=$(q "$out/e-dd/TEXT4M.TXT") bs=13823 status=none"
realistic_commands=()
for row in "${realistic[@]}"; do
  IFS='|' read -r name ours peer <<<"$row"
  realistic_commands+=(-n "x $name ours" "$ours")
  [[ -n $peer ]] && realistic_commands+=(-n "x $name unar" "$peer")
done
arc_commands=()
for row in "${arcs[@]}"; do
  IFS='|' read -r name ours unar_command nomarch_command <<<"$row"
  arc_commands+=(-n "arc $name ours" "$ours" -n "arc $name unar" "$unar_command" -n "arc $name nomarch" "$nomarch_command")
done

hyperfine --warmup 3 --runs "$runs" --style basic --export-csv "$work/times.csv" \
  -n "E ours" "$e_ours" -n "E dd" "$e_floor" -n "E unar" "$e_peer" \
  -n "V ours" "$v_ours" -n "V cat" "$v_peer" \
  -n "Q ours" "$q_ours" -n "Q cp" "$q_peer" \
  -n "x crunched ours" "$xcr_ours" -n "x crunched unar" "$xcr_peer" \
  -n "x crlzh ours" "$xlz_ours" -n "x crlzh unar" "$xlz_peer" \
  -n "x both ours" "$xboth_ours" -n "x both unar" "$xboth_peer" -n "E-D ours" "$d_ours" \
  "${realistic_commands[@]}" "${arc_commands[@]}"
echo

# Entries that share records: -l and -t of SHARED.LBR, whose 262,139 entries
# all name one member that decodes to 5.7 GB. Few runs: -t decodes it once.
shared_l="$(q "$zobrix") -l $(q "$in/SHARED.LBR") > /dev/null 2>&1"
shared_t="$(q "$zobrix") -t $(q "$in/SHARED.LBR") > /dev/null 2>&1"
# 16,000 members of one name: -x numbers them SAME_1.TXT ... in turn.
same_x="rm -rf $(q "$out/same") && $(q "$zobrix") -x -q -d $(q "$out/same") $(q "$in/SAMENAME.LBR")"
hyperfine --warmup 1 --runs 3 --style basic --export-csv "$work/shared.csv" \
  -n "l shared" "$shared_l" -n "t shared" "$shared_t" -n "x same" "$same_x"
echo

# The encoders, each run making its library anew (the prepare step removes
# the last one's).
encoder_commands=()
for method in "${encoders[@]}"; do
  encoder_commands+=(-n "u $method" "$(q "$zobrix") -u -q -z $method $(q "$out/u/$method.LBR") $(q "$in/VAR.TXT")")
done
encoder_commands+=(-n "u gzip" "gzip -6 -c $(q "$in/VAR.TXT") > $(q "$out/u/VAR.TXT.gz")")
hyperfine --warmup 3 --runs "$runs" --style basic --export-csv "$work/encoders.csv" \
  --prepare "rm -f $(q "$out/u")/*.LBR" "${encoder_commands[@]}"
echo

# --- Peak resident memory ---------------------------------------------------
rss() {  # name, then the command; a pipe's later stages are not counted
  local name=$1
  shift
  /usr/bin/time -f %M -o "$work/rss.$name" "$@"
}
rss e-ours env ZOBRIX_DRIVE_A="$out/e-ours" "$zobrix" "$in/SQ.LBR" <"$in/keys.E" >/dev/null
rss e-peer unar -q -f -D -o "$out/e-unar" "$in/unar/TEXT4M.TQT" >/dev/null
rss v-ours "$zobrix" "$in/BIG.LBR" <"$in/keys.V" | cat >/dev/null
rss v-peer cat "$in/BIG.TXT" | cat >/dev/null
rss q-ours env ZOBRIX_DRIVE_A="$out/q-ours" "$zobrix" "$in/BIG.LBR" <"$in/keys.Q" >/dev/null
rss q-peer cp "$in/BIG.TXT" "$out/q-cp/BIG.TXT"
rss xcr-ours "$zobrix" -x -f -d "$out/x-cr-ours" "$in/CRUNCH4M.TZT" >/dev/null
rss xcr-peer unar -q -f -D -o "$out/x-cr-unar" "$in/CRUNCH4M.TZT" >/dev/null
rss xlz-ours "$zobrix" -x -f -d "$out/x-lz-ours" "$in/CRLZH4M.TYT" >/dev/null
rss xlz-peer unar -q -f -D -o "$out/x-lz-unar" "$in/CRLZH4M.TYT" >/dev/null
rss xboth-ours "$zobrix" -x -f -d "$out/x-both-ours" "$in/BOTH.LBR" >/dev/null
rss d-ours env ZOBRIX_DRIVE_A="$out/d-ours" "$zobrix" -D "$in/BOTH.LBR" <"$in/keys.E" >/dev/null
rss wide "$zobrix" "$in/WIDE.LBR" <"$in/keys.V" >"$out/wide.txt"
grep -q 'The one member of a wide directory' "$out/wide.txt" || fail "the walk over WIDE.LBR did not reach its member"
rss huge env ZOBRIX_DRIVE_A="$out/huge" "$zobrix" "$in/HUGE.LBR" <"$in/keys.huge" >/dev/null
[[ $(find "$out/huge" -type f | wc -l) -eq 1001 ]] || fail "not every member of HUGE.LBR was extracted"
rss shared-json "$zobrix" -l -v --json "$in/SHARED.LBR" >/dev/null 2>&1 || true
rss shared-test "$zobrix" -t "$in/SHARED.LBR" >/dev/null 2>&1 || true
for method in "${encoders[@]}"; do
  rm -f "$out/u/$method.LBR"
  rss "u-$method" "$zobrix" -u -q -z "$method" "$out/u/$method.LBR" "$in/VAR.TXT"
done
rss u-gzip gzip -6 -c "$in/VAR.TXT" >"$out/u/VAR.TXT.gz"
# -u of inputs far past what a library holds (100 files of 8,000,000 bytes,
# sparse, so that they take no disk): refused once the second is read; and
# of one file that fills a library to its last record.
mkdir -p "$out/u-past" "$out/u-full"
for n in $(seq 1 100); do truncate -s 8000000 "$out/u-past/$n.bin"; done
rss u-past "$zobrix" -u -q "$out/u-past/PAST.LBR" "$out/u-past/"*.bin 2>/dev/null && fail "-u of 800 MB was not refused"
[[ ! -e $out/u-past/PAST.LBR ]] || fail "-u of 800 MB made a library"
cat "$in/VAR.TXT" "$in/VAR.TXT" "$in/VAR.TXT" >"$out/u-full/full.txt"
truncate -s $((65534 * 128 - 77)) "$out/u-full/full.txt"
rm -f "$out/u-full/FULL.LBR"
rss u-full "$zobrix" -u -q "$out/u-full/FULL.LBR" "$out/u-full/full.txt"

# --- Report -----------------------------------------------------------------
median() { awk -F, -v name="$1" '$1 == name { printf "%.1f", $4 * 1000 }' "$work/times.csv"; }
kib() { tail -1 "$work/rss.$1"; }

{
  echo "ZOBRIX against peers, median of $runs runs each (hyperfine; shell start-up subtracted)"
  echo
  printf '%-36s %10s %10s %10s %10s  %s\n' case "ours (ms)" "peer (ms)" ours/peer target met
  for row in "E squeezed 4,000,000 B|E ours|E unar|unar|0.1" \
             "V 8,000,000 B to a pipe|V ours|V cat|cat|3" \
             "Q 8,000,000 B|Q ours|Q cp|cp|2" \
             "-x crunched 2.x 4,000,000 B|x crunched ours|x crunched unar|unar|0.333" \
             "-x CrLZH 2.x 4,000,000 B|x crlzh ours|x crlzh unar|unar|0.333" \
             "-x library of both|x both ours|x both unar|unar|-" \
             "E -D crunched 2.x 4,000,000 B|E-D ours|x crunched unar|unar|-" \
             "E squeezed 4,000,000 B|E ours|E dd|dd|2"; do
    IFS='|' read -r label ours peer peer_name limit <<<"$row"
    o=$(median "$ours")
    p=$(median "$peer")
    awk -v label="$label vs $peer_name" -v o="$o" -v p="$p" -v limit="$limit" 'BEGIN {
      ratio = o / p
      if (limit == "-") printf "%-36s %10.1f %10.1f %10.3f %10s  %s\n", label, o, p, ratio, "-", "-"
      else printf "%-36s %10.1f %10.1f %10.3f %10s  %s\n", label, o, p, ratio, "<= " limit, ratio <= limit ? "yes" : "NO"
    }'
  done
  awk -v o="$(median "E ours")" -v p="$(median "E unar")" \
    'BEGIN { printf "(E: unar takes %.1fx as long as ZOBRIX; target at least 10x)\n", p / o }'
  for row in "the crunched file|x crunched ours|x crunched unar|; target at least 3x" \
             "the CrLZH file|x crlzh ours|x crlzh unar|; target at least 3x" \
             "the library of both (unar: the two files)|x both ours|x both unar|"; do
    IFS='|' read -r label ours peer target <<<"$row"
    awk -v label="$label" -v o="$(median "$ours")" -v p="$(median "$peer")" -v target="$target" \
      'BEGIN { printf "(-x of %s: unar takes %.1fx as long as ZOBRIX%s)\n", label, p / o, target }'
  done
  echo
  echo "Inputs that pack as real files do, -x of 4,000,000 bytes (VAR: prose, PRG: machine code;"
  echo "Z2R crunch 2.x with resets, Z2F crunch 2.x filling its table, Z1 crunch 1.x, Y2/Y1 CrLZH, SQ squeezed)"
  printf '%-10s %10s %10s %10s %10s  %s\n' input "ours (ms)" "unar (ms)" ours/unar target met
  for row in "${realistic[@]}"; do
    IFS='|' read -r name ours peer <<<"$row"
    o=$(median "x $name ours")
    if [[ -z $peer ]]; then
      awk -v name="$name" -v o="$o" 'BEGIN { printf "%-10s %10.1f %10s %10s %10s  (%.0f MiB/s)\n", name, o, "-", "-", "-", 4000000 / 1048576 / (o / 1000) }'
      continue
    fi
    limit=0.333
    [[ $name == *SQ ]] && limit=-
    awk -v name="$name" -v o="$o" -v p="$(median "x $name unar")" -v limit="$limit" 'BEGIN {
      ratio = o / p
      if (limit == "-") printf "%-10s %10.1f %10.1f %10.3f %10s  %s\n", name, o, p, ratio, "-", "-"
      else printf "%-10s %10.1f %10.1f %10.3f %10s  %s\n", name, o, p, ratio, "<= " limit, ratio <= limit ? "yes" : "NO"
    }'
  done
  echo
  echo "ARC archives made by ARC 5.21q, -x of 4,000,000 bytes (VAR: prose, PRG: machine code; 8: arc a, 9: arc aq)"
  printf '%-10s %10s %10s %12s %10s %10s %12s  %s\n' input "ours (ms)" "unar (ms)" "nomarch (ms)" ours/unar \
    target ours/nomarch "target met"
  for row in "${arcs[@]}"; do
    IFS='|' read -r name _ <<<"$row"
    awk -v name="$name" -v o="$(median "arc $name ours")" -v u="$(median "arc $name unar")" \
      -v n="$(median "arc $name nomarch")" 'BEGIN {
      printf "%-10s %10.1f %10.1f %12.1f %10.3f %10s %12.3f  %s\n", name, o, u, n, o / u, "<= 0.333", o / n,
        (o / u <= 0.333 && o <= n) ? "yes" : "NO"
    }'
  done
  echo
  echo "Peak resident memory (KiB; target <= 4096 for the walk, <= 65536 for the script modes)"
  printf '%-44s %8s %8s %8s  %s\n' run ours peer target met
  for row in "E of the squeezed member (peer unar)|e-ours|e-peer|4096" \
             "V to a pipe (peer cat)|v-ours|v-peer|4096" \
             "Q (peer cp)|q-ours|q-peer|4096" \
             "-x of the crunched file (peer unar)|xcr-ours|xcr-peer|65536" \
             "-x of the CrLZH file (peer unar)|xlz-ours|xlz-peer|65536" \
             "-x of the library of both|xboth-ours||65536" \
             "E -D of the crunched member|d-ours||4096" \
             "walk of a 65,535-record directory, V|wide||4096" \
             "E of all 1,001 members of an 8 MiB library|huge||4096" \
             "-u of 100 files of 8,000,000 B (refused)|u-past||65536" \
             "-u of one file filling a library|u-full||65536"; do
    IFS='|' read -r label ours peer target <<<"$row"
    o=$(kib "$ours")
    p=-
    [[ -n $peer ]] && p=$(kib "$peer")
    printf '%-44s %8s %8s %8s  %s\n' "$label" "$o" "$p" "$target" "$( ((o <= target)) && echo yes || echo NO)"
  done
  echo
  echo "Entries sharing records (SHARED.LBR: 262,139 entries, one member of 5.7 GB decoded)"
  for row in "-l|l shared" "-t|t shared"; do
    IFS='|' read -r label name <<<"$row"
    awk -F, -v name="$name" -v label="$label" '$1 == name { printf "%-4s %8.2f s (median of 3)\n", label, $4 }' "$work/shared.csv"
  done
  awk -F, '$1 == "x same" { printf "-x of SAMENAME.LBR (16,000 members of one name) %8.2f s (median of 3)\n", $4 }' "$work/shared.csv"
  printf '%-44s %8s  %s\n' "-l -v --json, peak KiB (target <= 65536)" "$(kib shared-json)" "$( (($(kib shared-json) <= 65536)) && echo yes || echo NO)"
  printf '%-44s %8s  %s\n' "-t, peak KiB (target <= 65536)" "$(kib shared-test)" "$( (($(kib shared-test) <= 65536)) && echo yes || echo NO)"
  echo
  echo "The encoders: -u -z METHOD of VAR.TXT (4,000,000 bytes of prose), a library made anew;"
  echo "gzip -6 of the same bytes for scale (no target)"
  printf '%-10s %10s %10s %12s %8s %10s\n' method "time (ms)" MiB/s "packed (B)" ratio "peak KiB"
  for method in "${encoders[@]}" gzip; do
    awk -F, -v name="u $method" -v method="$method" -v packed="${packed_bytes[$method]}" -v kib="$(kib "u-$method")" \
      '$1 == name { ms = $4 * 1000; printf "%-10s %10.1f %10.1f %12d %8.3f %10s\n", method, ms, 4000000 / 1048576 / $4, packed, packed / 4000000, kib }' \
      "$work/encoders.csv"
  done
  echo
  echo "Note: $unar_exact."
} | tee "$work/report.txt"

if $micro; then
  echo
  "$build/bench/zobrix_bench" | tee "$work/micro.txt"
fi
