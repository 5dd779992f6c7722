#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
set -euo pipefail
packages=(
  build-essential cmake pkg-config libncurses-dev libgtest-dev libgmock-dev
  libbenchmark-dev clang clang-format libclang-rt-14-dev
  attr faketime tmux locales time bash-builtins strace hyperfine python3
  zip unzip arj lhasa arc jlha-utils p7zip-full clamav clamav-daemon clamdscan clamav-testfiles
  libarchive-dev libarchive-tools lintian man-db dpkg-dev file nodejs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
