# Windows: a GUI-subsystem exe that needs no DLL beyond the system's, with its
# manifest and version information embedded.
enable_language(RC)

string(REPLACE "." ";" _tintwell_version_parts "${PROJECT_VERSION}.0.0.0")
list(SUBLIST _tintwell_version_parts 0 4 _tintwell_version_parts)
list(JOIN _tintwell_version_parts "." TINTWELL_VERSION_QUAD)
set(TINTWELL_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/tintwell.manifest)
configure_file(win32/tintwell.manifest ${TINTWELL_MANIFEST} @ONLY)
configure_file(win32/tintwell.rc ${CMAKE_CURRENT_BINARY_DIR}/tintwell.rc @ONLY)

target_sources(tintwell PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tintwell.rc)
# windres does not see that the script embeds the manifest.
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/tintwell.rc APPEND PROPERTY OBJECT_DEPENDS ${TINTWELL_MANIFEST})
set_target_properties(tintwell PROPERTIES WIN32_EXECUTABLE ON)
# The C++ runtime, libgcc and winpthread go into the exe, not beside it.
target_link_options(tintwell PRIVATE -static)
target_link_libraries(tintwell PRIVATE shell32 user32)
