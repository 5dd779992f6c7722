#!/usr/bin/env bash
# The cost of one level of archives inside archives. For ZIPs of ZIPs D
# levels deep (the innermost holding one small file), zelmor unzips the
# upload, then the archives inside it one level after the other, and walks
# the tree with a stand-in scanner (bench/null_scanner).
#
# Per depth D it prints the median wall time of a zelmor run and the median
# of how much each run exceeds a run on a plain ZIP of the same file taken
# just before it, divided by D: the time one nesting level costs (an unzip
# start, the look at the headers and first bytes, one more directory for
# the walk and its scanner start).
#
#   bash bench/nesting.sh    # ZELM_BENCH_RUNS=N runs per depth (7);
#                            # ZELM_BENCH_DEPTHS: the depths (1 2 4 8)
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

runs=${ZELM_BENCH_RUNS:-7}
read -r -a depths <<<"${ZELM_BENCH_DEPTHS:-1 2 4 8}"
need_programs zip unzip mv
build_targets null_scanner
null_scanner=$bench_build/bench/null_scanner

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelm-bench-nesting.XXXXXX")
trap 'remove_tree "$tmp"' EXIT

board=$tmp/board
config=(
  "SF" "1" "0000"
  'C:\UP' 'C:\WORK' 'C:\GOOD' 'C:\BAD'
  "NONE" "1990" "NONE"
  "null_scanner" ""
  "mv" "-f"
  "ZIP" "unzip" "-o"
  "" "" ""
  "" "" ""
  "" "" ""
)
debian_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
run_env=("PATH=$board/BIN:$debian_path" "ZELM_DRIVE_C=$board" "ZELM_DRIVE_Z=/")

# A ZIP DEPTH levels of ZIPs deep around README.TXT (0: README.TXT alone).
make_nested() {  # ARCHIVE DEPTH
  remove_tree "$tmp/src"
  mkdir -p "$tmp/src"
  cd "$tmp/src"
  printf 'hello\n' >README.TXT
  local inner=README.TXT level
  for ((level = 1; level <= $2; level++)); do
    zip -q "L$level.ZIP" "$inner"
    inner=L$level.ZIP
  done
  zip -q "$1" "$inner"
}

zelmor_wall() {  # ARCHIVE
  remove_tree "$board"
  mkdir -p "$board"/{BBS,UP,WORK,GOOD,BAD,BIN}
  write_config "$board/BBS/zelmor.cfg" "${config[@]}"
  cp "$null_scanner" "$board/BIN/null_scanner"
  cp -p "$1" "$board/UP/W.ZIP"
  cd "$board/BBS"
  local start end
  start=$(now)
  env "${run_env[@]}" "$zelmor" 'C:\BBS' W.ZIP </dev/null >/dev/null 2>&1
  end=$(now)
  [ -f "$board/GOOD/W.ZIP" ] || { echo "W.ZIP was not accepted" >&2; exit 1; }
  calc "$end - $start"
}

make_nested "$tmp/flat.zip" 0
machine_line
printf '%-6s %12s %16s\n' depth "wall ms" "ms per level"
for depth in "${depths[@]}"; do
  make_nested "$tmp/nested.zip" "$depth"
  values=() deltas=()
  for ((r = 1; r <= runs; r++)); do
    flat=$(zelmor_wall "$tmp/flat.zip")
    this=$(zelmor_wall "$tmp/nested.zip")
    values+=("$this")
    deltas+=("$(calc "($this - $flat) / $depth")")
  done
  printf '%-6s %12.1f %16.2f\n' "$depth" "$(calc "$(median "${values[@]}") * 1000")" \
    "$(calc "$(median "${deltas[@]}") * 1000")"
done
