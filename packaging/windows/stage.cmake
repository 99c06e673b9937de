# Shared by msi.cmake and zip.cmake: the files of a package copied into WORK as
# they ship, with one time for all of them.

# The files' time: SOURCE_DATE_EPOCH, else the time of the source tree's last
# commit, so one commit always gives one archive.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TINTWELL_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_program(_tintwell_git git)
  if(_tintwell_git)
    execute_process(COMMAND ${_tintwell_git} -C ${SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE TINTWELL_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _git_result)
  endif()
  if(NOT _tintwell_git)
    string(TIMESTAMP TINTWELL_EPOCH "%s")
    message(STATUS "SOURCE_DATE_EPOCH is not set and git is not installed to read the commit's time: "
      "archives carry the current time")
  elseif(NOT _git_result EQUAL 0 OR TINTWELL_EPOCH STREQUAL "")
    string(TIMESTAMP TINTWELL_EPOCH "%s")
    message(STATUS "neither SOURCE_DATE_EPOCH nor a git commit in ${SOURCE_DIR}: archives carry the current time")
  endif()
endif()
if(NOT TINTWELL_EPOCH MATCHES "^[0-9]+$" OR TINTWELL_EPOCH LESS 315532800)
  # Zip's DOS times start in 1980.
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds from 1980 on, not '${TINTWELL_EPOCH}'")
endif()

# Copies a text file into WORK under NAME, with that time and a fixed mode.
function(tintwell_stage_file file name)
  configure_file(${file} ${WORK}/${name} COPYONLY)
  file(CHMOD ${WORK}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -d @${TINTWELL_EPOCH} ${WORK}/${name} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Copies a text file into WORK under NAME with CR LF line ends: Notepad before
# Windows 10 1809 shows a file with bare LFs as one long line.
function(tintwell_stage_windows_text file name)
  file(READ ${file} text)
  string(FIND "${text}" "\r" carriage_return)
  if(NOT carriage_return EQUAL -1)
    message(FATAL_ERROR "${file} has CR line ends already: keep it with LFs, as the other sources")
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${WORK}/${name} "${text}")
  file(CHMOD ${WORK}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -d @${TINTWELL_EPOCH} ${WORK}/${name} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Copies the exe into WORK without its symbols and the runtime's debug data, which
# make up more than half of it. strip stamps the PE header with SOURCE_DATE_EPOCH
# or the clock: zero, as the linker left it.
function(tintwell_stage_exe exe name)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${STRIP} -o ${WORK}/${name} ${exe}
    COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD ${WORK}/${name} PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  execute_process(COMMAND touch -d @${TINTWELL_EPOCH} ${WORK}/${name} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
tintwell_stage_exe(${EXE} tintwell.exe)
tintwell_stage_exe(${CHECKER} tintwell-check.exe)
tintwell_stage_exe(${CONVERTER} tintwell-convert.exe)
tintwell_stage_windows_text(${LICENSE} LICENSE.txt)
tintwell_stage_windows_text(${GUIDE} README.txt)
