# Sourced by scripts/test: the MinGW-w64 cross build and its tests under Wine.
# xmllint reads the exe's embedded manifest back in the PE checks.
need_packages libxml2-utils
# The exe's icon is rendered from the SVG; wixl and zip make the installer and the
# zip, whose tests read them back with msiinfo and zipinfo.
need_packages librsvg2-bin icoutils msitools wixl faketime zip unzip imagemagick

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTINTWELL_WERROR=ON -DTINTWELL_REQUIRE_TESTS=ON
cmake --build build-win -j "$jobs"
# Each Wine test makes its own prefix (about 20 s), so they run side by side.
ctest --test-dir build-win --output-on-failure -j "$jobs"
