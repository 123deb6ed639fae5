#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "base/byte_order.h"

namespace burnbox::image {

// Bounds-checked reads of image bytes. Image rules read fixed offsets and
// offsets taken from the image itself; a short or hostile file does not hold
// them, so every read says whether the bytes are there and a missing byte
// never matches anything.
class ImageView {
 public:
  explicit ImageView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }
  std::span<const uint8_t> bytes() const { return bytes_; }

  bool contains(size_t offset, size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }

  std::optional<uint8_t> byte(size_t offset) const {
    if (!contains(offset, 1)) return std::nullopt;
    return bytes_[offset];
  }
  std::optional<uint16_t> be16(size_t offset) const {
    if (!contains(offset, 2)) return std::nullopt;
    return get_be16(bytes_.data() + offset);
  }
  std::optional<uint16_t> le16(size_t offset) const {
    if (!contains(offset, 2)) return std::nullopt;
    return get_le16(bytes_.data() + offset);
  }
  std::optional<uint32_t> be32(size_t offset) const {
    if (!contains(offset, 4)) return std::nullopt;
    return get_be32(bytes_.data() + offset);
  }

  bool is(size_t offset, uint8_t value) const { return byte(offset) == value; }
  bool matches(size_t offset, std::span<const uint8_t> pattern) const {
    if (!contains(offset, pattern.size())) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (bytes_[offset + i] != pattern[i]) return false;
    }
    return true;
  }
  bool matches(size_t offset, std::initializer_list<uint8_t> pattern) const {
    return matches(offset, std::span<const uint8_t>(pattern.begin(), pattern.size()));
  }
  bool all(size_t offset, size_t count, uint8_t value) const {
    if (!contains(offset, count)) return false;
    for (size_t i = 0; i < count; ++i) {
      if (bytes_[offset + i] != value) return false;
    }
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace burnbox::image
