# The development component: the palette library's headers, its static
# library and the CMake package that find_package(tintwell) reads.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(TINTWELL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tintwell)

install(TARGETS palette EXPORT tintwellTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tintwell COMPONENT development
  FILE_SET platform_headers DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tintwell COMPONENT development
  # "palette_file.h" as in this tree, or <tintwell/palette_file.h>; listed
  # also for consumers whose CMake predates file sets (3.23).
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tintwell ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tintwellTargets NAMESPACE tintwell:: DESTINATION ${TINTWELL_PACKAGE_DIR}
  COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tintwellConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tintwellConfig.cmake INSTALL_DESTINATION ${TINTWELL_PACKAGE_DIR})
# Before 1.0 a new minor version may break callers, so only the same
# major.minor satisfies a request; from 1.0 on, the same major.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(TINTWELL_COMPATIBILITY SameMinorVersion)
else()
  set(TINTWELL_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tintwellConfigVersion.cmake
  COMPATIBILITY ${TINTWELL_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/tintwellConfig.cmake ${PROJECT_BINARY_DIR}/tintwellConfigVersion.cmake
  DESTINATION ${TINTWELL_PACKAGE_DIR} COMPONENT development)
