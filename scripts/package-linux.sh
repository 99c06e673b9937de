#!/usr/bin/env bash
# Builds the Debian package, dist/tintwell_<version>_<arch>.deb, from the
# runtime component of a fresh Release build. Installs what it needs (as
# root, or with sudo). The build is reproducible: SOURCE_DATE_EPOCH defaults
# to the commit's time, and the sources' path is kept out of the binary.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

# dpkg-dev and file: CPack's dependency scan; librsvg2-bin: the PNG icons;
# git: the commit's time.
need_packages cmake g++ make dpkg-dev file librsvg2-bin git

SOURCE_DATE_EPOCH=$(source_date_epoch) || fail "package-linux: set SOURCE_DATE_EPOCH to the sources' time"
export SOURCE_DATE_EPOCH
# Files and folders the install creates keep the modes the package should carry.
umask 022

build=build-pkg
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTINTWELL_REQUIRE_ICONS=ON
cmake --build "$build" -j "${TINTWELL_JOBS:-$(nproc)}"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$PWD/$build/cpack"

mkdir -p dist
rm -f dist/tintwell_*.deb
cp "$build"/cpack/tintwell_*.deb dist/
ls -l dist/tintwell_*.deb
