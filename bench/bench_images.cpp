/*
 * Builds firmware images in memory by writing ids and markers at fixed offsets around filler
 * bytes. boot_block_image starts from header_image's result and overwrites parts of it, while
 * config_image fills its own buffer. Offsets are not checked against size; more than 0x210D bytes
 * covers all three.
 */
#include "bench_images.h"

#include <algorithm>
#include <iterator>

#include "base/byte_order.h"
#include "base/protocol.h"

namespace burnbox::bench {

std::vector<uint8_t> header_image(size_t size, uint16_t pid) {
  std::vector<uint8_t> image(size, 0);
  image[0] = 0x89;
  image[1] = 0x16;
  // A chain of big-endian words leads to the descriptor: 4 holds 0x40, 0x56 holds 0x200, and 0x200
  // holds its length, 18, so it spans 0x202 to 0x213.
  put_be16(&image[4], 0x40);
  put_be16(&image[0x40 + 22], 0x200);
  put_be16(&image[0x200], 18);
  const uint8_t head[] = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40};
  std::copy(std::begin(head), std::end(head), image.begin() + 0x202);
  put_le16(&image[0x20A], 0x1B40);
  put_le16(&image[0x20C], pid);
  put_le16(&image[0x20E], 0x0100);
  image[0x213] = 1;
  // i * 7 repeats every 256 bytes; adding the sector number keeps sectors different: 0x1000 gets
  // 1, 0x2000 gets 2.
  for (size_t i = 0x1000; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  return image;
}

std::vector<uint8_t> config_image(size_t size, uint16_t pid, bool stage) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  image[0x100] = stage ? 'D' : 'C';
  image[0x101] = stage ? 'Z' : 'Y';
  const char moss[] = "MOSS";
  std::copy(moss, moss + 4, image.begin() + 0x2000);
  put_le16(&image[0x2088], 0x1B40);
  put_le16(&image[0x208A], pid);
  put_le16(&image[0x208C], 0x0100);
  image[0x208E] = 0;
  return image;
}

std::vector<uint8_t> boot_block_image(size_t size, uint16_t pid) {
  std::vector<uint8_t> image = header_image(size, pid);
  image[0] = 0x11;
  const uint8_t head[] = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40};
  std::copy(std::begin(head), std::end(head), image.begin() + 0x100);
  put_le16(&image[0x108], protocol::MakerVid);
  put_le16(&image[0x10A], protocol::ReferencePid);
  put_le16(&image[0x10C], 0xBEF1);
  std::copy(std::begin(head), std::end(head), image.begin() + 0x2100);
  put_le16(&image[0x2108], 0x1B40);
  put_le16(&image[0x210A], pid);
  put_le16(&image[0x210C], 0x0100);
  return image;
}

}  // namespace burnbox::bench
