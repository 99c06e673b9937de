# Sourced by scripts/test: the README's packaging command from this tree, and
# the three artefacts it must leave in dist/. The packages themselves are
# installed, run and removed by the deb_package and win32_msi_install tests.
version=$(sed -n 's/^project(tintwell VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# faketime's wrapper keeps semaphores in /dev/shm, and says only "sem_open:
# Permission denied" where a chroot or container leaves it unwritable; the
# installer's build preloads libfaketime itself, which needs none of that.
if [ ! -d /dev/shm ] || [ ! -w /dev/shm ]; then
  echo "package: /dev/shm is not writable here, so faketime's wrapper would fail (sem_open); the installer's build preloads libfaketime itself, which needs no /dev/shm"
  stage_note "/dev/shm not writable: wixl under a preloaded libfaketime"
fi
rm -f dist/tintwell_*.deb dist/tintwell-*.msi dist/tintwell-*.zip
bash scripts/package
for artefact in "dist/tintwell_${version}_amd64.deb" "dist/tintwell-${version}-x64.msi" \
  "dist/tintwell-${version}-win64.zip"; do
  [ -s "$artefact" ] || { echo "package: $artefact was not made" >&2; exit 1; }
done
