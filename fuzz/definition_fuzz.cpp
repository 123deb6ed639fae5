// libFuzzer target for custom flash definitions: .ini text and encrypted .dat; the properties it checks are
// in definition_checks.h, and the tests replay its corpus through them.

#include <cstddef>
#include <cstdint>

#include "definition_checks.h"
#include "private_home.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  burnbox::fuzz::use_private_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return burnbox::fuzz::report(burnbox::fuzz::check_definition({data, size}));
}
