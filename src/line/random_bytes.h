#pragma once

#include <cstdint>
#include <span>

namespace burnbox::line {

// Fills `out` from the system's cryptographic random source; throws
// std::runtime_error when the system gives none.
void fill_random_bytes(std::span<uint8_t> out);

}  // namespace burnbox::line
