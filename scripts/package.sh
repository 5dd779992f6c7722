#!/usr/bin/env bash
# Builds the Debian package of zelmor, zelmcheck, zelmset, zelmup and
# zelmscan in build-package/:
# zelmor_<version>-<revision>_<architecture>.deb, ready for
#     sudo apt-get install ./build-package/zelmor_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
dir=build-package
# Debian's own compiler and linker flags (fortified functions, stack
# protector, read-only relocations bound at start, position-independent
# programs), as a package built by dpkg with all hardening gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given on every configure: the environment's CXXFLAGS would count only
# for a new build directory. The prefix /usr, as the package installs
# there, puts the configuration into /etc (not /usr/local/etc).
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELM_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/zelmor_*.deb
(cd "$dir" && cpack -G DEB)
ls "$dir"/zelmor_*.deb
