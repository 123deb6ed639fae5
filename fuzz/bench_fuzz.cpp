// libFuzzer target for the bench description; the properties it checks are
// in bench_checks.h, and the tests replay its corpus through them.

#include <cstddef>
#include <cstdint>

#include "bench_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return burnbox::fuzz::report(burnbox::fuzz::check_bench({data, size}));
}
