#include "line/random_bytes.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <stdexcept>

namespace burnbox::line {

void fill_random_bytes(std::span<uint8_t> out) {
  if (!BCRYPT_SUCCESS(
          ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    throw std::runtime_error("no random bytes for a job id");
  }
}

}  // namespace burnbox::line
