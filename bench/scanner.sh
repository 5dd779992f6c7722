#!/usr/bin/env bash
# The scanner: clamscan against clamdscan, per directory scanned, as the
# work-tree walk starts the scanner once in each directory.
#
# A clamd of the benchmark's own (LocalSocket in a temporary directory,
# DatabaseDirectory holding the one-line eicar.hdb, Foreground yes, no TCP)
# is started in the background, waited for on its socket, and stopped by
# its process id at the end, also on failure. Both scanners run in the same
# directories: D directories of F small files each (the size of one
# directory of bench/overhead.sh's uploads), and an empty one (the cost of
# a launch alone). An infected directory checks the exit codes (1 for
# both).
#
# Prints the median time per directory of each, and their ratio.
#
#   bash bench/scanner.sh    # ZELM_BENCH_RUNS=N launches per directory (5);
#                            # ZELM_BENCH_DIRS (10), ZELM_BENCH_FILES (60)
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

runs=${ZELM_BENCH_RUNS:-5}
dirs=${ZELM_BENCH_DIRS:-10}
files=${ZELM_BENCH_FILES:-60}
need_programs clamscan clamdscan clamd
build_targets launch_loop
launch_loop=$bench_build/bench/launch_loop
clamd_program=$(command -v clamd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelm-bench-scanner.XXXXXX")
clamd_pid=
stop_clamd() {
  if [ -n "$clamd_pid" ] && kill -0 "$clamd_pid" 2>/dev/null; then
    kill "$clamd_pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$clamd_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$clamd_pid" 2>/dev/null || true
    wait "$clamd_pid" 2>/dev/null || true
  fi
  clamd_pid=
}
trap 'stop_clamd; remove_tree "$tmp"' EXIT

mkdir -p "$tmp/db" "$tmp/tree"
echo "$eicar_signature" >"$tmp/db/eicar.hdb"
conf=$tmp/clamd.conf
cat >"$conf" <<EOF
LocalSocket $tmp/clamd.sock
DatabaseDirectory $tmp/db
TemporaryDirectory $tmp
Foreground yes
EOF

start=$(now)
"$clamd_program" -c "$conf" </dev/null >"$tmp/clamd.log" 2>&1 &
clamd_pid=$!
for _ in $(seq 600); do
  [ -S "$tmp/clamd.sock" ] && break
  if ! kill -0 "$clamd_pid" 2>/dev/null; then
    cat "$tmp/clamd.log" >&2
    echo "clamd did not start" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -S "$tmp/clamd.sock" ]; then
  echo "clamd made no socket within 30 s" >&2
  exit 1
fi
ready=$(now)

for ((d = 1; d <= dirs; d++)); do
  make_tree "$tmp/tree/D$d" 0 "$files"
done
mkdir -p "$tmp/tree/EMPTY" "$tmp/tree/INFECTED"
printf '%s' "$eicar" >"$tmp/tree/INFECTED/EICAR.COM"

clamscan_words=(clamscan -d "$tmp/db/eicar.hdb")
clamdscan_words=(clamdscan -c "$conf" --fdpass)
# The median microseconds of one launch in directory DIR.
launch_in() {  # DIR WORDS...
  local dir=$1
  shift
  (cd "$dir" && "$launch_loop" "$runs" "$(command -v "$1")" "${@:2}" </dev/null) |
    sed 's/.*median_us=\([0-9.]*\).*/\1/'
}

# Exit codes: clean 0, infected 1, for both.
codes=""
for words in clamscan_words clamdscan_words; do
  declare -n scanner=$words
  for dir in D1 INFECTED; do
    status=0
    (cd "$tmp/tree/$dir" && "${scanner[@]}" </dev/null >/dev/null 2>&1) || status=$?
    codes+="${scanner[0]} $dir: $status; "
  done
  unset -n scanner
done

full_clamscan=() full_clamdscan=()
for ((d = 1; d <= dirs; d++)); do
  if ((d % 2)); then
    full_clamscan+=("$(launch_in "$tmp/tree/D$d" "${clamscan_words[@]}")")
    full_clamdscan+=("$(launch_in "$tmp/tree/D$d" "${clamdscan_words[@]}")")
  else
    full_clamdscan+=("$(launch_in "$tmp/tree/D$d" "${clamdscan_words[@]}")")
    full_clamscan+=("$(launch_in "$tmp/tree/D$d" "${clamscan_words[@]}")")
  fi
done
empty_clamscan=$(launch_in "$tmp/tree/EMPTY" "${clamscan_words[@]}")
empty_clamdscan=$(launch_in "$tmp/tree/EMPTY" "${clamdscan_words[@]}")
stop_clamd

a=$(median "${full_clamscan[@]}")
b=$(median "${full_clamdscan[@]}")
echo "== scanner: clamscan against clamdscan (clamd of its own), per directory"
machine_line
echo "clamav: $(clamscan --version 2>/dev/null | cut -d/ -f1)"
echo "exit codes: $codes"
printf 'clamd ready after %.2f s (one-line database)\n' "$(calc "$ready - $start")"
printf 'directory of %d files: clamscan %.1f ms, clamdscan --fdpass %.1f ms (ratio %.2f)\n' \
  "$files" "$(calc "$a / 1000")" "$(calc "$b / 1000")" "$(calc "$a / $b")"
printf 'empty directory (the launch): clamscan %.1f ms, clamdscan --fdpass %.1f ms\n' \
  "$(calc "$empty_clamscan / 1000")" "$(calc "$empty_clamdscan / 1000")"
printf 'per directory, %d directories x %d launches each, medians of the directories (ms):\n' \
  "$dirs" "$runs"
printf '  clamscan:  %s\n' "$(for v in "${full_clamscan[@]}"; do printf '%.1f ' "$(calc "$v / 1000")"; done)"
printf '  clamdscan: %s\n' "$(for v in "${full_clamdscan[@]}"; do printf '%.1f ' "$(calc "$v / 1000")"; done)"
