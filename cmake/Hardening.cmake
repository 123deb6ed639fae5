# The programs are built with the hardening Debian builds its packages with:
# fortified libc calls and stack protection where the compiler optimises,
# position-independent executables, and relocations made read-only before
# main runs (full RELRO, bind now). The sanitizer and fuzz builds keep their
# own instrumentation, which fortified calls would bypass.
if(BURNBOX_SANITIZE OR BURNBOX_FUZZ)
  return()
endif()
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Fortification needs optimisation: a Debug build would only warn.
add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro -Wl,-z,now)
