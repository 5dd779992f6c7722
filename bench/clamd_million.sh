#!/usr/bin/env bash
# One upload set scanned through zelmcheck twice: with clamscan, which loads
# the signature database at every start, and with clamdscan asking a clamd
# that loaded it once. The database is synthetic: ZELM_BENCH_SIGNATURES
# random MD5 signatures (md5:size:name lines of a .hdb, default one
# million) and the EICAR line, so that the infected upload is found.
#
# The clamd is the benchmark's own (LocalSocket in a temporary directory,
# Foreground yes, no TCP), waited for on its socket, and stopped by its
# process id at the end, also on failure. zelmcheck's private directories
# are mode 0700, so clamdscan hands clamd the open files (--fdpass).
#
# Prints: the database's size, clamd's loading time and resident size, and
# for each scanner the wall time of the whole set, per upload and per
# scanner start.
#
#   bash bench/clamd_million.sh    # ZELM_BENCH_SIGNATURES=N
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

signatures=${ZELM_BENCH_SIGNATURES:-1000000}
need_programs zip unzip clamscan clamdscan clamd python3
build_targets zelmcheck
zelmcheck=$bench_build/checker/zelmcheck
clamd_program=$(command -v clamd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelm-bench-clamd.XXXXXX")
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
mkdir -p "$tmp"/{DB,BBS,BIN,FILES,work-base}

python3 - "$tmp/DB/big.hdb" "$signatures" "$eicar_signature" <<'PY'
import random, sys
path, count, eicar = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(1993)
with open(path, "w") as out:
    for i in range(count):
        out.write("%032x:%d:Synthetic.Test-%d\n" % (rng.getrandbits(128), rng.randint(100, 10**7), i))
    out.write(eicar + "\n")
PY
database_mib=$(calc "$(stat -c %s "$tmp/DB/big.hdb") / 1048576")

# The uploads: two sound ZIPs of a few directories, an infected and a
# damaged one.
make_tree "$tmp/sound" 3 60
cp -a "$tmp/sound" "$tmp/infected"
printf '%s' "$eicar" >"$tmp/infected/D00002/EICAR.COM"
cp -a "$tmp/sound" "$tmp/damaged"
printf 'DAMAGE-ME %s\n' "$(printf '%0200d' 0)" >"$tmp/damaged/BROKEN.TXT"
make_zip "$tmp/FILES/Sound One.zip" "$tmp/sound"
make_zip "$tmp/FILES/Sound Two.zip" "$tmp/sound"
make_zip "$tmp/FILES/Infected.zip" "$tmp/infected"
make_zip "$tmp/FILES/Damaged.zip" "$tmp/damaged" -0
damage "$tmp/FILES/Damaged.zip" DAMAGE-ME
uploads=("$tmp/FILES/Sound One.zip" "$tmp/FILES/Sound Two.zip" "$tmp/FILES/Infected.zip"
  "$tmp/FILES/Damaged.zip")

conf=$tmp/clamd.conf
cat >"$conf" <<CONF
LocalSocket $tmp/clamd.sock
DatabaseDirectory $tmp/DB
TemporaryDirectory $tmp
Foreground yes
CONF
cat >"$tmp/BIN/bbsscan" <<SH
#!/bin/sh
exec clamdscan -c $conf --fdpass "\$@"
SH
chmod +x "$tmp/BIN/bbsscan"

config_for() {  # FILE SCANNER OPTIONS
  write_config "$1" "SF" "1" "0000" 'C:\UP' 'C:\WORK' 'C:\GOOD' 'C:\BAD' "NONE" "1990" "NONE" \
    "$2" "$3" "mv" "-f" "ZIP" "unzip" "-o" "LZH" "lhasa" "xf" "ARJ" "arj" "x -y" "ARC" "arc" "xo"
}
config_for "$tmp/BBS/clamscan.cfg" clamscan ' -d C:\DB\big.hdb'
config_for "$tmp/BBS/clamd.cfg" bbsscan ' --no-summary'

run_set() {  # CONFIG: prints "seconds statuses starts"
  local f s out="" start end
  : >"$tmp/starts"
  start=$(now)
  for f in "${uploads[@]}"; do
    s=0
    env "PATH=$tmp/BIN:/usr/local/bin:/usr/bin:/bin" "ZELM_DRIVE_C=$tmp" "ZELM_DRIVE_Z=/" \
      "UNZIP=-C" "TMPDIR=$tmp/work-base" "$zelmcheck" --config "$1" "$f" \
      </dev/null >/dev/null 2>&1 || s=$?
    out+="$s "
  done
  end=$(now)
  echo "$(calc "$end - $start") $out"
}
# The scanner starts of one set, counted once with strace when it is there.
count_starts() {  # CONFIG NAME
  command -v strace >/dev/null 2>&1 || { echo "?"; return; }
  local f
  for f in "${uploads[@]}"; do
    env "PATH=$tmp/BIN:/usr/local/bin:/usr/bin:/bin" "ZELM_DRIVE_C=$tmp" "ZELM_DRIVE_Z=/" \
      "UNZIP=-C" "TMPDIR=$tmp/work-base" strace -f -qq -e trace=execve -e signal=none \
      -o "$tmp/trace.raw" "$zelmcheck" --config "$1" "$f" </dev/null >/dev/null 2>&1 || true
    grep -cE "execve\(\"[^\"]*/$2\".*= 0$" "$tmp/trace.raw" || true
  done | awk '{ n += $1 } END { print n }'
}

read -r scan_time scan_statuses < <(run_set "$tmp/BBS/clamscan.cfg")
scan_starts=$(count_starts "$tmp/BBS/clamscan.cfg" clamscan)

load_start=$(now)
"$clamd_program" -c "$conf" </dev/null >"$tmp/clamd.log" 2>&1 &
clamd_pid=$!
for _ in $(seq 3000); do
  [ -S "$tmp/clamd.sock" ] && break
  if ! kill -0 "$clamd_pid" 2>/dev/null; then
    cat "$tmp/clamd.log" >&2
    echo "clamd did not start" >&2
    exit 1
  fi
  sleep 0.05
done
[ -S "$tmp/clamd.sock" ] || { echo "clamd made no socket within 150 s" >&2; exit 1; }
load_time=$(calc "$(now) - $load_start")
clamd_kib=$(awk '/VmRSS/ { print $2 }' "/proc/$clamd_pid/status")
read -r daemon_time daemon_statuses < <(run_set "$tmp/BBS/clamd.cfg")
daemon_starts=$(count_starts "$tmp/BBS/clamd.cfg" clamdscan)
stop_clamd

echo "== zelmcheck with a synthetic database of $signatures MD5 signatures (+ EICAR)"
machine_line
echo "clamav: $(clamscan --version 2>/dev/null | cut -d/ -f1)"
printf 'database: %.1f MiB; clamd loaded it in %.2f s, resident %.0f MiB\n' "$database_mib" \
  "$load_time" "$(calc "$clamd_kib / 1024")"
echo "exit statuses: clamscan $scan_statuses/ clamd $daemon_statuses"
if [ "$scan_statuses" != "$daemon_statuses" ]; then
  echo "the two scanners disagree" >&2
  exit 1
fi
printf 'clamscan:          set %.2f s, %.2f s an upload, %s scanner starts (%.2f s each)\n' \
  "$scan_time" "$(calc "$scan_time / ${#uploads[@]}")" "$scan_starts" \
  "$(calc "$scan_time / ($scan_starts + 0.000001)")"
printf 'clamdscan (clamd): set %.2f s, %.3f s an upload, %s scanner starts\n' \
  "$daemon_time" "$(calc "$daemon_time / ${#uploads[@]}")" "$daemon_starts"
