/*
 * Supplies the boot block for a job, and keeps the built-in one away from real cameras: with no
 * file named, they get an error instead.
 */
#include "single/boot_block.h"

#include <fstream>
#include <iterator>

#include "base/byte_order.h"
#include "base/maker_ids.h"
#include "flash/image_marks.h"

namespace burnbox::single {
namespace {

constexpr size_t kDescriptorAt = 0x100;
constexpr uint16_t kLoaderBcd = 0xBEF0;

}  // namespace

std::vector<uint8_t> builtin_boot_block() {
  // Bytes that nothing below writes stay 0xFF, as in erased flash.
  std::vector<uint8_t> block(kBootBlockSize, 0xFF);
  // The template goes in first, because the lines below overwrite its ids, string indexes and
  // configuration count in place.
  std::copy(std::begin(flash::kUsb2Descriptor), std::end(flash::kUsb2Descriptor), block.begin() + kDescriptorAt);
  put_le16(block.data() + kDescriptorAt + flash::kDescriptorVid, maker_ids().maker_vid);
  put_le16(block.data() + kDescriptorAt + flash::kDescriptorPid, maker_ids().reference_pid);
  put_le16(block.data() + kDescriptorAt + flash::kDescriptorBcd, kLoaderBcd);
  block[kDescriptorAt + 14] = 0;  // no strings
  block[kDescriptorAt + 15] = 0;
  block[kDescriptorAt + 16] = 0;
  block[kDescriptorAt + 17] = 1;  // one configuration
  // The version words are big-endian, unlike the little-endian descriptor fields above, so the
  // block ends in the bytes 20 17 08 16.
  put_be16(block.data() + kBootVersionHigh, kBuiltinBootVersionHigh);
  put_be16(block.data() + kBootVersionLow, kBuiltinBootVersionLow);
  return block;
}

std::optional<std::vector<uint8_t>> boot_block_for(const std::string& file, bool real_hardware, std::string& error) {
  if (file.empty()) {
    if (!real_hardware) return builtin_boot_block();
    error = "no boot block of the maker is configured ([SETTING] BootBlock); the built-in one is for the virtual bench";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() || block.size() != kBootBlockSize) {
    error = "\"" + file + "\" is not a boot block of 0x2000 bytes";
    return std::nullopt;
  }
  return block;
}

}  // namespace burnbox::single
