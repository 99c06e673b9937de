# Windows: a GUI-subsystem exe that needs no DLL beyond the system's, with its
# manifest, version information and icon embedded.
enable_language(RC)

# The entry point, the desktop lookup and the failure report behind platform.h.
target_sources(tintwell PRIVATE win32/main.cpp win32/desktop.cpp win32/failure_report.cpp)

string(REPLACE "." ";" _tintwell_version_parts "${PROJECT_VERSION}.0.0.0")
list(SUBLIST _tintwell_version_parts 0 4 _tintwell_version_parts)
list(JOIN _tintwell_version_parts "." TINTWELL_VERSION_QUAD)
set(TINTWELL_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/tintwell.manifest)
configure_file(win32/tintwell.manifest ${TINTWELL_MANIFEST} @ONLY)

# The icon, rendered from the SVG at each size Windows asks for: Explorer,
# the Start menu and the title bar pick the nearest one per DPI.
find_program(TINTWELL_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TINTWELL_ICOTOOL icotool REQUIRED)
set(TINTWELL_ICON_SVG ${PROJECT_SOURCE_DIR}/data/org.tintwell.Tintwell.svg)
set(TINTWELL_ICON ${CMAKE_CURRENT_BINARY_DIR}/tintwell.ico)
set(_tintwell_icon_pngs)
foreach(size 16 24 32 48 64 128 256)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icon/tintwell-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icon
    COMMAND ${TINTWELL_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${TINTWELL_ICON_SVG}
    DEPENDS ${TINTWELL_ICON_SVG} VERBATIM)
  list(APPEND _tintwell_icon_pngs ${png})
endforeach()
# The small sizes as bitmaps, which every Windows reads; 256 px as PNG, as Vista and later expect.
list(POP_BACK _tintwell_icon_pngs _tintwell_icon_256)
add_custom_command(OUTPUT ${TINTWELL_ICON}
  COMMAND ${TINTWELL_ICOTOOL} -c -o ${TINTWELL_ICON} ${_tintwell_icon_pngs} -r ${_tintwell_icon_256}
  DEPENDS ${_tintwell_icon_pngs} ${_tintwell_icon_256} VERBATIM)

configure_file(win32/tintwell.rc ${CMAKE_CURRENT_BINARY_DIR}/tintwell.rc @ONLY)
target_sources(tintwell PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tintwell.rc)
# windres does not see that the script embeds the manifest and the icon.
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/tintwell.rc APPEND PROPERTY
  OBJECT_DEPENDS ${TINTWELL_MANIFEST} ${TINTWELL_ICON})
set_target_properties(tintwell PROPERTIES WIN32_EXECUTABLE ON)
# The C++ runtime, libgcc and winpthread go into the exe, not beside it.
target_link_options(tintwell PRIVATE -static)
# ASLR with 64-bit addresses and DEP, asked for by name so no toolchain default decides;
# no link time in the header, so the same sources give the same exe.
target_link_options(tintwell PRIVATE
  LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat LINKER:--no-insert-timestamp)
target_link_libraries(tintwell PRIVATE shell32 user32)
# For the packaging (packaging/windows), which the top level includes.
set_property(GLOBAL PROPERTY TINTWELL_ICON ${TINTWELL_ICON})
