# Sourced by scripts/test: the MinGW-w64 cross build and its tests under Wine.
# xmllint reads the exe's embedded manifest back in the PE checks.
need_packages libxml2-utils
# The exe's icon is rendered from the SVG; wixl and zip make the installer and the
# zip, whose tests read them back with msiinfo and zipinfo.
need_packages librsvg2-bin icoutils msitools wixl faketime zip unzip imagemagick

cmake --preset mingw
cmake --build --preset mingw -j "$jobs"
# Each Wine test makes its own prefix (about 20 s), so they run side by side.
ctest --preset mingw -j "$jobs"
