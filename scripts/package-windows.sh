#!/usr/bin/env bash
# Builds the Windows installer and the portable zip into dist/, installing what
# it needs first: the MinGW-w64 cross build with its icon, then wixl, msitools
# and libfaketime for the installer, and zip.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

need_packages cmake make g++-mingw-w64-x86-64 librsvg2-bin icoutils msitools wixl libfaketime zip git

# One commit gives one set of artefacts: their times are the commit's. Without
# one they carry the time of the build, as the packaging says.
if epoch=$(source_date_epoch); then
  export SOURCE_DATE_EPOCH=$epoch
fi

build=build-package-win
# shellcheck disable=SC2046 # none or one word
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(fresh_if_compilerless "$build")
# Only this version's artefacts, never an older one left by an earlier run.
rm -rf "$build/package"
cmake --build "$build" -j "${TINTWELL_JOBS:-$(nproc)}" --target tintwell tintwell_msi tintwell_zip
mkdir -p dist
for artefact in "$build"/package/*; do
  cp "$artefact" dist/
  echo "dist/$(basename "$artefact")"
done
