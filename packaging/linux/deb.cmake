# The Debian package, built by `cpack -G DEB` from the runtime component only,
# so nothing of a development install ends up in it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tintwell)
set(CPACK_PACKAGE_VENDOR "The tintwell authors")
set(CPACK_PACKAGE_CONTACT "${TINTWELL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grey-scale RIFF palette writer for the desktop")
# Wrapped by hand: CPack indents the lines but does not wrap them.
set(CPACK_DEBIAN_TINTWELL_RUNTIME_DESCRIPTION [[
tintwell writes a palette of 256 greys, white to black, as a RIFF palette
file (newpal.pal) in the desktop folder that the XDG user-dirs settings name,
loads it back with strict checks, and writes a listing of its colours
(result.txt) beside it. Both files are replaced atomically.

When writing or loading fails it says why on standard error and, on a
desktop, in a GTK 3 dialog titled 'tintwell' that shows 'Loading Failed!'
and the reason. It takes no arguments and always exits with status 0.

tintwell-check checks RIFF palette files from anywhere with the same strict
checks, and names the check that refuses a file.

tintwell-convert converts palettes between RIFF, JASC-PAL, GIMP, Lospec hex,
Paint.NET and Adobe colour table files, refusing a conversion that would
lose colours, alpha, names or flags unless told otherwise, and repairs RIFF
palettes whose colours are not in doubt.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tintwell_runtime)
set(CPACK_DEBIAN_TINTWELL_RUNTIME_PACKAGE_NAME tintwell)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The real libc dependency; GTK is only a recommendation, being loaded just for the error box.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libgtk-3-0)
include(CPack)
