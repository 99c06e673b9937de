# The development component: the palette library's one public header, its
# static library, the CMake package that find_package(tintwell) reads and
# the pkg-config file for every other build system.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(TINTWELL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tintwell
  CACHE STRING "Where the CMake package of the palette library is installed, below the prefix")
mark_as_advanced(TINTWELL_INSTALL_CMAKEDIR)

install(TARGETS tintwell_palette EXPORT tintwellTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tintwell_development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT tintwell_development
  # Listed also for consumers whose CMake predates file sets (3.23).
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tintwellTargets NAMESPACE tintwell:: DESTINATION ${TINTWELL_INSTALL_CMAKEDIR}
  COMPONENT tintwell_development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tintwellConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tintwellConfig.cmake INSTALL_DESTINATION ${TINTWELL_INSTALL_CMAKEDIR})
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
  DESTINATION ${TINTWELL_INSTALL_CMAKEDIR} COMPONENT tintwell_development)

# pkg-config reads the prefix from the file itself, so the paths are made
# relative to the .pc file's place and stay right for a relocated install.
set(TINTWELL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH _tintwell_pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${TINTWELL_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" _tintwell_pc_to_prefix "${_tintwell_pc_to_prefix}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TINTWELL_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(TINTWELL_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TINTWELL_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  set(TINTWELL_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
set(TINTWELL_PC_PREFIX "\${pcfiledir}/${_tintwell_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tintwell-palette.pc.in ${PROJECT_BINARY_DIR}/tintwell-palette.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tintwell-palette.pc DESTINATION ${TINTWELL_PKGCONFIG_DIR}
  COMPONENT tintwell_development)
