# Sourced by scripts/test: the README's packaging command from this tree, and
# the three artefacts it must leave in dist/. The packages themselves are
# installed, run and removed by the deb_package and win32_msi_install tests.
version=$(sed -n 's/^project(tintwell VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
rm -f dist/tintwell_*.deb dist/tintwell-*.msi dist/tintwell-*.zip
bash scripts/package
for artefact in "dist/tintwell_${version}_amd64.deb" "dist/tintwell-${version}-x64.msi" \
  "dist/tintwell-${version}-win64.zip"; do
  [ -s "$artefact" ] || { echo "package: $artefact was not made" >&2; exit 1; }
done
