#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "flash/image_builder.h"
#include "image/classify_image.h"
#include "image/locate_image_fields.h"
#include "image/rebuild_string_area.h"
#include "image/string_slot.h"

namespace burnbox::flash {
namespace {

using testing::HeaderSpec;
using testing::ImageBuilder;

image::ImageLayout layout_of(std::vector<uint8_t> image, image::ImageCode code, int mode = image::kStringLocSearch) {
  image::ImageLayout layout;
  EXPECT_TRUE(image::locate_image_fields(image, 145, code, layout, mode).ok());
  return layout;
}

// k counts two-byte entries from the start of the table, whereas the damage cases below use byte
// offsets: entry 58 is byte 116.
uint16_t entry(const std::vector<uint8_t>& image, uint16_t table, size_t k) {
  return get_be16(image.data() + table + 2 * k);
}

std::vector<std::string> texts_at(std::vector<uint8_t> image, image::ImageCode code) {
  std::vector<std::string> out;
  for (const image::StringSlot& slot : layout_of(std::move(image), code).strings) out.push_back(image::slot_text(slot));
  return out;
}

TEST(RebuildStringArea, GrowingSerialMovesLaterSlotsAndHeaderEntries) {
  const auto built = testing::header_image();
  image::ImageLayout old = layout_of(built.bytes, image::ImageCode::kH);
  image::ImageLayout fresh = old;
  ASSERT_TRUE(image::make_string_slot("SN000123", image::kSerialString, fresh));  // two characters more
  std::vector<uint8_t> out;
  image::ImageResult result =
      image::rebuild_string_area(built.bytes, image::ImageCode::kH, fresh, old, image::kStringLocSearch, false, out);
  ASSERT_TRUE(result.ok()) << result.message;

  ASSERT_EQ(out.size(), built.bytes.size());
  // Slots before the serial stay, later ones move by 4 bytes.
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_EQ(entry(out, built.table, 16 + j), built.strings[j] + (j > 2 ? 4 : 0)) << "string " << j;
  }
  EXPECT_EQ(entry(out, built.table, 21), built.strings_end + 4);
  for (size_t k = 22; k < 58; ++k) EXPECT_EQ(entry(out, built.table, k), entry(built.bytes, built.table, k) + 4) << k;
  EXPECT_EQ(entry(out, built.table, 58), built.end);
  // The bytes after the strings moved with them; everything from F is untouched.
  EXPECT_EQ(out[built.strings_end + 4], 0xA0);
  EXPECT_TRUE(std::equal(out.begin() + built.end, out.end(), built.bytes.begin() + built.end));
  EXPECT_EQ(texts_at(out, image::ImageCode::kH),
            (std::vector<std::string>{"Maker", "Camera", "SN000123", "Four", "Five"}));
}

TEST(RebuildStringArea, ShrinkingLeavesFillerBeforeTheEnd) {
  HeaderSpec spec;
  spec.header_type = 0x18;
  spec.spare_fill = 0x00;
  const auto built = testing::header_image(spec);
  image::ImageLayout old = layout_of(built.bytes, image::ImageCode::kG);
  image::ImageLayout fresh = old;
  ASSERT_TRUE(image::make_string_slot("M", image::kManufacturerString, fresh));
  std::vector<uint8_t> out;
  ASSERT_TRUE(
      image::rebuild_string_area(built.bytes, image::ImageCode::kG, fresh, old, image::kStringLocSearch, false, out)
          .ok());
  EXPECT_EQ(entry(out, built.table, 17 + 1), built.strings[1] - 8);
  EXPECT_EQ(out[built.end - 1], 0x00);
  EXPECT_EQ(out[built.end - 8], 0x00);
  EXPECT_EQ(texts_at(out, image::ImageCode::kG), (std::vector<std::string>{"M", "Camera", "SN0001", "Four", "Five"}));
}

TEST(RebuildStringArea, RefusesGrowthBeyondTheSpareBytes) {
  HeaderSpec spec;
  spec.header_type = 0x26;
  spec.spare = 6;
  const auto built = testing::header_image(spec);
  image::ImageLayout old = layout_of(built.bytes, image::ImageCode::kI);
  image::ImageLayout fresh = old;
  ASSERT_TRUE(image::make_string_slot("Maker!!", image::kManufacturerString, fresh));  // 4 bytes more: fits
  std::vector<uint8_t> out;
  EXPECT_TRUE(
      image::rebuild_string_area(built.bytes, image::ImageCode::kI, fresh, old, image::kStringLocSearch, false, out)
          .ok());

  ASSERT_TRUE(image::make_string_slot("Maker!!!!", image::kManufacturerString, fresh));  // 8 bytes more
  out.clear();
  image::ImageResult result =
      image::rebuild_string_area(built.bytes, image::ImageCode::kI, fresh, old, image::kStringLocSearch, false, out);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.message.find("spare"), std::string::npos) << result.message;
  EXPECT_TRUE(out.empty());
}

TEST(RebuildStringArea, OutOfOrderStringKeepsItsPlace) {
  // String 0 lives after the end of the string area; strings 1 to 4 are in order.
  const auto built = testing::header_image();
  ImageBuilder image(0);
  image.put(0, built.bytes);
  const uint16_t outside = static_cast<uint16_t>(built.end + 0x100);
  image.put(outside, testing::string_slot("Far away"));
  image.be16(built.table + 32, outside);
  image::ImageLayout old = layout_of(image.bytes(), image::ImageCode::kH);
  image::ImageLayout fresh = old;
  ASSERT_TRUE(image::make_string_slot("Near by!", image::kManufacturerString, fresh));
  ASSERT_TRUE(image::make_string_slot("SN0001xx", image::kSerialString, fresh));
  std::vector<uint8_t> out;
  image::ImageResult result =
      image::rebuild_string_area(image.bytes(), image::ImageCode::kH, fresh, old, image::kStringLocSearch, false, out);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(entry(out, built.table, 16), outside);
  EXPECT_EQ(entry(out, built.table, 17), built.strings[1]);
  EXPECT_EQ(entry(out, built.table, 20), built.strings[4] + 4);
  EXPECT_EQ(texts_at(out, image::ImageCode::kH),
            (std::vector<std::string>{"Near by!", "Camera", "SN0001xx", "Four", "Five"}));

  // It may not grow where it is.
  ASSERT_TRUE(image::make_string_slot("Farther away", image::kManufacturerString, fresh));
  EXPECT_FALSE(
      image::rebuild_string_area(image.bytes(), image::ImageCode::kH, fresh, old, image::kStringLocSearch, false, out)
          .ok());
}

TEST(RebuildStringArea, RefusesDamagedTables) {
  const auto built = testing::header_image();
  const image::ImageLayout old = layout_of(built.bytes, image::ImageCode::kH);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"end entry past the image", [&](auto& image) { put_be16(image.data() + built.table + 116, 0xFFF0); }},
      {"table past the image", [](auto& image) { put_be16(image.data() + 4, 0xFFF0); }},
      {"end before the strings", [&](auto& image) { put_be16(image.data() + built.table + 116, built.strings[2]); }},
  };
  for (const Case& c : cases) {
    auto image = built.bytes;
    c.damage(image);
    std::vector<uint8_t> out;
    EXPECT_FALSE(
        image::rebuild_string_area(image, image::ImageCode::kH, old, old, image::kStringLocSearch, false, out).ok())
        << c.name;
  }
  // A gap between slots is not a string area that can be laid out anew.
  image::ImageLayout gapped = old;
  gapped.strings[3].offset += 2;
  std::vector<uint8_t> out;
  EXPECT_FALSE(
      image::rebuild_string_area(built.bytes, image::ImageCode::kH, gapped, gapped, image::kStringLocSearch, false, out)
          .ok());
}

TEST(RebuildStringArea, FixedSlotsWithAndWithoutSwap) {
  for (bool swap : {false, true}) {
    auto image = testing::image_d();
    image::ImageLayout old = layout_of(image, image::ImageCode::kD);
    image::ImageLayout fresh = old;
    ASSERT_TRUE(image::make_string_slot("New maker", image::kManufacturerString, fresh));
    ASSERT_TRUE(image::make_string_slot("New serial", image::kSerialString, fresh));
    std::vector<uint8_t> out;
    ASSERT_TRUE(
        image::rebuild_string_area(image, image::ImageCode::kD, fresh, old, image::kStringLocSearch, swap, out).ok());
    auto texts = texts_at(out, image::ImageCode::kD);
    EXPECT_EQ(texts[0], swap ? "New serial" : "New maker");
    EXPECT_EQ(texts[1], "Camera");
    EXPECT_EQ(texts[2], swap ? "New maker" : "New serial");
    EXPECT_EQ(out.size(), image.size());
  }
  auto e = testing::image_e_with_header();
  image::ImageLayout old = layout_of(e, image::ImageCode::kE);
  image::ImageLayout fresh = old;
  ASSERT_TRUE(image::make_string_slot("Product E", image::kProductString, fresh));
  std::vector<uint8_t> out;
  ASSERT_TRUE(
      image::rebuild_string_area(e, image::ImageCode::kE, fresh, old, image::kStringLocSearch, false, out).ok());
  EXPECT_EQ(texts_at(out, image::ImageCode::kE)[1], "Product E");
}

TEST(RebuildStringArea, FamilyFTopModeWritesIdentityRecordsAndSlots) {
  auto image = testing::image_f();
  image::ImageLayout layout;
  int mode = image::kStringLocTop;
  ASSERT_TRUE(image::locate_image_fields(image, 145, image::ImageCode::kF, layout, mode).ok());
  ImageBuilder ids(0);
  ids.put(0, image).le16(0xFFCA, 0x0C45).le16(0xFFCC, 0x62C0).le16(0xFFD4, 0x0305);
  image::ImageLayout fresh = layout;
  ASSERT_TRUE(image::make_string_slot("Serial F", image::kSerialString, fresh));
  std::vector<uint8_t> out;
  ASSERT_TRUE(image::rebuild_string_area(ids.bytes(), image::ImageCode::kF, fresh, layout, mode, false, out).ok());
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 0xFFC8, out.begin() + 0xFFD8),
            (std::vector<uint8_t>{0x00, 0x08, 0x45, 0x0C, 0xC0, 0x62, 0xBA, 0xF3, 0x3F, 0x9D, 0x00, 0x04, 0x05, 0x03,
                                  0xFA, 0xFC}));
  EXPECT_EQ(out[0xFF86 + 4], 'S');

  // Other codes and modes are copied unchanged.
  for (auto [code, mode_used] :
       {std::pair{image::ImageCode::kF, image::kStringLocSearch}, std::pair{image::ImageCode::kK, image::kStringLocTop},
        std::pair{image::ImageCode::kL, image::kStringLocTop},
        std::pair{image::ImageCode::kC, image::kStringLocSearch}}) {
    out.clear();
    ASSERT_TRUE(image::rebuild_string_area(ids.bytes(), code, fresh, layout, mode_used, false, out).ok());
    EXPECT_EQ(out, ids.bytes()) << image::letter(code);
  }
}

}  // namespace
}  // namespace burnbox::flash
