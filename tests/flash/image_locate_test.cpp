#include <gtest/gtest.h>

#include <vector>

#include "base/byte_order.h"
#include "flash/flash_type_table.h"
#include "flash/image_builder.h"
#include "image/classify_image.h"
#include "image/locate_image_fields.h"
#include "image/string_slot.h"
#include "image/type_number.h"

namespace burnbox::flash {
namespace {

using testing::HeaderSpec;
using testing::ImageBuilder;

struct Located {
  image::ImageResult result;
  image::ImageLayout layout;
  int mode = image::kStringLocSearch;
};

Located locate(std::vector<uint8_t>& image, image::ImageCode code, int mode = image::kStringLocSearch,
               FlashType flash_type = 145) {
  Located out;
  out.mode = mode;
  out.result = image::locate_image_fields(image, flash_type, code, out.layout, out.mode);
  return out;
}

// A field that was not located reads as 0xDEAD, so a comparison with a real id fails instead of
// dereferencing an empty optional. The offset itself is not checked against the image size.
uint16_t le_at(const std::vector<uint8_t>& image, const std::optional<uint32_t>& offset) {
  return offset ? get_le16(image.data() + *offset) : 0xDEAD;
}

std::vector<std::string> texts(const image::ImageLayout& layout) {
  std::vector<std::string> out;
  for (const image::StringSlot& slot : layout.strings) out.push_back(image::slot_text(slot));
  return out;
}

TEST(LocateImageFields, HeaderImagesByTheirTables) {
  for (uint8_t type : {0x16, 0x17, 0x18, 0x26, 0x19}) {
    HeaderSpec spec;
    spec.header_type = type;
    auto built = testing::header_image(spec);
    const image::ImageCode code = image::classify_image(built.bytes);
    auto got = locate(built.bytes, code);
    SCOPED_TRACE(::testing::Message() << "header 0x" << std::hex << int{type});
    ASSERT_TRUE(got.result.ok()) << got.result.message;
    EXPECT_EQ(le_at(built.bytes, got.layout.vid_offset), spec.vid);
    EXPECT_EQ(le_at(built.bytes, got.layout.pid_offset), spec.pid);
    EXPECT_EQ(image::image_bcd_device(built.bytes, got.layout, code), spec.bcd);
    EXPECT_EQ(image::image_type_number(built.bytes, got.layout), spec.type_number);
    EXPECT_EQ(got.layout.string_index_offset, built.device_slot + 16u);
    EXPECT_EQ(texts(got.layout), spec.strings);
    ASSERT_EQ(got.layout.strings.size(), 5u);
    EXPECT_EQ(got.layout.strings[2].offset, built.strings[2]);
    EXPECT_EQ(got.layout.strings[2].length, 14);
    EXPECT_EQ(got.layout.strings[2].bytes.size(), 16u);
  }
}

TEST(LocateImageFields, LynxImageWithRepeatedDescriptorUsesTheSecond) {
  HeaderSpec spec;
  spec.header_type = 0x17;
  auto built = testing::header_image(spec);
  // Move the strings along and put a repeat of the device slot after the first.
  ImageBuilder image(0);
  image.put(0, built.bytes);
  auto repeat = testing::device_slot(spec.vid, spec.pid, spec.bcd);
  repeat[6] = 0xEE;  // a class byte the comparison ignores
  image.put(built.device_slot + 20u, repeat);
  auto got = locate(image.bytes(), image::ImageCode::kG);
  EXPECT_EQ(got.layout.vid_offset, built.device_slot + 20u + 10u);
}

TEST(LocateImageFields, FixedLayouts) {
  auto d = testing::image_d();
  auto got = locate(d, image::ImageCode::kD);
  ASSERT_TRUE(got.result.ok());
  EXPECT_EQ(got.layout.vid_offset, 0xB70Au);
  EXPECT_FALSE(got.layout.type_number_offset);
  EXPECT_EQ(texts(got.layout), (std::vector<std::string>{"Maker", "Camera", "SN0001"}));
  EXPECT_EQ(got.layout.fixed_slots, (std::array<uint32_t, 3>{0xB7E0, 0xB840, 0xB8A0}));

  auto e = testing::image_e_with_header();
  got = locate(e, image::ImageCode::kE);
  ASSERT_TRUE(got.result.ok());
  EXPECT_EQ(le_at(e, got.layout.pid_offset), 0x6362);
  EXPECT_EQ(got.layout.strings.size(), 5u);
  EXPECT_EQ(got.layout.fixed_slots, (std::array<uint32_t, 3>{0x7830, 0x7880, 0x78D0}));

  auto m = testing::image_m();
  got = locate(m, image::ImageCode::kM);
  ASSERT_TRUE(got.result.ok()) << got.result.message;
  EXPECT_EQ(le_at(m, got.layout.vid_offset), 0x0C45);
  EXPECT_EQ(le_at(m, got.layout.pid_offset), 0x6C00);
  EXPECT_EQ(image::image_bcd_device(m, got.layout, image::ImageCode::kM), 0x0102);  // big-endian for 'm'
  EXPECT_FALSE(got.layout.type_number_offset);
  EXPECT_EQ(got.layout.strings.size(), 5u);

  auto c = testing::image_c();
  got = locate(c, image::ImageCode::kC);
  EXPECT_TRUE(got.result.ok());
  EXPECT_FALSE(got.layout.vid_offset);
  EXPECT_TRUE(got.layout.strings.empty());

  auto n = std::vector<uint8_t>(0x100, 0xFF);
  EXPECT_FALSE(locate(n, image::ImageCode::kN).result.ok());
}

TEST(LocateImageFields, PumaFindsItsUsb3DescriptorElseUsesTheIbexTable) {
  auto marked = testing::image_j_marked();
  ImageBuilder image(0);
  image.put(0, marked).put(0x2345, {0x12, 0x01, 0x00, 0x03, 0xEF, 0x02, 0x01, 0x09}).le16(0x234D, 0x0C45);
  auto got = locate(image.bytes(), image::ImageCode::kJ);
  ASSERT_TRUE(got.result.ok());
  EXPECT_EQ(got.layout.vid_offset, 0x234Du);
  EXPECT_EQ(got.layout.bcd_offset, 0x2351u);
  EXPECT_TRUE(got.layout.strings.empty());

  HeaderSpec spec;
  spec.header_type = 0x26;
  auto ibex = testing::header_image(spec);
  ImageBuilder puma(0);
  puma.put(0, ibex.bytes).text(11, "ZR61");
  puma.byte(0, 0x55);  // no longer a header image
  got = locate(puma.bytes(), image::ImageCode::kJ);
  ASSERT_TRUE(got.result.ok()) << got.result.message;
  EXPECT_EQ(le_at(puma.bytes(), got.layout.vid_offset), spec.vid);
  EXPECT_EQ(got.layout.strings.size(), 5u);
}

TEST(LocateImageFields, ConfigurationBlockImages) {
  auto single = testing::image_k_single();
  auto got = locate(single, image::ImageCode::kK);
  ASSERT_TRUE(got.result.ok());
  EXPECT_EQ(got.layout.vid_offset, 0x2088u);
  EXPECT_EQ(image::image_type_number(single, got.layout), 0x5A17);

  auto staged = testing::image_k_two_stage();
  got = locate(staged, image::ImageCode::kK);
  EXPECT_EQ(got.layout.pid_offset, 0xA08Au);

  auto staged_plain = testing::image_k_two_stage(false);
  got = locate(staged_plain, image::ImageCode::kK);
  EXPECT_EQ(got.layout.pid_offset, 0x702Au);
  EXPECT_FALSE(got.layout.type_number_offset);
}

TEST(LocateImageFields, ConfigurationBlockWithZeroIdsSearchesTheDescriptor) {
  ImageBuilder image(0x8000);
  image.text(0x100, "CY").text(0x2000, "MOSS");
  image.put(0x3000, testing::usb2_descriptor(0x1111, 0x0001, 0x0100));
  auto second = testing::usb2_descriptor(0x2222, 0x0002, 0x0200);
  second[2] = 0x01;  // bcdUSB 2.01 counts as well
  image.put(0x4000, second);
  auto got = locate(image.bytes(), image::ImageCode::kK);
  EXPECT_EQ(le_at(image.bytes(), got.layout.vid_offset), 0x2222);  // the second, unless byte 250 is 1

  image.byte(250, 1);
  got = locate(image.bytes(), image::ImageCode::kK);
  EXPECT_EQ(le_at(image.bytes(), got.layout.vid_offset), 0x1111);
}

TEST(LocateImageFields, FamilyFStringModes) {
  // Search mode skips the maker's boot-code descriptor.
  auto image = testing::image_f();
  auto got = locate(image, image::ImageCode::kF, image::kStringLocSearch);
  EXPECT_EQ(got.layout.vid_offset, 0x2108u);
  EXPECT_TRUE(got.layout.strings.empty());

  // Top mode marks a blank area and keeps the mode.
  got = locate(image, image::ImageCode::kF, image::kStringLocTop);
  EXPECT_EQ(got.mode, image::kStringLocTop);
  EXPECT_EQ(image[0xFF00], 0x5A);
  EXPECT_EQ(image[0xFF01], 0x3C);
  EXPECT_EQ(got.layout.vid_offset, 0xFFCAu);
  EXPECT_EQ(got.layout.fixed_slots, (std::array<uint32_t, 3>{0xFF02, 0xFF44, 0xFF86}));
  // Once marked it stays in top mode.
  got = locate(image, image::ImageCode::kF, image::kStringLocTop);
  EXPECT_EQ(got.mode, image::kStringLocTop);

  // A used area falls back to searching.
  auto used = testing::image_f();
  used[0xFF80] = 1;
  got = locate(used, image::ImageCode::kF, image::kStringLocTop);
  EXPECT_EQ(got.mode, image::kStringLocSearch);
  EXPECT_EQ(used[0xFF00], 0);

  got = locate(used, image::ImageCode::kF, image::kStringLocBlock, 145);
  EXPECT_EQ(got.mode, image::kStringLocBlock);
  EXPECT_EQ(got.layout.bcd_offset, 0xEB02u);
  EXPECT_EQ(got.layout.fixed_slots, (std::array<uint32_t, 3>{0xE000, 0xE100, 0xE200}));

  got = locate(used, image::ImageCode::kF, image::kStringLocBlock, kFlashTypeUnknown);
  EXPECT_EQ(got.mode, image::kStringLocSearch);

  got = locate(used, image::ImageCode::kF, 7);
  EXPECT_EQ(got.mode, image::kStringLocSearch);
}

TEST(LocateImageFields, FieldsOutsideTheImageAreReportedNotRead) {
  auto base = testing::header_image();
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"table offset past the end", [](auto& image) { put_be16(image.data() + 4, 0xFFF0); }},
      {"string entry past the end",
       [&](auto& image) { put_be16(image.data() + base.table + 32 + 4, static_cast<uint16_t>(image.size() - 1)); }},
      {"slot length past the end",
       [&](auto& image) {
         put_be16(image.data() + base.table + 32 + 4, static_cast<uint16_t>(image.size() - 8));
         image[image.size() - 6] = 0xF0;
       }},
      {"device slot past the end",
       [&](auto& image) { put_be16(image.data() + base.table + 22, static_cast<uint16_t>(image.size() - 4)); }},
      {"cut inside the strings", [&](auto& image) { image.resize(base.strings[3] + 3); }},
      {"cut inside the header", [](auto& image) { image.resize(5); }},
  };
  for (const Case& c : cases) {
    auto image = base.bytes;
    c.damage(image);
    auto got = locate(image, image::ImageCode::kH);
    EXPECT_FALSE(got.result.ok()) << c.name;
    EXPECT_FALSE(got.result.message.empty()) << c.name;
    for (const image::StringSlot& slot : got.layout.strings) {
      EXPECT_LE(slot.offset + slot.size(), image.size()) << c.name;
    }
  }
  // What lies inside is still located.
  auto image = base.bytes;
  put_be16(image.data() + base.table + 32 + 8, 0xFFFF);
  auto got = locate(image, image::ImageCode::kH);
  EXPECT_NE(got.result.message.find("string slot 4"), std::string::npos) << got.result.message;
  EXPECT_EQ(got.layout.strings.size(), 4u);
  EXPECT_TRUE(got.layout.vid_offset);
}

}  // namespace
}  // namespace burnbox::flash
