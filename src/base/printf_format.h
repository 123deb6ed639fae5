#pragma once

// Marks a function that takes a printf format and its arguments at the given
// positions, so that the compiler checks them. mingw-w64's own printf check
// is the Microsoft runtime's, which knows no %zu; the product formats with
// the C99 functions there too, so it is checked as such.
#if defined(__MINGW32__)
#define BURNBOX_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define BURNBOX_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#endif
