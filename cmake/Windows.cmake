# The Windows build (cmake/mingw-w64.cmake, scripts/windows-build.sh): the
# engine cross-built with mingw-w64, the headless burnbox.exe with the virtual
# bench compiled in, and the engine's tests. There are no windows (Qt is not
# built for mingw) and no camera backend yet.
#
# Libraries Debian does not ship for mingw come from the distribution's
# sources, prepared by scripts/windows-sources.sh in BURNBOX_THIRD_PARTY: the
# SQLite amalgamation, SQLiteCpp, nettle; GoogleTest from /usr/src/googletest
# and nlohmann-json's headers from the host's package.
enable_language(C)
set(BURNBOX_THIRD_PARTY "${CMAKE_BINARY_DIR}/third_party" CACHE PATH "Sources of scripts/windows-sources.sh")
set(BURNBOX_HOST_INCLUDE /usr/include)

# Every source sees the POSIX calls of the engine's file code in their
# Windows form (platform/windows/posix_calls.h); the Windows API is asked for
# at its Windows 7 level.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE _FILE_OFFSET_BITS=64
                        __USE_MINGW_ANSI_STDIO=1)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-include>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/src/platform/windows/posix_calls.h>")

# SQLite and SQLiteCpp, without their own warnings in the project's build.
add_library(burnbox_sqlite STATIC ${BURNBOX_THIRD_PARTY}/sqlite/sqlite3.c)
set_target_properties(burnbox_sqlite PROPERTIES LINKER_LANGUAGE C)
target_compile_options(burnbox_sqlite PRIVATE -w)
target_compile_definitions(burnbox_sqlite PUBLIC SQLITE_THREADSAFE=1)
target_include_directories(burnbox_sqlite SYSTEM PUBLIC ${BURNBOX_THIRD_PARTY}/sqlite)
file(GLOB BURNBOX_SQLITECPP_SOURCES ${BURNBOX_THIRD_PARTY}/sqlitecpp/src/*.cpp)
add_library(SQLiteCpp STATIC ${BURNBOX_SQLITECPP_SOURCES})
target_compile_options(SQLiteCpp PRIVATE -w)
target_include_directories(SQLiteCpp SYSTEM PUBLIC ${BURNBOX_THIRD_PARTY}/sqlitecpp/include)
target_link_libraries(SQLiteCpp PUBLIC burnbox_sqlite)

add_library(burnbox_nettle STATIC IMPORTED)
set_target_properties(burnbox_nettle PROPERTIES IMPORTED_LOCATION ${BURNBOX_THIRD_PARTY}/nettle/lib/libnettle.a)
target_include_directories(burnbox_nettle SYSTEM INTERFACE ${BURNBOX_THIRD_PARTY}/nettle/include)

# nlohmann-json is headers only: the host's copy serves.
add_library(burnbox_json INTERFACE)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-include)
file(CREATE_LINK ${BURNBOX_HOST_INCLUDE}/nlohmann ${CMAKE_BINARY_DIR}/host-include/nlohmann SYMBOLIC)
target_include_directories(burnbox_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/host-include)

include(${PROJECT_SOURCE_DIR}/cmake/WindowsSources.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/WindowsDevice.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/WindowsGui.cmake)
