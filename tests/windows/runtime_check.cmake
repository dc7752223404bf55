# The program takes nothing from the C++ runtime: no member of libstdc++ (or its support library)
# in the link map of ZarvoAddress.exe. Such members come in with a call to one of the runtime's
# throwing helpers, and they bring its exception machinery along: several times the program's size.
#   cmake -DMAP=.../ZarvoAddress.map -P runtime_check.cmake
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "no link map at ${MAP}: build ZarvoAddress first")
endif()
# The map's first section names each archive member the link took, at the start of a line.
file(STRINGS "${MAP}" members REGEX "^[^ \t].*lib(std|sup)c\\+\\+\\.a\\([^)]*\\)$")
list(REMOVE_DUPLICATES members)
if(members)
  list(LENGTH members count)
  list(JOIN members "\n  " shown)
  message(FATAL_ERROR "ZarvoAddress.exe links ${count} C++ runtime object(s):\n  ${shown}\n"
                      "(the map's first section tells what pulled each one in)")
endif()
message(STATUS "ZarvoAddress.exe links nothing from the C++ runtime")
