# Sourced by scripts/test: the MinGW-w64 cross build and its tests under Wine.
# The exe's icon is rendered from the SVG; wixl, msitools, libfaketime and zip
# make the installer and the zip, whose tests read them back with msiinfo and
# zipinfo; xmllint reads the exe's embedded manifest back in the PE checks;
# Tesseract reads the box's words back from its screenshots.
configure_preset mingw
cmake --build --preset mingw -j "$jobs"
# Each Wine test makes its own prefix (about 20 s), so they run side by side.
run_ctest --preset mingw -j "$jobs"
