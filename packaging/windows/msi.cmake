# Builds the installer: cmake -DMSI_VERSION=... -DEXE=... -DCHECKER=... -DCONVERTER=... -DICON=... -DLICENSE=...
#   -DGUIDE=README.txt -DTEMPLATE=tintwell.wxs.in -DOUTPUT=x.msi -DWORK=dir -DSOURCE_DIR=... -DSTRIP=...
#   -DWIXL=... -DMSIBUILD=... -DLIBFAKETIME=.../libfaketime.so.1 -P msi.cmake
include(${CMAKE_CURRENT_LIST_DIR}/stage.cmake)

set(upgrade_code E0845A4A-233A-4D83-8804-ACAD236F203E)
# Each version is its own product, so a major upgrade replaces the one before.
string(UUID MSI_PRODUCT_CODE NAMESPACE ${upgrade_code} NAME "product ${MSI_VERSION}" TYPE SHA1 UPPER)
set(MSI_DESCRIPTION "Writes a grey-scale palette and its listing to the desktop")

tintwell_stage_file(${ICON} tintwell.ico)
configure_file(${TEMPLATE} ${WORK}/tintwell.wxs @ONLY)

# The package code names this exact package: it follows from everything in it.
set(contents ${MSI_VERSION})
foreach(file tintwell.wxs tintwell.exe tintwell-check.exe tintwell-convert.exe tintwell.ico LICENSE.txt README.txt)
  file(SHA256 ${WORK}/${file} hash)
  string(APPEND contents " ${hash}")
endforeach()
string(UUID package_code NAMESPACE ${upgrade_code} NAME "package ${contents}" TYPE SHA1 UPPER)

# wixl stamps the summary with the clock and draws a random package code; the
# frozen clock and msibuild make both follow from the sources instead. The
# clock is frozen by libfaketime preloaded as such: faketime's wrapper, which
# would preload it too, first wants semaphores in /dev/shm, which a chroot or
# a container may lack or not let us write.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${LIBFAKETIME} FAKETIME=${TINTWELL_EPOCH} FAKETIME_FMT=%s
    ${WIXL} -a x64 -o tintwell.msi tintwell.wxs
  WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${MSIBUILD} tintwell.msi -s "tintwell ${MSI_VERSION} installer" "the tintwell authors" "x64;1033"
    "{${package_code}}"
  WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${WORK}/tintwell.msi ${OUTPUT})
