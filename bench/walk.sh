#!/usr/bin/env bash
# The work-tree walk. For archives of D directories and F files (D and F
# growing tenfold), zelmor extracts the archive and walks the tree with a
# stand-in scanner (bench/null_scanner: a static program that finds every
# directory clean and, when asked, logs where it was started).
#
# Per (D, F) it prints:
#   launches       scanner launches counted by the stand-in (must be D + 2:
#                  the top of the work tree and each of its D directories,
#                  and the archive itself, scanned whole in the download
#                  directory)
#   own us/entry   zelmor's own processor time (user and kernel, children
#                  excluded, read at its exit) beyond an archive of one
#                  file run just before it (the median of these paired
#                  differences), less what D launches cost the launching
#                  process (bench/launch_loop's own time), per extra entry
#                  (target: at most 20)
#   wall us/entry  the same from wall time: zelmor's time beyond the
#                  one-file archive, less the extra extraction time (tar
#                  alone) and D launches of the stand-in, per extra entry
#   rm us/entry    rm -rf's own processor time per entry of the same tree:
#                  what erasing the tree costs at the least on this file
#                  system
# then a least-squares fit of zelmor's own time, a + b D + c F, over all
# sizes (relative errors; linear when every size lies within 20 % of the
# fit) with the per-file cost c and the per-directory cost b beside the
# launching process's share of one launch.
#
# The archives are tar files (the board's first slot is TAR -> tar xf), so
# that neither the device-name listing nor the banner, whose costs grow
# with the archive, run: only the extraction, the walk and one move.
#
#   bash bench/walk.sh     # ZELM_BENCH_RUNS=N runs per size (5);
#                          # ZELM_BENCH_DIRS / ZELM_BENCH_FILES: the sizes
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

runs=${ZELM_BENCH_RUNS:-5}
read -r -a dir_counts <<<"${ZELM_BENCH_DIRS:-1 10 100}"
read -r -a file_counts <<<"${ZELM_BENCH_FILES:-100 1000 10000}"
need_programs tar mv
build_targets exit_stats null_scanner launch_loop
exit_stats=$bench_build/bench/exit_stats
null_scanner=$bench_build/bench/null_scanner
launch_loop=$bench_build/bench/launch_loop

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelm-bench-walk.XXXXXX")
trap 'remove_tree "$tmp"' EXIT

board=$tmp/board
config=(
  "SF" "1" "0000"
  'C:\UP' 'C:\WORK' 'C:\GOOD' 'C:\BAD'
  "NONE" "1990" "NONE"
  "null_scanner" ""
  "mv" "-f"
  "TAR" "tar" "xf"
  "" "" ""
  "" "" ""
  "" "" ""
)
debian_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
run_env=("PATH=$board/BIN:$debian_path" "ZELM_DRIVE_C=$board" "ZELM_DRIVE_Z=/")
fresh_board() {  # ARCHIVE
  remove_tree "$board"
  mkdir -p "$board"/{BBS,UP,WORK,GOOD,BAD,BIN}
  write_config "$board/BBS/zelmor.cfg" "${config[@]}"
  cp "$null_scanner" "$board/BIN/null_scanner"
  cp -p "$1" "$board/UP/W.TAR"
}
make_archive() {  # ARCHIVE DIRS FILES
  remove_tree "$tmp/src"
  if (($2 == 0)); then
    mkdir -p "$tmp/src"
    printf 'one file\n' >"$tmp/src/ONE.TXT"
  else
    make_tree "$tmp/src" "$2" "$3"
  fi
  tar -C "$tmp/src" -cf "$1" .
}

# Wall seconds of one zelmor run on a fresh board.
zelmor_wall() {  # ARCHIVE
  fresh_board "$1"
  cd "$board/BBS"
  local start end
  start=$(now)
  env "${run_env[@]}" "$zelmor" 'C:\BBS' W.TAR </dev/null >/dev/null 2>&1
  end=$(now)
  calc "$end - $start"
}
# Processor microseconds of zelmor itself in one run.
zelmor_cpu() {  # ARCHIVE
  fresh_board "$1"
  cd "$board/BBS"
  rm -f "$tmp/stats.txt"
  env "${run_env[@]}" "$exit_stats" "$tmp/stats.txt" "$zelmor" 'C:\BBS' W.TAR \
    </dev/null >/dev/null 2>&1
  sed 's/.*cpu_us=\([0-9]*\).*/\1/' "$tmp/stats.txt"
}
# Wall seconds of tar extracting the archive into an empty directory.
tar_wall() {  # ARCHIVE
  remove_tree "$tmp/x"
  mkdir -p "$tmp/x"
  cd "$tmp/x"
  local start end
  start=$(now)
  tar xf "$1" </dev/null >/dev/null 2>&1
  end=$(now)
  calc "$end - $start"
}
# Processor microseconds of rm -rf erasing the extracted tree.
rm_cpu() {  # ARCHIVE
  remove_tree "$tmp/x"
  mkdir -p "$tmp/x"
  tar -C "$tmp/x" -xf "$1"
  cd "$tmp"
  rm -f "$tmp/rm-stats.txt"
  "$exit_stats" "$tmp/rm-stats.txt" rm -rf "$tmp/x"
  sed 's/.*cpu_us=\([0-9]*\).*/\1/' "$tmp/rm-stats.txt"
}
# The median of R measurements by FUNCTION of ARCHIVE.
measure() {  # FUNCTION ARCHIVE
  local values=() r
  for ((r = 1; r <= runs; r++)); do values+=("$("$1" "$2")"); done
  median "${values[@]}"
}
# The median of R measurements by FUNCTION of ARCHIVE, and the median of
# how much each exceeds a measurement of the one-file archive taken just
# before it: the machine's drift during a run then falls out of the
# difference.
measure_beyond_base() {  # FUNCTION ARCHIVE
  local values=() deltas=() r one this
  for ((r = 1; r <= runs; r++)); do
    one=$("$1" "$base")
    this=$("$1" "$2")
    values+=("$this")
    deltas+=("$(calc "$this - $one")")
  done
  echo "$(median "${values[@]}") $(median "${deltas[@]}")"
}
# One launch of the stand-in: wall microseconds, and the launching
# process's own processor microseconds.
launch_costs() {
  local walls=() owns=() r line
  for ((r = 1; r <= runs; r++)); do
    rm -f "$tmp/launch.txt"
    line=$("$exit_stats" "$tmp/launch.txt" "$launch_loop" 200 "$null_scanner")
    walls+=("${line##*launch_us=}")
    owns+=("$(calc "$(sed 's/.*cpu_us=\([0-9]*\).*/\1/' "$tmp/launch.txt") / 200")")
  done
  echo "$(median "${walls[@]}") $(median "${owns[@]}")"
}

echo "== walk: stand-in scanner, tar archives, $runs runs per size (medians)"
machine_line

base=$tmp/base.tar
make_archive "$base" 0 1
base_wall=$(measure zelmor_wall "$base")
base_cpu=$(measure zelmor_cpu "$base")
base_tar=$(measure tar_wall "$base")
read -r launch_us launch_own_us <<<"$(launch_costs)"
printf 'one-file archive: zelmor %.1f ms wall, %.2f ms own processor time; tar %.1f ms\n' \
  "$(calc "$base_wall * 1000")" "$(calc "$base_cpu / 1000")" "$(calc "$base_tar * 1000")"
printf 'one launch of the stand-in scanner: %.0f us wall, of which %.0f us in the launching process\n' \
  "$launch_us" "$launch_own_us"
printf '%6s %6s %8s %9s %8s %12s %13s %11s\n' D F launches "wall ms" "own ms" \
  "own us/entry" "wall us/entry" "rm us/entry"

per_entry=() fit_points=()
for dirs in "${dir_counts[@]}"; do
  for files in "${file_counts[@]}"; do
    archive=$tmp/w.tar
    make_archive "$archive" "$dirs" "$files"
    entries=$((dirs + files))

    # Count the launches, and check that the tree is gone afterwards.
    fresh_board "$archive"
    cd "$board/BBS"
    # Unconfined: the stand-in writes its log outside what a scanner may.
    env "${run_env[@]}" ZELM_CONFINE=off "ZELM_BENCH_SCANNER_LOG=$tmp/launches.txt" \
      "$zelmor" 'C:\BBS' W.TAR \
      </dev/null >/dev/null 2>&1
    count=$(wc -l <"$tmp/launches.txt")
    distinct=$(sort -u "$tmp/launches.txt" | wc -l)
    rm -f "$tmp/launches.txt"
    left=$(find "$board/WORK" -mindepth 1 | wc -l)
    status=ok
    if ((count != dirs + 2 || distinct != dirs + 2)); then status="WRONG (want $((dirs + 2)))"; fi
    if ((left != 0)); then status="$status, $left entries left in WORK"; fi

    read -r wall wall_delta <<<"$(measure_beyond_base zelmor_wall "$archive")"
    read -r cpu cpu_delta <<<"$(measure_beyond_base zelmor_cpu "$archive")"
    read -r _ tar_delta <<<"$(measure_beyond_base tar_wall "$archive")"
    rm_us=$(measure rm_cpu "$archive")
    extra=$((entries - 1))
    own=$(calc "($cpu_delta - $dirs * $launch_own_us) / $extra")
    beyond=$(calc "($wall_delta - $tar_delta) * 1e6 - $dirs * $launch_us")
    wall_entry=$(calc "$beyond / $extra")
    rm_entry=$(calc "$rm_us / $entries")
    per_entry+=("$own")
    fit_points+=("$dirs $files $cpu")
    printf '%6d %6d %8s %9.1f %8.1f %12.2f %13.2f %11.2f  %s\n' "$dirs" "$files" "$count" \
      "$(calc "$wall * 1000")" "$(calc "$cpu / 1000")" "$own" "$wall_entry" "$rm_entry" "$status"
  done
done

smallest=$(printf '%s\n' "${per_entry[@]}" | sort -g | head -1)
largest=$(printf '%s\n' "${per_entry[@]}" | sort -g | tail -1)
printf 'own time per entry: %.2f to %.2f us; target <= 20 us: %s\n' "$smallest" "$largest" \
  "$(awk -v w="$largest" 'BEGIN { print (w <= 20) ? "met" : "MISSED" }')"
# The program look-up along the PATH: the stand-in found in the first
# directory of the PATH, or behind the six directories of Debian's PATH,
# taking turns, with an archive of 100 directories (101 launches).
make_archive "$tmp/lookup.tar" 100 100
first=() last=()
for ((r = 1; r <= runs; r++)); do
  run_env[0]="PATH=$board/BIN:$debian_path"
  first+=("$(zelmor_cpu "$tmp/lookup.tar")")
  run_env[0]="PATH=$debian_path:$board/BIN"
  last+=("$(zelmor_cpu "$tmp/lookup.tar")")
done
run_env[0]="PATH=$board/BIN:$debian_path"
printf 'look-up along the PATH: %.0f us more own time per launch when the program lies behind 6 other directories\n' \
  "$(calc "($(median "${last[@]}") - $(median "${first[@]}")) / 101")"

# Least squares of own time = a + b D + c F, on relative errors (weights
# 1 / time^2), by the normal equations (3 x 3, Gauss-Jordan).
printf '%s\n' "${fit_points[@]}" | awk -v launch="$launch_own_us" '
  { n++; d[n] = $1; f[n] = $2; y[n] = $3 }
  END {
    for (i = 1; i <= n; i++) { ds[d[i]] = 1; fs[f[i]] = 1 }
    nd = 0; nf = 0
    for (k in ds) nd++
    for (k in fs) nf++
    if (nd < 2 || nf < 2) { print "fit of own time: needs two sizes or more of both D and F"; exit }
    for (i = 1; i <= n; i++) {
      w = 1 / (y[i] * y[i]); x[1] = 1; x[2] = d[i]; x[3] = f[i]
      for (r = 1; r <= 3; r++) {
        v[r] += w * x[r] * y[i]
        for (c = 1; c <= 3; c++) m[r, c] += w * x[r] * x[c]
      }
    }
    for (p = 1; p <= 3; p++) {
      for (r = 1; r <= 3; r++) if (r != p) {
        k = m[r, p] / m[p, p]
        for (c = 1; c <= 3; c++) m[r, c] -= k * m[p, c]
        v[r] -= k * v[p]
      }
    }
    a = v[1] / m[1, 1]; b = v[2] / m[2, 2]; c = v[3] / m[3, 3]
    worst = 0
    for (i = 1; i <= n; i++) {
      e = (y[i] - (a + b * d[i] + c * f[i])) / y[i]; if (e < 0) e = -e
      if (e > worst) worst = e
    }
    printf "fit of own time: %.2f ms + %.1f us per directory + %.2f us per file (largest misfit %.0f%%)\n", a / 1000, b, c, worst * 100
    printf "per directory beyond the launching process share of its scanner launch (%.0f us): %.1f us\n", launch, b - launch
    printf "linear: %s\n", (worst <= 0.20) ? "yes" : "NOT within 20% of the fit"
  }'
