# Cross-building for 64-bit Windows with Debian's mingw-w64 compiler in the
# posix thread model: the win32 model lacks std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BURNBOX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BURNBOX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BURNBOX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BURNBOX_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${BURNBOX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The executables carry the compiler's runtime: without its DLLs beside it, a
# dynamically linked one ends at once without a word.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
