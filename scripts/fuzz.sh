#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each one for
# a bounded time, starting from a copy of its seed corpus in fuzz/corpus/.
# Fails when any target finds a crash, a hang or a violated property; the
# input is kept in build-fuzz/fuzz-artifacts/ and shown in hex.
#
#   ZELM_FUZZ_SECONDS  time per target (default 20)
#   ZELM_FUZZ_JOBS     build jobs (default 2)
#   ZELM_FUZZ_TARGETS  targets to run (default all), e.g. "dos_path line_reader"
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${ZELM_FUZZ_SECONDS:-20}
jobs=${ZELM_FUZZ_JOBS:-2}
targets=(${ZELM_FUZZ_TARGETS:-dos_path line_reader host_path command_tail drop_file arj_headers
  zip_directory report_line arc_headers})
build=build-fuzz
artifacts=$root/$build/fuzz-artifacts

echo "== fuzz build"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DZELM_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
  >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]/%/_fuzz}"

# The seed corpora are copied, so that what the fuzzers find never lands in
# the repository; the targets' own scratch directories go here as well, in
# memory when the host has /dev/shm (writing back files to a disk would
# take most of each run).
parent=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then parent=/dev/shm; fi
work=$(mktemp -d "$parent/zelm-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
mkdir -p "$artifacts"

failed=()
for target in "${targets[@]}"; do
  echo "== fuzz $target (${seconds}s)"
  corpus=$work/corpus/$target
  mkdir -p "$corpus" "$work/artifacts/$target"
  cp -R "fuzz/corpus/$target/." "$corpus/"
  log=$work/$target.log
  # Absolute paths: the targets change the working directory.
  if "$root/$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=5 \
       -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
       -artifact_prefix="$work/artifacts/$target/" "$corpus" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
  else
    failed+=("$target")
    echo "!! $target failed; the end of its log:"
    tail -n 60 "$log"
    for input in "$work/artifacts/$target"/*; do
      [ -f "$input" ] || continue
      cp "$input" "$artifacts/${target}-$(basename "$input")"
      echo "!! input $artifacts/${target}-$(basename "$input") in hex:"
      od -An -tx1 -v "$input" | head -n 40
    done
  fi
done

if ((${#failed[@]})); then
  echo "== fuzzing failed: ${failed[*]} (replay: $build/fuzz/<target>_fuzz <input>)"
  exit 1
fi
echo "== fuzzing passed"
