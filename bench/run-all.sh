#!/usr/bin/env bash
# Every benchmark of zelmor and zelmcheck, one after the other, each printing its own
# figures with the machine and the date. Builds zelmor and the benchmark
# tools (Release, build-bench/) first. Run it on a quiet machine: other
# work on the processors shows in every figure.
#
#   bash bench/run-all.sh                 # everything, about 12 minutes
#   bash bench/run-all.sh walk startup    # some of them
#
# Each script takes ZELM_BENCH_RUNS (how many runs to take the median of);
# ZELM_BENCH_BUILD names another build directory, ZELM_BENCH_NO_BUILD=1
# skips the build, TMPDIR moves the boards (they are made in /tmp).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"

all=(startup caller_line scanner walk nesting overhead zelmcheck clamd_million)
chosen=("$@")
((${#chosen[@]})) || chosen=("${all[@]}")

need_programs zip unzip arj tar clamscan clamdscan clamd mv python3 /usr/bin/time
build_targets caller_line_bench exit_stats null_scanner launch_loop zelmcheck
export ZELM_BENCH_NO_BUILD=1

status=0
for name in "${chosen[@]}"; do
  if [ ! -f "$here/$name.sh" ]; then
    echo "no benchmark called $name (there are: ${all[*]})" >&2
    exit 2
  fi
  echo
  bash "$here/$name.sh" || {
    echo "$name.sh failed" >&2
    status=1
  }
done
exit $status
