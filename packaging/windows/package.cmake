# The installer and the portable zip beside it, in package/ of the build folder,
# when the tools that make them are there (wixl, msitools, libfaketime, zip).
find_program(TINTWELL_WIXL wixl)
find_program(TINTWELL_MSIBUILD msibuild)
# The host's library, outside the cross build's sysroot.
file(GLOB _tintwell_libfaketime_dirs /usr/lib/faketime /usr/lib/*/faketime /usr/local/lib/faketime
  /usr/local/lib/*/faketime)
find_file(TINTWELL_LIBFAKETIME libfaketime.so.1 PATHS ${_tintwell_libfaketime_dirs} NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
find_program(TINTWELL_ZIP zip)
set(TINTWELL_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
set(TINTWELL_MSI ${TINTWELL_PACKAGE_DIR}/tintwell-${PROJECT_VERSION}-x64.msi)
set(TINTWELL_ZIP_FILE ${TINTWELL_PACKAGE_DIR}/tintwell-${PROJECT_VERSION}-win64.zip)
# For the tests, which build a newer installer of their own.
set_property(GLOBAL PROPERTY TINTWELL_MSI ${TINTWELL_MSI})

# Adds the command that builds the installer of VERSION from this build's exe at OUTPUT.
function(tintwell_add_msi version output)
  get_property(icon GLOBAL PROPERTY TINTWELL_ICON)
  get_filename_component(name ${output} NAME_WE)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -DMSI_VERSION=${version} -DEXE=$<TARGET_FILE:tintwell>
      -DCHECKER=$<TARGET_FILE:tintwell_check> -DCONVERTER=$<TARGET_FILE:tintwell_convert> -DICON=${icon}
      -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DGUIDE=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/README.txt
      -DTEMPLATE=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tintwell.wxs.in
      -DOUTPUT=${output} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}.stage
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTRIP=${CMAKE_STRIP}
      -DWIXL=${TINTWELL_WIXL} -DMSIBUILD=${TINTWELL_MSIBUILD} -DLIBFAKETIME=${TINTWELL_LIBFAKETIME}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/msi.cmake
    DEPENDS tintwell tintwell_check tintwell_convert ${icon} ${PROJECT_SOURCE_DIR}/LICENSE
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/README.txt ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tintwell.wxs.in
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/msi.cmake ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/stage.cmake
    VERBATIM)
endfunction()

if(TINTWELL_WIXL AND TINTWELL_MSIBUILD AND TINTWELL_LIBFAKETIME)
  tintwell_add_msi(${PROJECT_VERSION} ${TINTWELL_MSI})
  add_custom_target(tintwell_msi ALL DEPENDS ${TINTWELL_MSI})
else()
  message(STATUS "wixl, msibuild or libfaketime.so.1 not found (wixl, msitools, libfaketime): no installer")
endif()

if(TINTWELL_ZIP)
  add_custom_command(OUTPUT ${TINTWELL_ZIP_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TINTWELL_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:tintwell> -DCHECKER=$<TARGET_FILE:tintwell_check>
      -DCONVERTER=$<TARGET_FILE:tintwell_convert> -DGUIDE=${CMAKE_CURRENT_LIST_DIR}/README.txt
      -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${TINTWELL_ZIP_FILE}
      -DWORK=${CMAKE_CURRENT_BINARY_DIR}/zip.stage
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTRIP=${CMAKE_STRIP} -DZIP=${TINTWELL_ZIP}
      -P ${CMAKE_CURRENT_LIST_DIR}/zip.cmake
    DEPENDS tintwell tintwell_check tintwell_convert ${CMAKE_CURRENT_LIST_DIR}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
      ${CMAKE_CURRENT_LIST_DIR}/zip.cmake ${CMAKE_CURRENT_LIST_DIR}/stage.cmake
    VERBATIM)
  add_custom_target(tintwell_zip ALL DEPENDS ${TINTWELL_ZIP_FILE})
else()
  message(STATUS "zip not found: no portable zip")
endif()
