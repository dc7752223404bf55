# The web page in the native presets' packages: the page is built on the WebAssembly toolchain as
# a build of its own (the web preset's, without its tests) and installed beside the programs: in
# the .deb under share/zarvo-address, in the Windows zip beside ZarvoAddress.exe.
include(ExternalProject)
include(GNUInstallDirs)

set(page_build ${CMAKE_BINARY_DIR}/web-page)
ExternalProject_Add(zarvo_web_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${page_build}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DZARVO_BUILD_TESTS=OFF
    -DZARVO_BUILD_GUI=OFF
    -DZARVO_BUILD_WEB_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${page_build} --target zarvo-page
  # Its own build decides what is out of date.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${page_build}/web/zarvo-address.html
  INSTALL_COMMAND "")

if(WIN32)
  set(page_destination .)
else()
  set(page_destination ${CMAKE_INSTALL_DATADIR}/zarvo-address)
endif()
install(FILES ${page_build}/web/zarvo-address.html DESTINATION ${page_destination} COMPONENT zarvo-address)
