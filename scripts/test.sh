#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds twice (warnings as
# errors; then with AddressSanitizer and UndefinedBehaviorSanitizer), runs
# every test, builds, installs, tries and removes the Debian package, and
# then runs the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
bash scripts/format-check.sh
jobs=$(nproc)
total=0
skipped=0
for kind in release sanitize; do
  dir=build-ci-$kind
  opts=(-DZELM_WERROR=ON)
  if [ "$kind" = sanitize ]; then
    opts+=(-DZELM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  else
    opts+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  fi
  echo "== $kind build"
  cmake -S . -B "$dir" "${opts[@]}"
  cmake --build "$dir" -j"$jobs"
  echo "== $kind tests"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" | tee "$dir/ctest-summary.log"
  count=$(sed -nE 's/.*tests failed out of ([0-9]+).*/\1/p' "$dir/ctest-summary.log" | tail -1)
  skips=$(grep -c '(Skipped)$' "$dir/ctest-summary.log" || true)
  total=$((total + ${count:-0} - skips))
  skipped=$((skipped + skips))
done
echo "== Debian package"
bash scripts/package-test.sh
# Last: a failing test stops the run before the fuzzing time is spent.
bash scripts/fuzz.sh
# Every step above stops the run on a failure, so reaching here means none.
echo "tests: $total passed, 0 failed, $skipped skipped"
