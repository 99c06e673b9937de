# Builds the portable zip: cmake -DEXE=... -DCHECKER=... -DCONVERTER=... -DGUIDE=README.txt -DLICENSE=... -DOUTPUT=x.zip
#   -DWORK=dir -DSOURCE_DIR=... -DSTRIP=... -DZIP=... -P zip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/stage.cmake)

# Members in a fixed order, no extra time or owner fields, and DOS times read as UTC.
file(REMOVE ${OUTPUT}.tmp)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D ${OUTPUT}.tmp LICENSE.txt README.txt tintwell-check.exe tintwell-convert.exe tintwell.exe
  WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
