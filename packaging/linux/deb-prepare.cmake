# Run by cpack once every package's files are staged, before the .debs are made (CPACK_PRE_BUILD_SCRIPTS).
#
# 1. Every program and library is stripped as Debian strips its own packages: the symbols and debug
#    information, and the .comment and .note sections no one reads at run time; from the static library
#    only the debug information and those sections, its objects' times and owners zeroed.
# 2. libzarvo1 depends on the packages that hold the libraries it links, as dpkg-shlibdeps finds them.
#    (cpack would run dpkg-shlibdeps itself, but then also give the package maintainer scripts that run
#    ldconfig, where Debian wants the ldconfig trigger the package has.)
if(NOT CPACK_ZARVO_STRIP)
  message(FATAL_ERROR "deb-prepare: no strip program was found when the tree was configured")
endif()

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 8 HEX)
  if(magic MATCHES "^7f454c46")  # ELF
    set(how --remove-section=.comment --remove-section=.note)
    if(file MATCHES "\\.so(\\.[0-9]+)*$")
      list(APPEND how --strip-unneeded)
    endif()
  elseif(magic STREQUAL "213c617263683e0a")  # "!<arch>\n": a static library
    set(how --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives)
  else()
    continue()
  endif()
  execute_process(COMMAND ${CPACK_ZARVO_STRIP} ${how} "${file}" RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb-prepare: cannot strip ${file}: ${error}")
  endif()
endforeach()

file(GLOB_RECURSE library "${CPACK_TEMPORARY_DIRECTORY}/libzarvo1/*/libzarvo.so.1.*")
if(NOT library)
  message(FATAL_ERROR "deb-prepare: libzarvo1 holds no libzarvo.so.1")
endif()
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps wants a source package's folder to run in; an empty control file does.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/libzarvo1-shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(TOUCH "${work}/debian/control")
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O -e ${library} WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT output MATCHES "shlibs:Depends=")
  message(FATAL_ERROR "deb-prepare: dpkg-shlibdeps fails on ${library}: ${error}")
endif()
string(REGEX REPLACE ".*shlibs:Depends=([^\n]*).*" "\\1" CPACK_DEBIAN_LIBZARVO1_PACKAGE_DEPENDS "${output}")
