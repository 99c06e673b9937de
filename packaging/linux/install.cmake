# What an installed tintwell brings on POSIX systems, all in the runtime
# component: the program, the checker and the converter, its desktop entry
# and icons, AppStream metadata, the manual pages, and the copyright and
# changelog a Debian package carries.

include(GNUInstallDirs)

set(TINTWELL_APP_ID org.tintwell.Tintwell)
set(TINTWELL_MAINTAINER "The tintwell authors <authors@tintwell.org>")
# The day the version in project() was released; change the two together.
set(TINTWELL_RELEASE_DATE 2027-01-05)
option(TINTWELL_REQUIRE_ICONS "Fail the configure step when rsvg-convert is missing" OFF)

install(TARGETS tintwell tintwell_check tintwell_convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tintwell_runtime)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TINTWELL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tintwell_runtime)

# Icons: the SVG as the scalable one, and PNGs rendered from it for the sizes
# menus and docks ask for.
set(icon_source ${PROJECT_SOURCE_DIR}/data/${TINTWELL_APP_ID}.svg)
set(icon_root ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${icon_source} DESTINATION ${icon_root}/scalable/apps COMPONENT tintwell_runtime)
find_program(TINTWELL_RSVG_CONVERT rsvg-convert)
if(TINTWELL_RSVG_CONVERT)
  set(icon_pngs)
  foreach(size IN ITEMS 16 32 48 64 128 256)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size})
    add_custom_command(OUTPUT ${folder}/${TINTWELL_APP_ID}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${TINTWELL_RSVG_CONVERT} --width ${size} --height ${size}
        --output ${folder}/${TINTWELL_APP_ID}.png ${icon_source}
      DEPENDS ${icon_source} VERBATIM)
    list(APPEND icon_pngs ${folder}/${TINTWELL_APP_ID}.png)
    install(FILES ${folder}/${TINTWELL_APP_ID}.png DESTINATION ${icon_root}/${size}x${size}/apps COMPONENT tintwell_runtime)
  endforeach()
  add_custom_target(tintwell_icons ALL DEPENDS ${icon_pngs})
elseif(TINTWELL_REQUIRE_ICONS)
  message(FATAL_ERROR "rsvg-convert not found: install librsvg2-bin to render the icons")
else()
  message(STATUS "rsvg-convert not found (Debian: librsvg2-bin): only the scalable icon is installed")
endif()

# Day names and a fixed time make the changelog's date the same on every build.
function(tintwell_rfc2822_date day out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" matched "${day}")
  if(NOT matched)
    message(FATAL_ERROR "not a YYYY-MM-DD date: ${day}")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR mday "1${CMAKE_MATCH_3} - 100")
  # Days since 1970-01-01 in the proleptic Gregorian calendar, counting years from March.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400
    + (153 * ${month} + 2) / 5 + ${mday} - 1 - 719468")
  math(EXPR seconds "${days} * 86400")
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP formatted "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${out} "${formatted}" PARENT_SCOPE)
endfunction()
tintwell_rfc2822_date(${TINTWELL_RELEASE_DATE} TINTWELL_CHANGELOG_DATE)

# The copyright file in Debian's machine-readable format, with the licence's own words.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" matched "${licence}")
set(TINTWELL_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" start)
if(NOT matched OR start EQUAL -1)
  message(FATAL_ERROR "LICENSE has no copyright line or no MIT permission text")
endif()
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " TINTWELL_LICENSE_TEXT " ${licence}")

set(doc_build ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/${TINTWELL_APP_ID}.metainfo.xml.in
  ${doc_build}/${TINTWELL_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tintwell.1 ${doc_build}/tintwell.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tintwell-check.1 ${doc_build}/tintwell-check.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tintwell-convert.1 ${doc_build}/tintwell-convert.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${doc_build}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${doc_build}/copyright @ONLY)
install(FILES ${doc_build}/${TINTWELL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT tintwell_runtime)
install(FILES ${doc_build}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tintwell_runtime)

# The manual page and the changelog go compressed, without name or time
# stamps, as Debian installs them; an interrupted run leaves no partial .gz.
find_program(TINTWELL_GZIP gzip)
set(man_pages ${doc_build}/tintwell.1 ${doc_build}/tintwell-check.1 ${doc_build}/tintwell-convert.1)
set(changelog ${doc_build}/changelog)
if(TINTWELL_GZIP)
  foreach(file IN ITEMS tintwell.1 tintwell-check.1 tintwell-convert.1 changelog)
    add_custom_command(OUTPUT ${doc_build}/${file}.gz
      COMMAND sh -c "\"$1\" -9n <\"$2\" >\"$2.gz.part\" && mv \"$2.gz.part\" \"$2.gz\""
        sh ${TINTWELL_GZIP} ${doc_build}/${file}
      DEPENDS ${doc_build}/${file} VERBATIM)
  endforeach()
  add_custom_target(tintwell_docs ALL
    DEPENDS ${doc_build}/tintwell.1.gz ${doc_build}/tintwell-check.1.gz ${doc_build}/tintwell-convert.1.gz
      ${doc_build}/changelog.gz)
  list(TRANSFORM man_pages APPEND .gz)
  set(changelog ${changelog}.gz)
endif()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tintwell_runtime)
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tintwell_runtime)
