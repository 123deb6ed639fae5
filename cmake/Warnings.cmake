# Every target of the project builds without warnings. The project's own
# builds (scripts/build.sh, CI) turn BURNBOX_WERROR on to keep it so; a
# packager's or user's build with another compiler release must not fail on a
# warning that release adds, so it is off by default.
option(BURNBOX_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(BURNBOX_WERROR)
  add_compile_options(-Werror)
endif()

# GCC 12 at -O3 (the Release build) reports -Wrestrict inside libstdc++'s
# std::string concatenation ("text" + std::string) for correct code: an
# overlap it imagines on a path its own inlining cannot reach. Only that
# compiler release at that level is spared the check; the other builds, GCC 13
# and clang keep it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()
