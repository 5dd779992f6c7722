#!/usr/bin/env bash
# What zelmor adds to the work of its children. A batch of 24 uploads (sound,
# damaged and infected ZIP and ARJ archives of a few hundred small files in
# five directories) is tested by zelmor in local mode, headless, and by
# bench/reference_batch.sh, a plain bash script that starts the same
# archiver, scanner, move and banner commands in the same order. Each run
# gets a fresh board; the two take turns (which one goes first alternates).
#
# Prints: the median wall time of each, the median of the per-pair ratios
# zelmor / script (target: at most 1.03), zelmor's own peak resident size
# (target: at most 8 MiB) and its own processor time.
#
#   bash bench/overhead.sh            # ZELM_BENCH_RUNS=N for N pairs (7)
#   ZELM_BENCH_CONFINE=off bash bench/overhead.sh   # children unconfined
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

runs=${ZELM_BENCH_RUNS:-7}
files_per_upload=${ZELM_BENCH_FILES:-300}
subdirectories=4
need_programs zip unzip arj clamscan mv /usr/bin/time
build_targets exit_stats
exit_stats=$bench_build/bench/exit_stats

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelm-bench-overhead.XXXXXX")
trap 'remove_tree "$tmp"' EXIT

# --- The uploads, made once --------------------------------------------
uploads_dir=$tmp/uploads
mkdir -p "$uploads_dir"
make_tree "$tmp/sound" "$subdirectories" "$files_per_upload"
cp -a "$tmp/sound" "$tmp/damaged"
printf 'DAMAGE-ME %s\n' "$(printf '%0200d' 0)" >"$tmp/damaged/D00002/BROKEN.TXT"
cp -a "$tmp/sound" "$tmp/infected"
printf '%s' "$eicar" >"$tmp/infected/D00003/D00004/EICAR.COM"

uploads=()
for i in 1 2 3; do
  for kind in ZIP ARJ; do
    good_a=GOOD${i}A.$kind good_b=GOOD${i}B.$kind broken=BROKEN$i.$kind virus=VIRUS$i.$kind
    if [ $kind = ZIP ]; then
      make_zip "$uploads_dir/$good_a" "$tmp/sound"
      make_zip "$uploads_dir/$good_b" "$tmp/sound"
      make_zip "$uploads_dir/$broken" "$tmp/damaged" -0
      make_zip "$uploads_dir/$virus" "$tmp/infected"
    else
      make_arj "$uploads_dir/$good_a" "$tmp/sound"
      make_arj "$uploads_dir/$good_b" "$tmp/sound"
      make_arj "$uploads_dir/$broken" "$tmp/damaged" -m0
      make_arj "$uploads_dir/$virus" "$tmp/infected"
    fi
    damage "$uploads_dir/$broken" DAMAGE-ME
    uploads+=("$good_a" "$broken" "$virus" "$good_b")
  done
done

# --- A fresh board -------------------------------------------------------
board=$tmp/board
config=(
  "SF" "1" "0000"
  'C:\UP' 'C:\WORK' 'C:\GOOD' 'C:\BAD'
  'C:\BBS\REPORT.TXT' "1990" 'C:\BBS\BANNER.TXT'
  "clamscan" ' -d C:\BBS\eicar.hdb'
  "mv" "-f"
  "ZIP" "unzip" "-o"
  "LZH" "lhasa" "xf"
  "ARJ" "arj" "x -y"
  "ARC" "arc" "xo"
)
fresh_board() {
  remove_tree "$board"
  mkdir -p "$board"/{BBS,UP,WORK,GOOD,BAD,BIN}
  write_config "$board/BBS/zelmor.cfg" "${config[@]}"
  echo "$eicar_signature" >"$board/BBS/eicar.hdb"
  printf 'Tested on the benchmark board.\n' >"$board/BBS/BANNER.TXT"
  ln -s "$(command -v zip)" "$board/BIN/pkzip"
  cp -p "$uploads_dir"/* "$board/UP/"
}
# The same environment for both: a sysop's PATH, C: the board, Z: the root.
run_env=(
  "PATH=$board/BIN:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
  "ZELM_DRIVE_C=$board" "ZELM_DRIVE_Z=/" "UNZIP=-C"
)
# ZELM_BENCH_CONFINE=off runs zelmor's children unconfined, to tell the
# confinement's share apart.
if [ -n "${ZELM_BENCH_CONFINE:-}" ]; then run_env+=("ZELM_CONFINE=$ZELM_BENCH_CONFINE"); fi
# shellcheck disable=SC2012  # the board's names are plain
outcome() { (cd "$board" && echo "good: $(ls GOOD | tr '\n' ' ')bad: $(ls BAD | tr '\n' ' ')"); }

run_zelmor() {
  fresh_board
  cd "$board/BBS"
  local start end
  start=$(now)
  env "${run_env[@]}" "$zelmor" 'C:\BBS' "${uploads[@]}" </dev/null >/dev/null 2>&1
  end=$(now)
  calc "$end - $start"
}
run_script() {
  fresh_board
  cd "$board/BBS"
  local start end
  start=$(now)
  env "${run_env[@]}" bash "$bench_root/bench/reference_batch.sh" "$board" "${uploads[@]}" \
    </dev/null >/dev/null 2>&1
  end=$(now)
  calc "$end - $start"
}

# Both must do the same work: the same uploads good and bad and, when
# strace is there to tell, the same commands with the same words in the
# same order.
traced() {  # OUTPUT COMMAND...: the programs started below COMMAND
  local output=$1
  shift
  strace -f -qq -s 512 -e trace=execve -e signal=none -o "$tmp/trace.raw" "$@" \
    </dev/null >/dev/null 2>&1
  # Successful starts of outside programs (the first two are env and the
  # program under test): the program and its words after argv[0], which
  # bash and zelmor spell differently.
  grep -E 'execve\(.*\) = 0$' "$tmp/trace.raw" | tail -n +3 |
    sed -E 's/^[0-9]+ +execve\("([^"]*)", \["[^"]*"(, )?(.*)\], 0x[0-9a-f]+ .*/\1 \3/' >"$output"
}
fresh_board
cd "$board/BBS"
if command -v strace >/dev/null 2>&1; then
  traced "$tmp/zelmor-commands.txt" env "${run_env[@]}" "$zelmor" 'C:\BBS' "${uploads[@]}"
  zelmor_outcome=$(outcome)
  fresh_board
  traced "$tmp/script-commands.txt" env "${run_env[@]}" bash \
    "$bench_root/bench/reference_batch.sh" "$board" "${uploads[@]}"
  script_outcome=$(outcome)
  if ! diff "$tmp/zelmor-commands.txt" "$tmp/script-commands.txt" >"$tmp/commands.diff"; then
    echo "zelmor and the script start different commands:" >&2
    head -40 "$tmp/commands.diff" >&2
    exit 1
  fi
  launches=$(wc -l <"$tmp/zelmor-commands.txt")
  same_commands="yes, $launches program starts"
else
  run_zelmor >/dev/null
  zelmor_outcome=$(outcome)
  run_script >/dev/null
  script_outcome=$(outcome)
  launches=0
  same_commands="not checked (no strace)"
fi
if [ "$zelmor_outcome" != "$script_outcome" ]; then
  echo "zelmor and the script disagree:" >&2
  echo "  zelmor: $zelmor_outcome" >&2
  echo "  script: $script_outcome" >&2
  exit 1
fi

zelmor_times=() script_times=() ratios=()
for ((run = 1; run <= runs; run++)); do
  if ((run % 2)); then
    z=$(run_zelmor)
    s=$(run_script)
  else
    s=$(run_script)
    z=$(run_zelmor)
  fi
  zelmor_times+=("$z")
  script_times+=("$s")
  ratios+=("$(calc "$z / $s")")
done

# Memory and processor time of zelmor itself and of the script itself
# (children excluded, read at their exits), taking turns; and GNU time's
# figure for zelmor, which counts its largest child too.
stats=$tmp/stats.txt script_stats=$tmp/script-stats.txt
for ((run = 1; run <= 3; run++)); do
  fresh_board
  cd "$board/BBS"
  env "${run_env[@]}" "$exit_stats" "$stats" "$zelmor" 'C:\BBS' "${uploads[@]}" \
    </dev/null >/dev/null 2>&1
  fresh_board
  env "${run_env[@]}" "$exit_stats" "$script_stats" bash "$bench_root/bench/reference_batch.sh" \
    "$board" "${uploads[@]}" </dev/null >/dev/null 2>&1
done
read_stats() {  # FILE: sets peaks and cpus
  peaks=() cpus=()
  local line field
  while read -r line; do
    for field in $line; do
      case $field in
        peak_kib=*) peaks+=("${field#*=}") ;;
        cpu_us=*) cpus+=("${field#*=}") ;;
      esac
    done
  done <"$1"
}
read_stats "$script_stats"
script_cpu=$(median "${cpus[@]}")
read_stats "$stats"
fresh_board
cd "$board/BBS"
env "${run_env[@]}" /usr/bin/time -f %M -o "$tmp/time.txt" "$zelmor" 'C:\BBS' "${uploads[@]}" \
  </dev/null >/dev/null 2>&1
with_children=$(peak_kib "$tmp/time.txt")

zelmor_median=$(median "${zelmor_times[@]}")
script_median=$(median "${script_times[@]}")
ratio=$(median "${ratios[@]}")
peak=$(median "${peaks[@]}")
cpu=$(median "${cpus[@]}")
erase="in-process (bash loadable rm)"
[ -e /usr/lib/bash/rm ] || erase="one rm -rf per upload (no bash-builtins)"

echo "== overhead: 24 uploads, $files_per_upload files each in $((subdirectories + 1)) directories"
machine_line
echo "outcome (both): $zelmor_outcome"
echo "same commands, words and order in both: $same_commands"
echo "script erases files: $erase"
echo "pairs: $runs, alternating"
echo "zelmor wall s:  ${zelmor_times[*]}"
echo "script wall s:  ${script_times[*]}"
echo "pair ratios:    $(for r in "${ratios[@]}"; do printf '%.3f ' "$r"; done)"
printf 'zelmor median: %.3f s   script median: %.3f s\n' "$zelmor_median" "$script_median"
printf 'ratio zelmor/script (median of pairs): %.4f   target <= 1.03: %s\n' "$ratio" \
  "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.03) ? "met" : "MISSED" }')"
printf 'zelmor own peak resident: %.0f KiB (%.2f MiB)   target <= 8 MiB: %s\n' "$peak" \
  "$(calc "$peak / 1024")" "$(awk -v p="$peak" 'BEGIN { print (p <= 8192) ? "met" : "MISSED" }')"
printf 'zelmor own processor time: %.1f ms per batch (%.2f ms per upload)\n' \
  "$(calc "$cpu / 1000")" "$(calc "$cpu / 1000 / 24")"
printf 'script own processor time: %.1f ms per batch (bash, its loadable rm included)\n' \
  "$(calc "$script_cpu / 1000")"
printf 'own time, zelmor less the script: %.1f ms per batch, %.1f %% of the script'"'"'s median wall time\n' \
  "$(calc "($cpu - $script_cpu) / 1000")" "$(calc "($cpu - $script_cpu) / 1e4 / $script_median")"
if ((launches > 0)); then
  printf 'zelmor own time per program start: %.0f us (%d starts; the script: %.0f us)\n' \
    "$(calc "$cpu / $launches")" "$launches" "$(calc "$script_cpu / $launches")"
fi
printf '/usr/bin/time %%M of zelmor (counts its largest child too): %.0f KiB\n' "$with_children"
