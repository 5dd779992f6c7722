#!/usr/bin/env bash
# Installs what is needed, builds twice (warnings as errors; then with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test; then
# builds the Debian package, installs it, tries it and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
# The fuzz targets first, so that the run ends on the test summary.
bash scripts/fuzz.sh
jobs=$(nproc)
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
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done
echo "== Debian package"
bash scripts/package-test.sh
