/*
 * Fills a buffer from getrandom, asking again until no byte is left over.
 */
#include "line/random_bytes.h"

#include <sys/random.h>

#include <stdexcept>

namespace burnbox::line {

void fill_random_bytes(std::span<uint8_t> out) {
  size_t filled = 0;
  while (filled < out.size()) {
    // One call may give fewer bytes than asked; the next goes on behind those already filled.
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) throw std::runtime_error("no random bytes for a job id");
    filled += static_cast<size_t>(got);
  }
}

}  // namespace burnbox::line
