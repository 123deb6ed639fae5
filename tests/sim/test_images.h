#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "base/text.h"

namespace burnbox::sim::testing {

struct Ids {
  uint16_t vid, pid, bcd;
};

inline void put_descriptor(std::vector<uint8_t>& image, size_t at, Ids ids, bool with_strings) {
  const uint8_t head[] = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40};
  for (size_t i = 0; i < sizeof head; ++i) image.at(at + i) = head[i];
  put_le16(&image[at + 8], ids.vid);
  put_le16(&image[at + 10], ids.pid);
  put_le16(&image[at + 12], ids.bcd);
  image[at + 14] = with_strings ? 1 : 0;
  image[at + 15] = with_strings ? 2 : 0;
  image[at + 16] = with_strings ? 3 : 0;
  image[at + 17] = 1;
}

// A string slot: big-endian length, then the descriptor.
inline void put_slot(std::vector<uint8_t>& image, size_t at, const std::string& text) {
  std::vector<uint8_t> body = utf16le_bytes(utf8_to_utf16(text));
  uint8_t length = static_cast<uint8_t>(body.size() + 2);
  put_be16(&image[at], length);
  image[at + 2] = length;
  image[at + 3] = 0x03;
  std::copy(body.begin(), body.end(), image.begin() + static_cast<long>(at + 4));
}

// An image with the 0x89 0x16 header: header table at 0x40, device
// descriptor slot at 0x200, string slots from 0x300.
inline std::vector<uint8_t> header_image(Ids ids, std::array<std::string, 3> strings, size_t size = 0x4000) {
  std::vector<uint8_t> image(size, 0x00);
  const size_t g = 0x40;
  image[0] = 0x89;
  image[1] = 0x16;
  put_be16(&image[4], g);
  put_be16(&image[g - 2], 0x1234);  // type number
  put_be16(&image[g + 22], 0x200);
  put_be16(&image[0x200], 18);
  put_descriptor(image, 0x202, ids, true);
  for (size_t i = 0; i < 5; ++i) {
    size_t slot = 0x300 + 0x80 * i;
    put_be16(&image[g + 32 + 2 * i], static_cast<uint16_t>(slot));
    if (i < 3) put_slot(image, slot, strings[i]);
  }
  for (size_t i = 0x1000; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

// A family 'l' image: the loader's boot block in the first 8 KiB, then the
// application with its own descriptor.
inline std::vector<uint8_t> boot_block_image(Ids app, uint16_t boot_bcd = 0xBEF1, size_t size = 0x8000) {
  std::vector<uint8_t> image(size, 0x11);
  put_descriptor(image, 0x100, {protocol::MakerVid, protocol::ReferencePid, boot_bcd}, false);
  put_be16(&image[0x1FFC], 0x2017);
  put_be16(&image[0x1FFE], 0x0816);
  image[0x2000] = 'K';
  image[0x2001] = 'U';
  image[0x2002] = 'N';
  if (app.vid != 0) put_descriptor(image, 0x2100, app, false);
  return image;
}

// A configuration-block image: "DZ" at 0x100 and the ids in the "MOSS" block.
inline std::vector<uint8_t> config_block_image(Ids ids, size_t size = 0x4000) {
  std::vector<uint8_t> image(size, 0x22);
  image[0x100] = 'D';
  image[0x101] = 'Z';
  const size_t c = 0x2000;
  image[c] = 'M', image[c + 1] = 'O', image[c + 2] = 'S', image[c + 3] = 'S';
  put_le16(&image[c + 0x88], ids.vid);
  put_le16(&image[c + 0x8A], ids.pid);
  put_le16(&image[c + 0x8C], ids.bcd);
  image[c + 0x8E] = 0;
  return image;
}

}  // namespace burnbox::sim::testing
