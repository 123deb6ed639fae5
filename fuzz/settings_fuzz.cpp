// libFuzzer target for the settings file: reading and editing; the properties it checks are
// in settings_checks.h, and the tests replay its corpus through them.

#include <cstddef>
#include <cstdint>

#include "private_home.h"
#include "settings_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  burnbox::fuzz::use_private_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return burnbox::fuzz::report(burnbox::fuzz::check_settings({data, size}));
}
