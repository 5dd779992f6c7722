#!/usr/bin/env bash
# Start-up: a zelmor run with no uploads (local mode, headless), from start
# to exit: it reads the configuration, opens its windows, shows the header
# and the free space, finds nothing to test and ends. Target: at most 5 ms.
#
# Prints the median of many launches made the way zelmor starts its own
# children (bench/launch_loop), beside the launch of a static program that
# does nothing (the floor of any program start here), zelmor's own
# processor time and peak resident size, and hyperfine's figures when
# hyperfine is installed.
#
#   bash bench/startup.sh      # ZELM_BENCH_RUNS=N rounds of 100 launches (5)
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

runs=${ZELM_BENCH_RUNS:-5}
build_targets launch_loop exit_stats null_scanner
launch_loop=$bench_build/bench/launch_loop
exit_stats=$bench_build/bench/exit_stats
null_scanner=$bench_build/bench/null_scanner

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelm-bench-startup.XXXXXX")
trap 'remove_tree "$tmp"' EXIT
board=$tmp/board
mkdir -p "$board"/{BBS,UP,WORK,GOOD,BAD}
write_config "$board/BBS/zelmor.cfg" \
  "SF" "1" "0000" 'C:\UP' 'C:\WORK' 'C:\GOOD' 'C:\BAD' 'C:\BBS\REPORT.TXT' "1990" \
  'C:\BBS\BANNER.TXT' "clamscan" " --no-summary" "mv" "-f" \
  "ZIP" "unzip" "-o" "LZH" "lhasa" "xf" "ARJ" "arj" "x -y" "ARC" "arc" "xo"

cd "$board/BBS"
export ZELM_DRIVE_C=$board ZELM_DRIVE_Z=/
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

zelmor_runs=() null_runs=()
for ((r = 1; r <= runs; r++)); do
  zelmor_runs+=("$("$launch_loop" 100 "$zelmor" 'C:\BBS' </dev/null | sed 's/.*median_us=\([0-9.]*\).*/\1/')")
  null_runs+=("$("$launch_loop" 100 "$null_scanner" </dev/null | sed 's/.*median_us=\([0-9.]*\).*/\1/')")
done
rm -f "$tmp/stats.txt"
for ((r = 1; r <= 21; r++)); do
  "$exit_stats" "$tmp/stats.txt" "$zelmor" 'C:\BBS' </dev/null >/dev/null 2>&1
done
cpus=() peaks=()
while read -r line; do
  for field in $line; do
    case $field in
      peak_kib=*) peaks+=("${field#*=}") ;;
      cpu_us=*) cpus+=("${field#*=}") ;;
    esac
  done
done <"$tmp/stats.txt"

zelmor_ms=$(calc "$(median "${zelmor_runs[@]}") / 1000")
null_ms=$(calc "$(median "${null_runs[@]}") / 1000")
echo "== start-up: no uploads, local mode, headless"
machine_line
echo "zelmor, median of 100 launches, per round (us): ${zelmor_runs[*]}"
echo "static no-op program, same (us):               ${null_runs[*]}"
printf 'zelmor start to exit: %.2f ms (a static no-op program: %.2f ms)   target <= 5 ms: %s\n' \
  "$zelmor_ms" "$null_ms" "$(awk -v t="$zelmor_ms" 'BEGIN { print (t <= 5) ? "met" : "MISSED" }')"
printf 'zelmor own processor time: %.2f ms; own peak resident: %.0f KiB\n' \
  "$(calc "$(median "${cpus[@]}") / 1000")" "$(median "${peaks[@]}")"

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine -N --warmup 10 --runs 200 --export-json "$tmp/hyperfine.json" \
    "$zelmor C:\\BBS" >/dev/null 2>&1 || true
  if [ -s "$tmp/hyperfine.json" ]; then
    awk -F: '/"median"/ { gsub(/[ ,]/, "", $2); m = $2 }
             /"mean"/ { gsub(/[ ,]/, "", $2); a = $2 }
             /"stddev"/ { gsub(/[ ,]/, "", $2); s = $2 }
             END { printf "hyperfine (200 runs): median %.2f ms, mean %.2f ms +- %.2f ms\n", m * 1000, a * 1000, s * 1000 }' \
      "$tmp/hyperfine.json"
  fi
else
  echo "hyperfine: not installed (apt-get install hyperfine for a second opinion)"
fi
