#!/usr/bin/env bash
# The caller's line: every byte after a 5 ms pause, with no drift, written
# from a thread of its own while the tests go on.
#
# 1. bench/caller_line_bench sends 1000 bytes to a file and to /dev/null,
#    against the 5.000 s that the pacing asks for (target: within 1 %).
# 2. zelmor end to end, the caller's line mapped to a file with
#    ZELM_PORT_3F8, on two boards: no uploads (header, welcome line, closing
#    message), and the demo's seven uploads. Measured apart: the work (the
#    same run in local mode, BasePort 0000) and the pacing (5 ms times the
#    bytes the caller received). With the writer thread the remote run
#    takes the longer of the two plus the drain; target: remote wall time
#    at most 1.05 x max(work, pacing). One after the other it would be
#    work + pacing, which is also printed.
#
#   bash bench/caller_line.sh    # ZELM_BENCH_RUNS=N runs of each (3)
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

runs=${ZELM_BENCH_RUNS:-3}
need_programs zip unzip arj clamscan mv
build_targets caller_line_bench
bench=$bench_build/bench/caller_line_bench

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelm-bench-caller.XXXXXX")
trap 'remove_tree "$tmp"' EXIT

echo "== caller's line: 5 ms a byte"
machine_line

# 1. The line alone.
to_file=() to_null=() drift=()
for ((r = 1; r <= runs; r++)); do
  "$bench" --benchmark_format=csv >"$tmp/bench.csv" 2>/dev/null
  to_file+=("$(awk -F, '/^"ToFile/ { print $3 }' "$tmp/bench.csv")")
  to_null+=("$(awk -F, '/^"ToDevNull/ { print $3 }' "$tmp/bench.csv")")
  drift+=("$(awk -F, '/^"ToFile/ { print $NF }' "$tmp/bench.csv")")
done
file_s=$(median "${to_file[@]}")
null_s=$(median "${to_null[@]}")
deviation() { calc "($1 / $2 - 1) * 100"; }
within() { awk -v d="$1" 'BEGIN { if (d < 0) d = -d; print (d <= 1) ? "met" : "MISSED" }'; }
echo "caller_line_bench, 1000 bytes, $runs runs (s): file ${to_file[*]}; /dev/null ${to_null[*]}"
dev=$(deviation "$file_s" 5)
printf '1000 bytes to a file: %.4f s against 5.0000 s (%+.3f %%, worst drift %s ms)   target within 1 %%: %s\n' \
  "$file_s" "$dev" "$(median "${drift[@]}")" "$(within "$dev")"
dev=$(deviation "$null_s" 5)
printf '1000 bytes to /dev/null: %.4f s against 5.0000 s (%+.3f %%)   target within 1 %%: %s\n' \
  "$null_s" "$dev" "$(within "$dev")"

# 2. zelmor end to end.
board=$tmp/board
run_env=(
  "ZELM_DRIVE_C=$board" "ZELM_DRIVE_Z=/" "ZELM_PORT_3F8=$tmp/caller.txt" "UNZIP=-C"
  "PATH=$board/BIN:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
)
config() {  # BASEPORT
  write_config "$board/BBS/zelmor.cfg" \
    "SF" "1" "$1" 'C:\UP' 'C:\WORK' 'C:\GOOD' 'C:\BAD' 'C:\BBS\REPORT.TXT' "1990" \
    'C:\BBS\BANNER.TXT' "clamscan" ' -d C:\BBS\eicar.hdb' "mv" "-f" \
    "ZIP" "unzip" "-o" "LZH" "lhasa" "xf" "ARJ" "arj" "x -y" "ARC" "arc" "xo"
}
# A fresh board: the demo's uploads (scripts/demo.sh) when asked for.
make_board() {  # with_uploads
  remove_tree "$board"
  mkdir -p "$board"/{BBS,UP,WORK,GOOD,BAD,BIN,src}
  printf 'COM1:\r\nJANE DOE from Springfield\r\n' >"$board/BBS/door.sys"
  printf 'This file was tested by the benchmark board.\n' >"$board/BBS/BANNER.TXT"
  echo "$eicar_signature" >"$board/BBS/eicar.hdb"
  ln -s "$(command -v zip)" "$board/BIN/pkzip"
  [ "$1" = yes ] || return 0
  (
    cd "$board/src"
    printf 'A little game.\n' >README.TXT
    printf 'game data\n' >GAME.DAT
    zip -q "$board/UP/GAME.ZIP" README.TXT GAME.DAT
    zip -q -0 "$board/UP/BROKEN.ZIP" README.TXT
    damage "$board/UP/BROKEN.ZIP" "A little game."
    printf '%s' "$eicar" >EICAR.COM
    zip -q "$board/UP/INFECTED.ZIP" README.TXT EICAR.COM
    printf 'not a device\n' >CON
    zip -q "$board/UP/DEVICE.ZIP" README.TXT CON
    zip -q "$board/UP/OLDGAME.ZIP" README.TXT
    touch -d '1989-06-01 12:00' "$board/UP/OLDGAME.ZIP"
    printf 'MZ a harmless program\n' >"$board/UP/TOOL.EXE"
    arj a -y "$board/UP/GAME.ARJ" README.TXT GAME.DAT >/dev/null
  )
}
uploads=(GAME.ZIP BROKEN.ZIP INFECTED.ZIP DEVICE.ZIP OLDGAME.ZIP TOOL.EXE GAME.ARJ)
timed_run() {  # BASEPORT UPLOADS...
  local start end port=$1
  shift
  # Made empty beforehand: zelmor never creates a file under /dev, which is
  # where the board lies when TMPDIR is /dev/shm.
  : >"$tmp/caller.txt"
  config "$port"
  start=$(now)
  (cd "$board/BBS" && env "${run_env[@]}" "$zelmor" 'C:\BBS' "$@" </dev/null >/dev/null 2>&1)
  end=$(now)
  calc "$end - $start"
}
# remote_against_work NAME WITH_UPLOADS: local and remote runs alternating,
# each on a fresh board, and the verdict.
remote_against_work() {
  local name=$1 with=$2 r bytes= work_s remote_s paced bound ratio
  local -a work_runs=() remote_runs=() args=()
  [ "$with" = yes ] && args=("${uploads[@]}")
  for ((r = 1; r <= runs; r++)); do
    make_board "$with"
    work_runs+=("$(timed_run 0000 "${args[@]}")")
    make_board "$with"
    remote_runs+=("$(timed_run 3F8H "${args[@]}")")
    bytes=$(wc -c <"$tmp/caller.txt")
  done
  work_s=$(median "${work_runs[@]}")
  remote_s=$(median "${remote_runs[@]}")
  paced=$(calc "$bytes * 0.005")
  bound=$(awk -v a="$work_s" -v b="$paced" 'BEGIN { printf "%.6f\n", (a > b) ? a : b }')
  ratio=$(calc "$remote_s / $bound")
  echo "$name, $runs runs (s): local ${work_runs[*]}; remote ${remote_runs[*]}"
  printf '%s: %s bytes to the caller; work %.4f s, pacing %.4f s (one after the other %.4f s); remote %.4f s = %.3f x max(work, pacing)   target at most 1.05: %s\n' \
    "$name" "$bytes" "$work_s" "$paced" "$(calc "$work_s + $paced")" "$remote_s" "$ratio" \
    "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.05) ? "met" : "MISSED" }')"
}
remote_against_work "zelmor, no uploads" no
remote_against_work "zelmor, the demo's 7 uploads" yes
