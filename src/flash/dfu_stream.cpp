/*
 * Cuts an image into fixed-length blocks for the loader and moves single bytes through a selector.
 */
#include "flash/dfu_stream.h"

#include <algorithm>

#include "flash/xu_link.h"

namespace burnbox::flash {

std::vector<uint8_t> stream_block(std::span<const uint8_t> image, uint32_t offset, uint32_t length) {
  // Padding comes first, image bytes on top: a 10-byte image at offset 8 with length 4 gives two
  // image bytes, then two 0xFF.
  std::vector<uint8_t> block(length, 0xFF);
  // Keeps the unsigned subtraction below from wrapping.
  if (offset < image.size()) {
    const size_t n = std::min<size_t>(length, image.size() - offset);
    std::copy_n(image.begin() + offset, n, block.begin());
  }
  return block;
}

Status put_byte(XuLink& link, uint8_t selector, uint8_t value) { return link.put_property(selector, 1, &value); }

Status get_byte(XuLink& link, uint8_t selector, uint8_t& value) {
  uint8_t read = value;
  const Status status = link.get_property(selector, 1, &read);
  if (status == kOk) value = read;
  return status;
}

}  // namespace burnbox::flash
