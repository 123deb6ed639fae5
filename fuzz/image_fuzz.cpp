// libFuzzer target for the firmware image format; the properties it checks are
// in image_checks.h, and the tests replay its corpus through them.

#include <cstddef>
#include <cstdint>

#include "image_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return burnbox::fuzz::report(burnbox::fuzz::check_image({data, size}));
}
