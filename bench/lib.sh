# shellcheck shell=bash disable=SC2034  # the variables are for the scripts
# Shared helpers of the benchmark scripts: sourced, not run.
# Boards, archives and statistics; every script prints its own figures.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=${ZELM_BENCH_BUILD:-$bench_root/build-bench}
zelmor=$bench_build/tester/zelmor

# The public anti-virus test string and a one-line ClamAV database for it.
# shellcheck disable=SC2016  # the string holds a literal $
eicar='X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*'
eicar_signature='44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature'

# Builds zelmor (Release) in the benchmark build directory unless
# ZELM_BENCH_NO_BUILD is set; extra targets may be named.
build_targets() {
  if [ -n "${ZELM_BENCH_NO_BUILD:-}" ]; then
    return 0
  fi
  local log
  log=$(mktemp /tmp/zelm-bench-build.XXXXXX)
  if ! cmake -S "$bench_root" -B "$bench_build" -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 ||
    ! cmake --build "$bench_build" --target zelmor "$@" -j"${ZELM_BENCH_JOBS:-2}" >>"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "the build failed" >&2
    exit 1
  fi
  rm -f "$log"
}

# Checks that the outside programs are installed.
need_programs() {
  local missing=() p
  for p in "$@"; do
    command -v "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "missing programs: ${missing[*]} (run scripts/install-packages.sh)" >&2
    exit 1
  fi
}

# One line naming the machine and the date, for every set of figures.
machine_line() {
  local cpu
  cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
  printf 'machine: %s cores, %s, Linux %s; load %s; %s\n' "$(nproc)" "$cpu" \
    "$(uname -r)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$(date -u '+%Y-%m-%d %H:%M UTC')"
}

# The median of the numbers given as arguments (mean of the two middle ones
# for an even count).
median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) printf "%.6f\n", v[(NR+1)/2];
    else printf "%.6f\n", (v[NR/2] + v[NR/2+1]) / 2 }'
}

# Floating-point arithmetic: calc 'EXPR' prints the value with 6 decimals.
calc() { awk "BEGIN { printf \"%.6f\\n\", $1 }"; }

# Seconds since some fixed point, with microseconds.
now() {
  local t=$EPOCHREALTIME
  printf '%s\n' "${t/,/.}"
}

# Removes a directory tree that may hold directories without permissions.
remove_tree() {
  if [ -e "$1" ]; then
    chmod -R u+rwx "$1" 2>/dev/null || true
    rm -rf "$1"
  fi
}

# make_tree DIR DIRS FILES: FILES small text files spread evenly over DIR
# and DIRS subdirectories of it (one level below DIR, the last ones nested
# one level deeper so that the walk has some depth). The files are named
# Fnnnnn.TXT and hold a line of their own.
make_tree() {
  local dir=$1 dirs=$2 files=$3 i d where
  local -a places=("$dir")
  mkdir -p "$dir"
  for ((d = 1; d <= dirs; d++)); do
    if ((d > 1 && d % 4 == 0)); then
      where=${places[d - 1]}/D$(printf '%05d' "$d")
    else
      where=$dir/D$(printf '%05d' "$d")
    fi
    mkdir -p "$where"
    places+=("$where")
  done
  for ((i = 0; i < files; i++)); do
    where=${places[i % (dirs + 1)]}
    printf 'file %d of a benchmark upload, %s\n' "$i" "$where" >"$where/F$(printf '%05d' "$i").TXT"
  done
}

# make_zip ARCHIVE DIR [zip options]: DIR's contents, paths relative to DIR.
make_zip() {
  local archive=$1 dir=$2
  shift 2
  (cd "$dir" && zip -q -r "$@" "$archive" .)
}

# make_arj ARCHIVE DIR [arj options]: DIR's contents with their paths.
make_arj() {
  local archive=$1 dir=$2
  shift 2
  (cd "$dir" && arj a -r -y "$@" "$archive" >/dev/null)
}

# damage ARCHIVE MARKER: changes one byte of the first place where MARKER
# (stored uncompressed) stands in ARCHIVE, so that the archiver finds a bad
# CRC for that entry.
damage() {
  local archive=$1 marker=$2 offset
  offset=$(grep -obUa -m1 -- "$marker" "$archive" | head -1 | cut -d: -f1)
  if [ -z "$offset" ]; then
    echo "damage: marker not found in $archive" >&2
    return 1
  fi
  printf 'X' | dd of="$archive" bs=1 seek="$offset" conv=notrunc status=none
}

# write_config FILE FIELDS...: zelmor.cfg, 26 lines, CR LF, as the editor
# writes it.
write_config() {
  local file=$1
  shift
  printf '%s\r\n' "$@" >"$file"
}

# peak_kib FILE: the maximum resident size that /usr/bin/time -f %M wrote.
peak_kib() { tail -n 1 "$1"; }
