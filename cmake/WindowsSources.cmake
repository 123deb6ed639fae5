# The Windows build's targets. The engine is the Linux build's sources less
# the Linux layers; a file NAME.cpp beside a folder windows/ holding
# windows/NAME.cpp is replaced by it.
file(GLOB_RECURSE BURNBOX_WINDOWS_ENGINE CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
list(FILTER BURNBOX_WINDOWS_ENGINE EXCLUDE REGEX "/src/(app|gui|device/linux|sim/usb)/")
foreach(source ${BURNBOX_WINDOWS_ENGINE})
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(name ${source} NAME)
  if(EXISTS ${folder}/windows/${name})
    list(REMOVE_ITEM BURNBOX_WINDOWS_ENGINE ${source})
  endif()
endforeach()

# The built-in maker assets are made by the generator built for the host.
set(BURNBOX_HOST_TOOLS ${CMAKE_BINARY_DIR}/host-tools)
set(BURNBOX_ASSETS_TOOL ${BURNBOX_HOST_TOOLS}/burnbox-make-assets)
set(BURNBOX_ASSETS_TOOL_SOURCES ${PROJECT_SOURCE_DIR}/data/assets/make_builtin_assets.cpp
                                ${PROJECT_SOURCE_DIR}/src/base/guid.cpp)
add_custom_command(OUTPUT ${BURNBOX_ASSETS_TOOL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BURNBOX_HOST_TOOLS}
  COMMAND c++ -std=c++20 -O1 -I${PROJECT_SOURCE_DIR}/src ${BURNBOX_ASSETS_TOOL_SOURCES} -o ${BURNBOX_ASSETS_TOOL}
  DEPENDS ${BURNBOX_ASSETS_TOOL_SOURCES}
  COMMENT "Building the asset generator for the host")
set(BURNBOX_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/builtin_assets.cpp)
add_custom_command(OUTPUT ${BURNBOX_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated ${CMAKE_BINARY_DIR}/data
  COMMAND ${BURNBOX_ASSETS_TOOL} ${BURNBOX_ASSETS_CPP} ${CMAKE_BINARY_DIR}/data
  DEPENDS ${BURNBOX_ASSETS_TOOL}
  COMMENT "Making the built-in flash loader image and boot block")

add_library(burnbox STATIC ${BURNBOX_WINDOWS_ENGINE} ${BURNBOX_ASSETS_CPP})
target_include_directories(burnbox PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(burnbox PUBLIC Threads::Threads burnbox_nettle burnbox_json SQLiteCpp psapi ws2_32 bcrypt)

set(BURNBOX_VERSION_CPP ${CMAKE_BINARY_DIR}/generated/version.cpp)
add_custom_target(burnbox-version-file
  COMMAND ${CMAKE_COMMAND} -DBURNBOX_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DBURNBOX_BASE_VERSION=${PROJECT_VERSION}
          -DBURNBOX_VERSION_IN=${PROJECT_SOURCE_DIR}/src/app/version.cpp.in -DBURNBOX_VERSION_OUT=${BURNBOX_VERSION_CPP}
          -P ${PROJECT_SOURCE_DIR}/cmake/Version.cmake
  BYPRODUCTS ${BURNBOX_VERSION_CPP}
  COMMENT "Checking the version"
  VERBATIM)
add_library(burnbox-version OBJECT ${BURNBOX_VERSION_CPP})
target_include_directories(burnbox-version PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_dependencies(burnbox-version burnbox-version-file)

# burnbox.exe: the command line and the headless front end, the bench only.
file(GLOB BURNBOX_WINDOWS_MAIN CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/app/burnbox/*.cpp
     ${PROJECT_SOURCE_DIR}/src/app/burnbox/windows/*.cpp)
list(FILTER BURNBOX_WINDOWS_MAIN EXCLUDE REGEX "/app/burnbox/emulated_bus_port\\.cpp$")
foreach(source ${BURNBOX_WINDOWS_MAIN})
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(name ${source} NAME)
  if(EXISTS ${folder}/windows/${name})
    list(REMOVE_ITEM BURNBOX_WINDOWS_MAIN ${source})
  endif()
endforeach()
add_executable(burnbox-tool ${BURNBOX_WINDOWS_MAIN})
set_target_properties(burnbox-tool PROPERTIES OUTPUT_NAME burnbox)
target_link_libraries(burnbox-tool PRIVATE burnbox burnbox-version)

add_library(burnbox_sim_cli STATIC ${PROJECT_SOURCE_DIR}/src/app/burnbox-sim/sim_cli.cpp)
target_link_libraries(burnbox_sim_cli PUBLIC burnbox)

# The exit-code launcher of scripts/windows-test.sh (wine hands Linux only
# the low byte of an exit code).
add_executable(burnbox-exit-code ${PROJECT_SOURCE_DIR}/src/app/exit-code/exit_code_launcher.cpp)
target_link_options(burnbox-exit-code PRIVATE -municode)

option(BURNBOX_TESTS "Build the tests" ON)
if(BURNBOX_TESTS)
  enable_testing()
  include(${PROJECT_SOURCE_DIR}/cmake/WindowsTests.cmake)
endif()
