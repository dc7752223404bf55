# The Windows release artifact: cpack into a scratch directory, then the zip's name and contents,
# what its programs and library import, and a C program built against its header and library
# and run under Wine beside the library alone.
#   cmake -DBINARY_DIR=... -DCPACK=... -DVERSION=... -DSCRATCH=... -DSOURCE_DIR=... -DOBJDUMP=...
#         -DCC=... -DWINE_RUN=... [-DWEB_PAGE=ON] -P package_check.cmake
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
set(zip ${SCRATCH}/${name})
file(GLOB_RECURSE entries RELATIVE ${zip} ${zip}/*)
list(SORT entries)
set(expected README.txt ZarvoAddress.exe include/zarvo/zarvo.h zarvo-address-cli.exe zarvo.def zarvo.dll)
if(WEB_PAGE)
  list(APPEND expected zarvo-address.html)
endif()
list(SORT expected)
if(NOT status EQUAL 0 OR NOT entries STREQUAL "${expected}")
  message(FATAL_ERROR "the zip holds: ${entries}\nexpected: ${expected}")
endif()
# The web page beside the programs: the one the web build wrote.
if(WEB_PAGE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${zip}/zarvo-address.html
                          ${BINARY_DIR}/web-page/web/zarvo-address.html RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the zip's zarvo-address.html is not the one the web build wrote")
  endif()
endif()

# Windows programs and a library ("MZ") that import only what every Windows has: nothing to
# ship beside any of them.
foreach(binary ZarvoAddress.exe zarvo-address-cli.exe zarvo.dll)
  file(READ ${zip}/${binary} mz LIMIT 2 HEX)
  execute_process(COMMAND ${OBJDUMP} -p ${zip}/${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  string(REGEX MATCHALL "DLL Name: [^\n]*" imports "${dump}")
  string(REPLACE "DLL Name: " "" imports "${imports}")
  string(TOUPPER "${imports}" imports)
  list(REMOVE_ITEM imports KERNEL32.DLL USER32.DLL GDI32.DLL COMDLG32.DLL ADVAPI32.DLL MSVCRT.DLL)
  if(NOT mz STREQUAL "4d5a" OR NOT status EQUAL 0 OR imports)
    message(FATAL_ERROR "${binary}: starts ${mz}, imports beside the system's: ${imports}")
  endif()
endforeach()

# The header as the library has it; the list of functions and the library's exports both the
# header's functions, and nothing else.
file(READ ${zip}/include/zarvo/zarvo.h shipped)
file(READ ${SOURCE_DIR}/libzarvo/include/zarvo/zarvo.h source)
if(NOT shipped STREQUAL source)
  message(FATAL_ERROR "include/zarvo/zarvo.h is not the library's header")
endif()
string(REGEX MATCHALL "ZARVO_API [^(]*[ *]zarvo_[a-z0-9_]+\\(" declared "${source}")
list(TRANSFORM declared REPLACE ".*(zarvo_[a-z0-9_]+)\\($" "\\1")
list(SORT declared)
file(STRINGS ${zip}/zarvo.def listed REGEX "^ +zarvo_")
list(TRANSFORM listed REPLACE "^ +(zarvo_[a-z0-9_]+).*" "\\1")
list(SORT listed)
execute_process(COMMAND ${OBJDUMP} -p ${zip}/zarvo.dll OUTPUT_VARIABLE dump)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]*\n)*" table "${dump}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" exported "${table}")
list(TRANSFORM exported REPLACE "\t\\[ *[0-9]+\\] " "")
list(SORT exported)
if(NOT declared OR NOT listed STREQUAL declared OR NOT exported STREQUAL declared)
  message(FATAL_ERROR "declared: ${declared}\nin zarvo.def: ${listed}\nexported: ${exported}")
endif()

# A readme that Notepad shows as lines: the version in its first line, every line end CRLF.
# Read as hex: file(READ) drops carriage returns from text.
file(READ ${zip}/README.txt readme HEX)
string(HEX "Zarvo Address ${VERSION} for Windows\r\n" title)
string(FIND "${readme}" "${title}" at)
string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${readme}")
string(REPLACE "0d;0a" "" bare "${bytes}")
list(FIND bare 0a bareLineEnd)
if(NOT at EQUAL 0 OR NOT bareLineEnd EQUAL -1)
  message(FATAL_ERROR "README.txt: title at ${at}, a bare line end at ${bareLineEnd}")
endif()

# A developer's C program on the zip's header and library, as strict C99, run beside zarvo.dll.
set(program ${SCRATCH}/developer)
file(MAKE_DIRECTORY ${program})
file(COPY ${zip}/zarvo.dll DESTINATION ${program})
execute_process(COMMAND ${CC} -std=c99 -Wall -Wextra -Wpedantic -Werror -I${zip}/include
                        ${SOURCE_DIR}/tests/libzarvo/c_program.c ${zip}/zarvo.dll -o ${program}/c_program.exe
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a C program does not build against the zip's header and library:\n${output}")
endif()
execute_process(COMMAND ${WINE_RUN} ${program}/c_program.exe RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the C program on zarvo.dll fails (${status}):\n${output}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
