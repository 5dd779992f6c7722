#!/usr/bin/env bash
# The caller's line: every byte after a 5 ms pause, with no drift.
#
# 1. bench/caller_line_bench sends 1000 bytes to a file and to /dev/null,
#    against the 5.000 s that the pacing asks for (target: within 1 %).
# 2. zelmor end to end: a run with no uploads and a caller (BasePort 3F8H,
#    the line mapped to a file with ZELM_PORT_3F8), so that the header, the
#    welcome line and the closing message go to the caller. Its wall time,
#    less the same run in local mode (start-up without the line), is set
#    against 5 ms times the bytes the file received (target: within 1 %).
#
#   bash bench/caller_line.sh    # ZELM_BENCH_RUNS=N runs of each (3)
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

runs=${ZELM_BENCH_RUNS:-3}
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
mkdir -p "$board"/{BBS,UP,WORK,GOOD,BAD}
config() {  # BASEPORT
  write_config "$board/BBS/zelmor.cfg" \
    "SF" "1" "$1" 'C:\UP' 'C:\WORK' 'C:\GOOD' 'C:\BAD' 'NONE' "1990" 'NONE' \
    "clamscan" " --no-summary" "mv" "-f" \
    "ZIP" "unzip" "-o" "LZH" "lhasa" "xf" "ARJ" "arj" "x -y" "ARC" "arc" "xo"
}
printf 'COM1:\r\nJANE DOE from Springfield\r\n' >"$board/BBS/door.sys"
cd "$board/BBS"
run_env=(
  "ZELM_DRIVE_C=$board" "ZELM_DRIVE_Z=/" "ZELM_PORT_3F8=$tmp/caller.txt"
  "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
)
timed_run() {
  local start end
  # Made empty beforehand: zelmor never creates a file under /dev, which is
  # where the board lies when TMPDIR is /dev/shm.
  : >"$tmp/caller.txt"
  start=$(now)
  env "${run_env[@]}" "$zelmor" 'C:\BBS' </dev/null >/dev/null 2>&1
  end=$(now)
  calc "$end - $start"
}
line_runs=() local_runs=() bytes=
for ((r = 1; r <= runs; r++)); do
  config "3F8H"
  line_runs+=("$(timed_run)")
  bytes=$(wc -c <"$tmp/caller.txt")
  config "0000"
  for ((k = 1; k <= 5; k++)); do local_runs+=("$(timed_run)"); done
done
line_s=$(median "${line_runs[@]}")
local_s=$(median "${local_runs[@]}")
paced=$(calc "$bytes * 0.005")
dev=$(deviation "$(calc "$line_s - $local_s")" "$paced")
printf 'zelmor with the caller: %s bytes sent; %.4f s wall, %.4f s of it beyond local mode (%.4f s) against %.4f s paced (%+.3f %%)   target within 1 %%: %s\n' \
  "$bytes" "$line_s" "$(calc "$line_s - $local_s")" "$local_s" "$paced" "$dev" "$(within "$dev")"
