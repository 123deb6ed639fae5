// Makes the two built-in maker assets of this project, both for the virtual
// bench only (real cameras need the maker's files, named in the settings):
//
// - the 8 KiB flash loader image that the parallel-flash download of family
//   'm' streams into the serial flash first: a header image of type 0x26
//   whose device descriptor names the maker's loader;
// - the 0x2000-byte boot block of family 'l' controllers: the boot code's
//   device descriptor (maker vendor id, reference product id, bcdDevice at
//   or above 0xBEEF) and its two version words at 0x1FFC and 0x1FFE.
//
// Usage: make_builtin_assets OUT.cpp DATA-DIR
// Writes OUT.cpp, which holds both as byte arrays for the library, and the
// two files flash-loader.bin and boot-block.bin in DATA-DIR for inspection.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kLoaderSize = 8 * 1024;
constexpr size_t kBootBlockSize = 0x2000;

constexpr uint16_t kLoaderPid = 0x0B26;
constexpr uint16_t kLoaderBcd = 0x0100;
constexpr uint16_t kBootBlockBcd = 0xBEF1;
constexpr uint16_t kBootVersionHigh = 0x2017;
constexpr uint16_t kBootVersionLow = 0x0816;

// Header images of type 0x26: the big-endian offset G of the header table at
// 4; the table holds the offset of the device descriptor slot at G + 26 and
// those of five string slots from G + 42.
constexpr size_t kHeaderTable = 0x40;
constexpr size_t kDescriptorSlot = 0x100;
constexpr size_t kStringSlots = 0x140;
constexpr size_t kStringSlotSpacing = 0x40;
constexpr size_t kCodeStart = 0x400;

void put_device_descriptor(Bytes& out, size_t at, uint16_t vid, uint16_t pid, uint16_t bcd, bool strings) {
  const uint8_t head[] = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40};
  for (size_t i = 0; i < sizeof head; ++i) out[at + i] = head[i];
  burnbox::put_le16(&out[at + 8], vid);
  burnbox::put_le16(&out[at + 10], pid);
  burnbox::put_le16(&out[at + 12], bcd);
  out[at + 14] = strings ? 1 : 0;
  out[at + 15] = strings ? 2 : 0;
  out[at + 16] = strings ? 3 : 0;
  out[at + 17] = 1;
}

// A string slot: big-endian length, then the string descriptor (UTF-16LE).
void put_string_slot(Bytes& out, size_t at, const std::string& text) {
  const uint8_t length = static_cast<uint8_t>(2 + 2 * text.size());
  burnbox::put_be16(&out[at], length);
  out[at + 2] = length;
  out[at + 3] = 0x03;
  for (size_t i = 0; i < text.size(); ++i) {
    out[at + 4 + 2 * i] = static_cast<uint8_t>(text[i]);
    out[at + 5 + 2 * i] = 0;
  }
}

// Stands in for code: a fixed pseudo-random run, so that the stream and its
// checksum exercise every bit.
void put_filler(Bytes& out, size_t from, size_t to, uint32_t seed) {
  uint32_t x = seed;
  for (size_t i = from; i < to; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(x >> 16);
  }
}

void put_text(Bytes& out, size_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<uint8_t>(text[i]);
}

Bytes loader_image() {
  Bytes out(kLoaderSize, 0xFF);
  out[0] = 0x89;
  out[1] = 0x26;
  burnbox::put_be16(&out[4], kHeaderTable);
  burnbox::put_be16(&out[kHeaderTable + 26], kDescriptorSlot);
  burnbox::put_be16(&out[kDescriptorSlot], 18);
  put_device_descriptor(out, kDescriptorSlot + 2, burnbox::protocol::MakerVid, kLoaderPid, kLoaderBcd, true);
  const std::string strings[] = {"Burnbox", "Flash Loader", "0000"};
  for (size_t i = 0; i < 5; ++i) {
    const size_t slot = kStringSlots + kStringSlotSpacing * i;
    burnbox::put_be16(&out[kHeaderTable + 42 + 2 * i], static_cast<uint16_t>(slot));
    if (i < 3) put_string_slot(out, slot, strings[i]);
  }
  put_text(out, kCodeStart - 0x40, "Burnbox built-in flash loader, for the virtual bench only");
  put_filler(out, kCodeStart, kLoaderSize, 0x26);
  return out;
}

Bytes boot_block() {
  Bytes out(kBootBlockSize, 0xFF);
  put_text(out, 0x10, "Burnbox built-in boot block, for the virtual bench only");
  put_device_descriptor(out, 0x100, burnbox::protocol::MakerVid, burnbox::protocol::ReferencePid, kBootBlockBcd, false);
  put_filler(out, 0x200, kBootBlockSize - 4, 0x2017);
  burnbox::put_be16(&out[kBootBlockSize - 4], kBootVersionHigh);
  burnbox::put_be16(&out[kBootBlockSize - 2], kBootVersionLow);
  return out;
}

void write_array(std::ofstream& out, const char* name, const Bytes& bytes) {
  out << "const uint8_t " << name << "[" << bytes.size() << "] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char text[8];
    std::snprintf(text, sizeof text, " 0x%02X,", bytes[i]);
    out << text;
  }
  out << "\n};\n\n";
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_builtin_assets OUT.cpp DATA-DIR\n");
    return 2;
  }
  const Bytes loader = loader_image();
  const Bytes block = boot_block();
  std::ofstream out(argv[1], std::ios::trunc);
  out << "// Generated by data/assets/make_builtin_assets.cpp; do not edit.\n"
      << "#include \"flash/builtin_assets.h\"\n\n"
      << "namespace burnbox::flash {\nnamespace {\n\n";
  write_array(out, "kLoaderImage", loader);
  write_array(out, "kBootBlock", block);
  out << "}  // namespace\n\n"
      << "std::span<const uint8_t> builtin_loader_image() { return kLoaderImage; }\n"
      << "std::span<const uint8_t> builtin_boot_block() { return kBootBlock; }\n\n"
      << "}  // namespace burnbox::flash\n";
  if (!out) {
    std::fprintf(stderr, "make_builtin_assets: cannot write %s\n", argv[1]);
    return 1;
  }
  const std::string dir = argv[2];
  if (!write_file(dir + "/flash-loader.bin", loader) || !write_file(dir + "/boot-block.bin", block)) {
    std::fprintf(stderr, "make_builtin_assets: cannot write into %s\n", argv[2]);
    return 1;
  }
  return 0;
}
