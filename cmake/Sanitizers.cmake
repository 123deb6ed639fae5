# BURNBOX_SANITIZE=address  -> AddressSanitizer with UndefinedBehaviorSanitizer
# BURNBOX_SANITIZE=thread   -> ThreadSanitizer
set(BURNBOX_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
if(BURNBOX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GCC's flow analysis sees through the sanitizer's instrumentation poorly
  # and reports maybe-uninitialized values inside libstdc++ (std::regex) for
  # correct code; the plain builds keep the check.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
elseif(BURNBOX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT BURNBOX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "BURNBOX_SANITIZE must be empty, address or thread")
endif()
