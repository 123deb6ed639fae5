#include "image/image_marks.h"

#include <algorithm>

namespace burnbox::image {

std::optional<size_t> find_pattern(const ImageView& image, std::span<const uint8_t> pattern, size_t from, size_t to,
                                   int skip) {
  if (pattern.empty() || image.size() < pattern.size()) return std::nullopt;
  // Ten bytes and an 8-byte pattern allow starts 0 to 2.
  size_t last = std::min(to, image.size() - pattern.size() + 1);
  for (size_t at = from; at < last; ++at) {
    if (!image.matches(at, pattern)) continue;
    if (skip-- == 0) return at;
  }
  return std::nullopt;
}

}  // namespace burnbox::image
