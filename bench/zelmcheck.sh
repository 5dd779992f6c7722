#!/usr/bin/env bash
# What zelmcheck adds to the work of its children, called as a BBS calls it:
# one process per upload. A set of 8 uploads (sound, damaged and infected
# ZIP and ARJ archives of ZELM_BENCH_FILES small files in a few directories)
# is checked upload by upload by zelmcheck and by bench/zelmcheck_reference.sh,
# a plain bash script that starts the same programs with the same words.
# The two take turns (which one goes first alternates).
#
# Prints: the median wall time of each for the whole set, and the median of
# the per-pair ratios zelmcheck / script (target: at most 1.03).
#
#   bash bench/zelmcheck.sh           # ZELM_BENCH_RUNS=N for N pairs (31)
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

# A set takes a quarter of a second and single sets swing by several per
# cent on a virtual machine: medians of 7 pairs ranged from 1.01 to 1.06 for
# the same binary, medians of 31 came within 0.01 of each other.
runs=${ZELM_BENCH_RUNS:-31}
files_per_upload=${ZELM_BENCH_FILES:-100}
need_programs zip unzip arj clamscan
build_targets zelmcheck
zelmcheck=$bench_build/checker/zelmcheck
reference=$bench_root/bench/zelmcheck_reference.sh

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelm-bench-zelmcheck.XXXXXX")
trap 'remove_tree "$tmp"' EXIT
mkdir -p "$tmp/work-base" "$tmp/BBS" "$tmp/FILES"
echo "$eicar_signature" >"$tmp/BBS/eicar.hdb"
write_config "$tmp/BBS/zelmor.cfg" "SF" "1" "0000" 'C:\UP' 'C:\WORK' 'C:\GOOD' 'C:\BAD' \
  "NONE" "1990" "NONE" "clamscan" ' -d C:\BBS\eicar.hdb' "mv" "-f" \
  "ZIP" "unzip" "-o" "LZH" "lhasa" "xf" "ARJ" "arj" "x -y" "ARC" "arc" "xo"

make_tree "$tmp/sound" 2 "$files_per_upload"
cp -a "$tmp/sound" "$tmp/damaged"
printf 'DAMAGE-ME %s\n' "$(printf '%0200d' 0)" >"$tmp/damaged/D00002/BROKEN.TXT"
cp -a "$tmp/sound" "$tmp/infected"
printf '%s' "$eicar" >"$tmp/infected/D00001/EICAR.COM"
uploads=()
for kind in zip arj; do
  for name in "Good One" "Good Two"; do
    "make_$kind" "$tmp/FILES/$name.$kind" "$tmp/sound"
    uploads+=("$tmp/FILES/$name.$kind")
  done
  if [ $kind = zip ]; then
    make_zip "$tmp/FILES/Broken.$kind" "$tmp/damaged" -0
  else
    make_arj "$tmp/FILES/Broken.$kind" "$tmp/damaged" -m0
  fi
  damage "$tmp/FILES/Broken.$kind" DAMAGE-ME
  "make_$kind" "$tmp/FILES/Virus [1].$kind" "$tmp/infected"
  uploads+=("$tmp/FILES/Broken.$kind" "$tmp/FILES/Virus [1].$kind")
done

run_env=(
  "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
  "ZELM_DRIVE_C=$tmp" "ZELM_DRIVE_Z=/" "UNZIP=-C" "TMPDIR=$tmp/work-base"
  "ZELMOR_CONFIG=$tmp/BBS/zelmor.cfg"
)
# Each prints the exit statuses of the set; the caller times it.
set_zelmcheck() {
  local f s out=""
  for f in "${uploads[@]}"; do
    s=0
    env "${run_env[@]}" "$zelmcheck" "$f" </dev/null >/dev/null 2>&1 || s=$?
    out+="$s "
  done
  echo "$out"
}
set_script() {
  local f s out=""
  for f in "${uploads[@]}"; do
    s=0
    env "${run_env[@]}" bash "$reference" "$tmp/BBS/eicar.hdb" "$f" </dev/null >/dev/null 2>&1 ||
      s=$?
    out+="$s "
  done
  echo "$out"
}
timed() {  # FUNCTION: prints "seconds statuses"
  local start end statuses
  start=$(now)
  statuses=$("$1")
  end=$(now)
  echo "$(calc "$end - $start") $statuses"
}

cd "$tmp"
zelmcheck_outcome=$(set_zelmcheck)
script_outcome=$(set_script)
if [ "$zelmcheck_outcome" != "$script_outcome" ]; then
  echo "zelmcheck and the script disagree: $zelmcheck_outcome / $script_outcome" >&2
  exit 1
fi
same_commands="not checked (no strace)"
if command -v strace >/dev/null 2>&1; then
  programs() {  # the programs started below a command, with their words after argv[0]
    strace -f -qq -s 512 -e trace=execve -e signal=none -o "$tmp/trace.raw" "$@" \
      </dev/null >/dev/null 2>&1 || true
    grep -E 'execve\(.*\) = 0$' "$tmp/trace.raw" |
      sed -E 's/^[0-9]+ +execve\("([^"]*)", \["[^"]*"(, )?(.*)\], 0x[0-9a-f]+ .*/\1 \3/' |
      grep -E '^/usr/bin/(unzip|arj|clamscan) ' | sed -E 's/zelmcheck-[A-Za-z0-9]{6}/zelmcheck-X/g'
  }
  programs env "${run_env[@]}" "$zelmcheck" "${uploads[0]}" >"$tmp/a.txt"
  programs env "${run_env[@]}" bash "$reference" "$tmp/BBS/eicar.hdb" "${uploads[0]}" >"$tmp/b.txt"
  if ! diff "$tmp/a.txt" "$tmp/b.txt" >&2; then
    echo "zelmcheck and the script start different commands" >&2
    exit 1
  fi
  same_commands="yes, $(wc -l <"$tmp/a.txt") program starts for a sound ZIP"
fi

z_times=() s_times=() ratios=()
for ((run = 1; run <= runs; run++)); do
  if ((run % 2)); then
    read -r z _ < <(timed set_zelmcheck)
    read -r s _ < <(timed set_script)
  else
    read -r s _ < <(timed set_script)
    read -r z _ < <(timed set_zelmcheck)
  fi
  z_times+=("$z")
  s_times+=("$s")
  ratios+=("$(calc "$z / $s")")
done
ratio=$(median "${ratios[@]}")
echo "== zelmcheck: ${#uploads[@]} uploads, one process each, $files_per_upload files an upload"
machine_line
echo "exit statuses (both): $zelmcheck_outcome"
echo "same commands and words: $same_commands"
echo "zelmcheck wall s: ${z_times[*]}"
echo "script wall s:    ${s_times[*]}"
printf 'zelmcheck median: %.3f s   script median: %.3f s   per upload: %.1f / %.1f ms\n' \
  "$(median "${z_times[@]}")" "$(median "${s_times[@]}")" \
  "$(calc "$(median "${z_times[@]}") * 1000 / ${#uploads[@]}")" \
  "$(calc "$(median "${s_times[@]}") * 1000 / ${#uploads[@]}")"
printf 'ratio zelmcheck/script (median of pairs): %.4f   target <= 1.03: %s\n' "$ratio" \
  "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.03) ? "met" : "MISSED" }')"
