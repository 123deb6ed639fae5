# The man pages, written in scdoc (docs/man/NAME.SECTION.scd) and compiled
# with the build: burnbox(1), burnbox-sim(1), burnbox-station(5).
option(BURNBOX_MAN_PAGES "Build the man pages (needs scdoc)" ON)
if(NOT BURNBOX_MAN_PAGES)
  return()
endif()
find_program(BURNBOX_SCDOC scdoc)
if(NOT BURNBOX_SCDOC)
  message(FATAL_ERROR "scdoc is needed for the man pages: install it (scripts/deps.sh does) "
                      "or configure with -DBURNBOX_MAN_PAGES=OFF")
endif()

file(GLOB BURNBOX_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.scd)
set(BURNBOX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(BURNBOX_MAN_PAGES_BUILT)
foreach(source ${BURNBOX_MAN_SOURCES})
  get_filename_component(page ${source} NAME_WLE)  # burnbox.1
  string(REGEX MATCH "[0-9]$" section ${page})
  set(out ${BURNBOX_MAN_DIR}/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BURNBOX_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${BURNBOX_SCDOC} -DIN=${source} -DOUT=${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/ScdocPage.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ScdocPage.cmake
    COMMENT "Man page ${page}"
    VERBATIM)
  list(APPEND BURNBOX_MAN_PAGES_BUILT ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(burnbox-man-pages ALL DEPENDS ${BURNBOX_MAN_PAGES_BUILT})
