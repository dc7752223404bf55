# The Linux packages "--target package" makes (cpack's DEB generator), one for each part a Debian user
# installs on its own, with the programs' package holding whatever has no component of its own:
#   zarvo-address   the window program and the command-line converter, their manual pages, the desktop
#                   entry, icons and AppStream metainfo
#   libzarvo1       the converter as a shared library, for the programs that use it
#   libzarvo-dev    its header, the static library, the CMake package and the pkg-config file
#   python3-zarvo   the Python module over the shared library
# Each as <name>_<version>_<arch>.deb, with its copyright and changelog in /usr/share/doc/<name>.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZARVO_DEB_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SOURCE zarvo-address)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zarvo-address.example.org/)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(about [=[
Zarvo Address converts between a 24-bit SNES CPU address ($BB:AAAA) and the
byte offset of the same data in a ROM image file: LoROM, HiROM, ExLoROM and
ExHiROM, with or without the 512-byte copier header, and work-RAM and
video-RAM offsets in a ZSNES savestate. Addresses that are not ROM are named.
It detects a ROM image's memory map from its internal header.]=])

set(CPACK_DEBIAN_ZARVO-ADDRESS_PACKAGE_NAME zarvo-address)
set(CPACK_DEBIAN_ZARVO-ADDRESS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_ZARVO-ADDRESS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ZARVO-ADDRESS_DESCRIPTION "SNES address to ROM file offset converter
${about}

This package holds the window program, zarvo-address, which converts as you
type, and the command-line converter, zarvo-address-cli, for scripts and
whole files of addresses.")
if(ZARVO_BUILD_WEB_PAGE)
  string(APPEND CPACK_DEBIAN_ZARVO-ADDRESS_DESCRIPTION "

It also holds the converter as one offline web page for any browser on any
machine, /usr/share/zarvo-address/zarvo-address.html.")
endif()

set(CPACK_DEBIAN_LIBZARVO1_PACKAGE_NAME libzarvo1)
set(CPACK_DEBIAN_LIBZARVO1_PACKAGE_SECTION libs)
# The ldconfig trigger instead of the maintainer scripts cpack would write around dpkg-shlibdeps; the
# dependencies come from dpkg-shlibdeps all the same (deb-prepare.cmake).
set(CPACK_DEBIAN_LIBZARVO1_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LIBZARVO1_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/libzarvo1/shlibs
    ${CMAKE_CURRENT_LIST_DIR}/libzarvo1/symbols ${CMAKE_CURRENT_LIST_DIR}/libzarvo1/triggers)
set(CPACK_DEBIAN_LIBZARVO1_DESCRIPTION "SNES address to ROM file offset conversion library
${about}

This package holds libzarvo, the same converter as a C library for other
tools: conversions in every map (SA-1 and Super FX too), all aliases of an
address, and ROM image detection.")

set(CPACK_DEBIAN_LIBZARVO-DEV_PACKAGE_NAME libzarvo-dev)
set(CPACK_DEBIAN_LIBZARVO-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBZARVO-DEV_PACKAGE_DEPENDS "libzarvo1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBZARVO-DEV_DESCRIPTION "SNES address to ROM file offset conversion library - development files
${about}

This package holds what programs that use libzarvo are built with: the C
header zarvo/zarvo.h, the static library, the CMake package (find_package
of zarvo gives zarvo::zarvo) and the pkg-config file zarvo.pc.")

set(CPACK_DEBIAN_PYTHON3-ZARVO_PACKAGE_NAME python3-zarvo)
set(CPACK_DEBIAN_PYTHON3-ZARVO_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON3-ZARVO_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON3-ZARVO_PACKAGE_DEPENDS "libzarvo1 (= ${PROJECT_VERSION}), python3:any")
set(CPACK_DEBIAN_PYTHON3-ZARVO_DESCRIPTION "SNES address to ROM file offset conversion - Python 3 module
${about}

This package holds the Python 3 module zarvo over libzarvo: to_pc, to_snes,
aliases and detect, with results as fields and failures as exceptions.")

# Stripped as Debian's own packages are, and libzarvo1's dependencies: deb-prepare.cmake, run by cpack
# once the files are staged.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-prepare.cmake)
set(CPACK_ZARVO_STRIP ${CMAKE_STRIP})
