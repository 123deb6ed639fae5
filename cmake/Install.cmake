# What an installation holds (cmake --install, and the package built from it):
#   bin/burnbox, bin/burnbox-sim
#   lib/udev/rules.d/70-burnbox.rules    access to the cameras
#   share/man/man1, man5                 burnbox(1), burnbox-sim(1), burnbox-station(5)
#   share/applications/burnbox.desktop   the window in the desktop's menu
#   share/icons/hicolor/scalable/apps/burnbox.svg
#   share/burnbox/demo/                  the demo station and bench
#   share/doc/burnbox/README.md, json-schema.json   the JSON output's schema
# The programs need nothing else at run time: their maker assets are built in,
# and a station lives in a folder of its own (burnbox-station(5)).
include(GNUInstallDirs)

install(TARGETS burnbox-tool burnbox-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Relative to the prefix: /usr/lib/udev/rules.d for a package, where udev reads
# the rules that packages ship.
set(BURNBOX_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Where udev rules are installed (relative to the prefix)")
install(FILES ${PROJECT_SOURCE_DIR}/data/udev/70-burnbox.rules DESTINATION ${BURNBOX_UDEV_RULES_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/burnbox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/burnbox.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(BURNBOX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/burnbox)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/demo/station DESTINATION ${BURNBOX_INSTALL_DATADIR}/demo)
install(FILES ${PROJECT_SOURCE_DIR}/data/demo/cameras.txt DESTINATION ${BURNBOX_INSTALL_DATADIR}/demo)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/demo/make-sample-image.sh DESTINATION ${BURNBOX_INSTALL_DATADIR}/demo)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/json-schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(cmake/ManPages.cmake)
