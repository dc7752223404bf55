# The Windows release artifact: cpack into a scratch directory, then the zip's name and contents.
#   cmake -DBINARY_DIR=... -DCPACK=... -DVERSION=... -DSCRATCH=... -P package_check.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CPACK} --config ${BINARY_DIR}/CPackConfig.cmake -B ${SCRATCH}/out
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
set(name ZarvoAddress-${VERSION}-win32)
file(GLOB packages RELATIVE ${SCRATCH}/out ${SCRATCH}/out/*.zip)
if(NOT packages STREQUAL "${name}.zip")
  message(FATAL_ERROR "expected ${name}.zip, cpack made: ${packages}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${SCRATCH}/out/${name}.zip WORKING_DIRECTORY ${SCRATCH}
                RESULT_VARIABLE status)
file(GLOB_RECURSE entries RELATIVE ${SCRATCH}/${name} ${SCRATCH}/${name}/*)
list(SORT entries)
if(NOT status EQUAL 0 OR NOT entries STREQUAL "README.txt;ZarvoAddress.exe")
  message(FATAL_ERROR "the zip holds: ${entries}")
endif()
# A Windows program ("MZ"), and a readme that Notepad shows as lines: the version in its first
# line, every line end CRLF. Read as hex: file(READ) drops carriage returns from text.
file(READ ${SCRATCH}/${name}/ZarvoAddress.exe mz LIMIT 2 HEX)
file(READ ${SCRATCH}/${name}/README.txt readme HEX)
string(HEX "Zarvo Address ${VERSION} for Windows\r\n" title)
string(FIND "${readme}" "${title}" at)
string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${readme}")
string(REPLACE "0d;0a" "" bare "${bytes}")
list(FIND bare 0a bareLineEnd)
if(NOT mz STREQUAL "4d5a" OR NOT at EQUAL 0 OR NOT bareLineEnd EQUAL -1)
  message(FATAL_ERROR "unexpected contents: exe starts ${mz}, title at ${at}, a bare line end at ${bareLineEnd}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
