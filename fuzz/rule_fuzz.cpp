// libFuzzer target for rule files: taking and previewing values; the properties it checks are
// in rule_checks.h, and the tests replay its corpus through them.

#include <cstddef>
#include <cstdint>

#include "private_home.h"
#include "rule_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  burnbox::fuzz::use_private_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return burnbox::fuzz::report(burnbox::fuzz::check_rule({data, size}));
}
