#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Synthetic firmware images for the image format tests: every image is built
// here, byte by byte, in the layout its code describes.
namespace burnbox::testing {

std::vector<uint8_t> string_slot(std::string_view text, uint8_t prefix_high = 0);
std::vector<uint8_t> device_slot(uint16_t vid, uint16_t pid, uint16_t bcd, uint8_t serial_index = 3);
std::vector<uint8_t> usb2_descriptor(uint16_t vid, uint16_t pid, uint16_t bcd);

class ImageBuilder {
 public:
  explicit ImageBuilder(size_t size, uint8_t fill = 0x00) : bytes_(size, fill) {}

  ImageBuilder& put(size_t offset, const std::vector<uint8_t>& bytes);
  ImageBuilder& text(size_t offset, std::string_view ascii);
  ImageBuilder& be16(size_t offset, uint16_t value);
  ImageBuilder& le16(size_t offset, uint16_t value);
  ImageBuilder& be32(size_t offset, uint32_t value);
  ImageBuilder& byte(size_t offset, uint8_t value);
  ImageBuilder& fill(size_t offset, size_t count, uint8_t value);
  ImageBuilder& resize(size_t size, uint8_t fill = 0x00);

  std::vector<uint8_t>& bytes() { return bytes_; }
  std::vector<uint8_t> build() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A header-carrying image (0x89, header type): header table at G, type number
// before it, device descriptor slot, five contiguous string slots, a tail of
// bytes that later header entries point into, spare bytes, and the end entry
// F after which data follows.
struct HeaderSpec {
  uint8_t header_type = 0x16;
  size_t size = 0x2000;
  uint16_t table = 0x40;
  uint16_t type_number = 0x2B1C;
  uint16_t vid = 0x0C45, pid = 0x6366, bcd = 0x0107;
  uint8_t serial_index = 3;
  std::vector<std::string> strings = {"Maker", "Camera", "SN0001", "Four", "Five"};
  size_t tail = 24;
  size_t spare = 32;
  uint8_t spare_fill = 0xFF;
};

struct HeaderImage {
  std::vector<uint8_t> bytes;
  uint16_t table = 0;
  uint16_t device_slot = 0;
  std::vector<uint16_t> strings;  // slot offsets
  size_t strings_entry = 0;       // byte offset from G of string 0's entry
  size_t end_entry = 0;           // entry number of F
  uint16_t strings_end = 0;
  uint16_t end = 0;  // F
};

// Entry layout of the header tables, by header type.
struct HeaderEntries {
  size_t type_number_back, device_entry, strings_entry, end_entry;
};
HeaderEntries header_entries(uint8_t header_type);

HeaderImage header_image(const HeaderSpec& spec = {});

// The fixed-layout and marked images.
std::vector<uint8_t> image_c();
std::vector<uint8_t> image_d(const std::vector<std::string>& strings = {"Maker", "Camera", "SN0001"});
std::vector<uint8_t> image_e_with_header(const std::vector<std::string>& strings = {"Maker", "Camera", "SN0001", "Four",
                                                                                    "Five"});
// Family 'f': the maker's boot-code descriptor near the start, the product's
// own descriptor at 0x2100.
std::vector<uint8_t> image_f(size_t size = 0x10000);
std::vector<uint8_t> image_j_marked();
// Family 'n' configuration block image: "CY" at 0x100, "MOSS" at 0x2000.
std::vector<uint8_t> image_k_single();
// Loader and stage: "CY" at 0x100 and 0x7000, "DZ" at 0x8100, MOSS at 0xA000.
std::vector<uint8_t> image_k_two_stage(bool with_moss = true);
std::vector<uint8_t> image_m();

}  // namespace burnbox::testing
