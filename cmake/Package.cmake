# The Debian package (scripts/package.sh): cpack in the build folder writes
# package/burnbox_VERSION_ARCH.deb from the installation of cmake/Install.cmake.
include(cmake/Version.cmake)
burnbox_version(${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} BURNBOX_PACKAGE_VERSION)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME burnbox)
set(CPACK_PACKAGE_VERSION ${BURNBOX_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX package)
set(CPACK_STRIP_FILES ON)
set(BURNBOX_PACKAGE_MAINTAINER "Burnbox developers <burnbox@example.invalid>"
    CACHE STRING "The Maintainer field of the package")
set(CPACK_PACKAGE_CONTACT ${BURNBOX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programs the SPI flash of USB webcams on production lines")
set(CPACK_PACKAGE_DESCRIPTION
    "Burnbox writes firmware images into the serial flash of USB Video Class\n"
    "webcams, reads the flash back, erases and verifies it, and gives every\n"
    "camera new USB strings and ids with consecutive serial numbers. It runs\n"
    "unattended from the command line with exit codes, or in a window that\n"
    "burns up to eight cameras at once.\n"
    "\n"
    "The package holds burnbox, burnbox-sim (a virtual bench of simulated\n"
    "cameras to try it on), the udev rule that gives the operator access to\n"
    "the cameras, man pages and a demo station.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, found by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setfacl gives group plugdev the cameras' video nodes (the udev rule); udev
# applies the rule at all.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "acl")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/postinst
                                       ${PROJECT_SOURCE_DIR}/data/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# Every Debian package carries its copyright file and, being native, its
# changelog as usr/share/doc/burnbox/changelog.gz. The changelog's one entry
# is this build's version, dated by its commit (the configure time outside a
# checkout), so that the same commit always makes the same file.
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE BURNBOX_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT BURNBOX_CHANGELOG_DATE)
  string(TIMESTAMP BURNBOX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(BURNBOX_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${BURNBOX_CHANGELOG} @ONLY)
# -n: no name or time stamp in the archive, as Debian's tools compress it.
execute_process(COMMAND gzip -9n -c ${BURNBOX_CHANGELOG} OUTPUT_FILE ${BURNBOX_CHANGELOG}.gz RESULT_VARIABLE gzipped)
if(NOT gzipped EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${BURNBOX_CHANGELOG}")
endif()
install(FILES ${BURNBOX_CHANGELOG}.gz ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
