/*
 * Checks how rebuild_string_area writes changed strings into a copy of an image. A test locates
 * the old layout, copies it, replaces strings in the copy with make_string_slot and passes both:
 * the old layout tells where the slots are now, the fresh one what they should contain. Images
 * with a header table have later slots and table entries moved, while images with fixed slots are
 * written in place. The results are read back through texts_at, which locates the strings anew, so
 * a table that no longer matches its slots shows up as wrong text.
 */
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

// Image and mode are taken by value, so any marker or mode change made while locating is lost. The
// top-mode test needs both and calls locate_image_fields directly.
ImageLayout layout_of(std::vector<uint8_t> image, ImageCode code, int mode = kStringLocSearch) {
  ImageLayout layout;
  EXPECT_TRUE(locate_image_fields(image, 145, code, layout, mode).ok());
  return layout;
}

// k counts two-byte entries from the start of the table, whereas the damage cases below use byte
// offsets: entry 58 is byte 116.
uint16_t entry(const std::vector<uint8_t>& image, uint16_t table, size_t k) {
  return get_be16(image.data() + table + 2 * k);
}

std::vector<std::string> texts_at(std::vector<uint8_t> image, ImageCode code) {
  std::vector<std::string> out;
  for (const StringSlot& slot : layout_of(std::move(image), code).strings) out.push_back(slot_text(slot));
  return out;
}

TEST(RebuildStringArea, GrowingSerialMovesLaterSlotsAndHeaderEntries) {
  const auto built = testing::header_image();
  ImageLayout old = layout_of(built.bytes, flash::ImageCode::kH);
  ImageLayout fresh = old;
  ASSERT_TRUE(make_string_slot("SN000123", kSerialString, fresh));  // two characters more
  std::vector<uint8_t> out;
  ImageResult result = rebuild_string_area(built.bytes, flash::ImageCode::kH, fresh, old, kStringLocSearch, false, out);
  ASSERT_TRUE(result.ok()) << result.message;

  ASSERT_EQ(out.size(), built.bytes.size());
  // Slots before the serial stay, later ones move by 4 bytes.
  for (size_t j = 0; j < 5; ++j) {
    // A character takes two bytes, so two more characters shift strings 3 and 4 by 4. The serial,
    // string 2, grows in place and keeps its start.
    EXPECT_EQ(entry(out, built.table, 16 + j), built.strings[j] + (j > 2 ? 4 : 0)) << "string " << j;
  }
  // Entry 21 marks the end of the strings and the entries up to 57 point behind it, so they move
  // by the same 4 bytes. Entry 58, the end of the area, must stay: the spare bytes before it
  // absorb the growth and the total size does not change.
  EXPECT_EQ(entry(out, built.table, 21), built.strings_end + 4);
  for (size_t k = 22; k < 58; ++k) EXPECT_EQ(entry(out, built.table, k), entry(built.bytes, built.table, k) + 4) << k;
  EXPECT_EQ(entry(out, built.table, 58), built.end);
  // The bytes after the strings moved with them; everything from F is untouched.
  EXPECT_EQ(out[built.strings_end + 4], 0xA0);
  EXPECT_TRUE(std::equal(out.begin() + built.end, out.end(), built.bytes.begin() + built.end));
  EXPECT_EQ(texts_at(out, flash::ImageCode::kH),
            (std::vector<std::string>{"Maker", "Camera", "SN000123", "Four", "Five"}));
}

TEST(RebuildStringArea, ShrinkingLeavesFillerBeforeTheEnd) {
  HeaderSpec spec;
  spec.header_type = 0x18;
  spec.spare_fill = 0x00;
  const auto built = testing::header_image(spec);
  ImageLayout old = layout_of(built.bytes, flash::ImageCode::kG);
  ImageLayout fresh = old;
  ASSERT_TRUE(make_string_slot("M", kManufacturerString, fresh));
  std::vector<uint8_t> out;
  ASSERT_TRUE(rebuild_string_area(built.bytes, flash::ImageCode::kG, fresh, old, kStringLocSearch, false, out).ok());
  // In this table the strings begin at entry 17 instead of 16. Going from "Maker" to "M" saves
  // four characters, so string 1 moves down by 8 bytes, and the 8 bytes freed before the end must
  // hold filler.
  EXPECT_EQ(entry(out, built.table, 17 + 1), built.strings[1] - 8);
  EXPECT_EQ(out[built.end - 1], 0x00);
  EXPECT_EQ(out[built.end - 8], 0x00);
  EXPECT_EQ(texts_at(out, flash::ImageCode::kG), (std::vector<std::string>{"M", "Camera", "SN0001", "Four", "Five"}));
}

TEST(RebuildStringArea, RefusesGrowthBeyondTheSpareBytes) {
  HeaderSpec spec;
  spec.header_type = 0x26;
  // With 6 spare bytes, two more characters (4 bytes) fit and four more (8 bytes) do not. Growth
  // is measured against old, so the first accepted change does not count towards the second.
  spec.spare = 6;
  const auto built = testing::header_image(spec);
  ImageLayout old = layout_of(built.bytes, flash::ImageCode::kI);
  ImageLayout fresh = old;
  ASSERT_TRUE(make_string_slot("Maker!!", kManufacturerString, fresh));  // 4 bytes more: fits
  std::vector<uint8_t> out;
  EXPECT_TRUE(rebuild_string_area(built.bytes, flash::ImageCode::kI, fresh, old, kStringLocSearch, false, out).ok());

  ASSERT_TRUE(make_string_slot("Maker!!!!", kManufacturerString, fresh));  // 8 bytes more
  // Cleared so that the last check can show that a refused call writes no output.
  out.clear();
  ImageResult result = rebuild_string_area(built.bytes, flash::ImageCode::kI, fresh, old, kStringLocSearch, false, out);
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
  ImageLayout old = layout_of(image.bytes(), flash::ImageCode::kH);
  ImageLayout fresh = old;
  // Both texts have eight characters, so the slot outside the area can be rewritten without
  // moving. The serial's two extra characters move string 4 by 4 bytes but leave entry 16 alone.
  ASSERT_TRUE(make_string_slot("Near by!", kManufacturerString, fresh));
  ASSERT_TRUE(make_string_slot("SN0001xx", kSerialString, fresh));
  std::vector<uint8_t> out;
  ImageResult result =
      rebuild_string_area(image.bytes(), flash::ImageCode::kH, fresh, old, kStringLocSearch, false, out);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(entry(out, built.table, 16), outside);
  EXPECT_EQ(entry(out, built.table, 17), built.strings[1]);
  EXPECT_EQ(entry(out, built.table, 20), built.strings[4] + 4);
  EXPECT_EQ(texts_at(out, flash::ImageCode::kH),
            (std::vector<std::string>{"Near by!", "Camera", "SN0001xx", "Four", "Five"}));

  // It may not grow where it is.
  ASSERT_TRUE(make_string_slot("Farther away", kManufacturerString, fresh));
  EXPECT_FALSE(rebuild_string_area(image.bytes(), flash::ImageCode::kH, fresh, old, kStringLocSearch, false, out).ok());
}

TEST(RebuildStringArea, RefusesDamagedTables) {
  const auto built = testing::header_image();
  const ImageLayout old = layout_of(built.bytes, flash::ImageCode::kH);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"end entry past the image", [&](auto& image) { put_be16(image.data() + built.table + 116, 0xFFF0); }},
      {"table past the image", [](auto& image) { put_be16(image.data() + 4, 0xFFF0); }},
      {"end before the strings", [&](auto& image) { put_be16(image.data() + built.table + 116, built.strings[2]); }},
  };
  // The old layout is passed as the fresh one too, so no string changes and the refusal can come
  // from the damaged table alone.
  for (const Case& c : cases) {
    auto image = built.bytes;
    c.damage(image);
    std::vector<uint8_t> out;
    EXPECT_FALSE(rebuild_string_area(image, flash::ImageCode::kH, old, old, kStringLocSearch, false, out).ok())
        << c.name;
  }
  // A gap between slots is not a string area that can be laid out anew.
  ImageLayout gapped = old;
  // Both layouts carry the shifted offset, so they agree with each other. String 3 merely no
  // longer starts where string 2 ends.
  gapped.strings[3].offset += 2;
  std::vector<uint8_t> out;
  EXPECT_FALSE(
      rebuild_string_area(built.bytes, flash::ImageCode::kH, gapped, gapped, kStringLocSearch, false, out).ok());
}

TEST(RebuildStringArea, FixedSlotsWithAndWithoutSwap) {
  for (bool swap : {false, true}) {
    auto image = testing::image_d();
    ImageLayout old = layout_of(image, flash::ImageCode::kD);
    ImageLayout fresh = old;
    ASSERT_TRUE(make_string_slot("New maker", kManufacturerString, fresh));
    ASSERT_TRUE(make_string_slot("New serial", kSerialString, fresh));
    std::vector<uint8_t> out;
    ASSERT_TRUE(rebuild_string_area(image, flash::ImageCode::kD, fresh, old, kStringLocSearch, swap, out).ok());
    auto texts = texts_at(out, flash::ImageCode::kD);
    // The texts are read by place, so with swap the maker's place holds the serial and the
    // reverse. The product in the middle is unaffected.
    EXPECT_EQ(texts[0], swap ? "New serial" : "New maker");
    EXPECT_EQ(texts[1], "Camera");
    EXPECT_EQ(texts[2], swap ? "New maker" : "New serial");
    EXPECT_EQ(out.size(), image.size());
  }
  auto e = testing::image_e_with_header();
  ImageLayout old = layout_of(e, flash::ImageCode::kE);
  ImageLayout fresh = old;
  ASSERT_TRUE(make_string_slot("Product E", kProductString, fresh));
  std::vector<uint8_t> out;
  ASSERT_TRUE(rebuild_string_area(e, flash::ImageCode::kE, fresh, old, kStringLocSearch, false, out).ok());
  EXPECT_EQ(texts_at(out, flash::ImageCode::kE)[1], "Product E");
}

TEST(RebuildStringArea, FamilyFTopModeWritesIdentityRecordsAndSlots) {
  auto image = testing::image_f();
  ImageLayout layout;
  int mode = kStringLocTop;
  ASSERT_TRUE(locate_image_fields(image, 145, flash::ImageCode::kF, layout, mode).ok());
  ImageBuilder ids(0);
  // Taken from the image after locating, so the marker written there is included. The ids are set
  // without their complements, which the rebuild has to compute.
  ids.put(0, image).le16(0xFFCA, 0x0C45).le16(0xFFCC, 0x62C0).le16(0xFFD4, 0x0305);
  ImageLayout fresh = layout;
  ASSERT_TRUE(make_string_slot("Serial F", kSerialString, fresh));
  std::vector<uint8_t> out;
  ASSERT_TRUE(rebuild_string_area(ids.bytes(), flash::ImageCode::kF, fresh, layout, mode, false, out).ok());
  // A 10-byte record for the two ids is followed by a 6-byte record for bcdDevice. The complement
  // of 0x0C45 is 0xF3BA, stored as BA F3, and that of 0x0305 is 0xFCFA, stored as FA FC.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 0xFFC8, out.begin() + 0xFFD8),
            (std::vector<uint8_t>{0x00, 0x08, 0x45, 0x0C, 0xC0, 0x62, 0xBA, 0xF3, 0x3F, 0x9D, 0x00, 0x04, 0x05, 0x03,
                                  0xFA, 0xFC}));
  // Four bytes precede the text in a slot: two leading ones, the length and the descriptor type.
  EXPECT_EQ(out[0xFF86 + 4], 'S');

  // Other codes and modes are copied unchanged.
  for (auto [code, mode_used] : {std::pair{ImageCode::kF, kStringLocSearch}, std::pair{ImageCode::kK, kStringLocTop},
                                 std::pair{ImageCode::kL, kStringLocTop}, std::pair{ImageCode::kC, kStringLocSearch}}) {
    out.clear();
    ASSERT_TRUE(rebuild_string_area(ids.bytes(), code, fresh, layout, mode_used, false, out).ok());
    EXPECT_EQ(out, ids.bytes()) << letter(code);
  }
}

}  // namespace
}  // namespace burnbox::flash
