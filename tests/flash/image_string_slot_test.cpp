/*
 * Checks how text is packed into an image's string slots and read back. three_slots() builds a
 * fresh layout, make_string_slot() rewrites one slot in place, and slot_text() turns the bytes
 * back into UTF-8. A refused call returns false and leaves the slot as it was.
 */
#include <gtest/gtest.h>

#include "flash/image_builder.h"
#include "image/string_slot.h"

namespace burnbox::flash {
namespace {

image::ImageLayout three_slots() {
  image::ImageLayout layout;
  for (uint32_t i = 0; i < 3; ++i) {
    // The prefix's high byte starts as 0x01, so a write that cleared it would show.
    auto bytes = testing::string_slot("old", 0x01);
    layout.strings.push_back(image::StringSlot{.offset = 0x100 + 0x40 * i, .length = 8, .bytes = bytes});
  }
  return layout;
}

TEST(MakeStringSlot, StoresTextAsAStringDescriptor) {
  image::ImageLayout layout = three_slots();
  ASSERT_TRUE(image::make_string_slot("abc", image::kSerialString, layout));
  const image::StringSlot& slot = layout.strings[image::kSerialString];
  EXPECT_EQ(slot.length, 8);
  // The high byte of the length prefix stays as the image had it.
  EXPECT_EQ(slot.bytes, (std::vector<uint8_t>{0x01, 8, 8, 3, 0x61, 0, 0x62, 0, 0x63, 0}));
  EXPECT_EQ(slot.offset, 0x180u);
  EXPECT_EQ(image::slot_text(slot), "abc");

  ASSERT_TRUE(image::make_string_slot("Caf\xC3\xA9", image::kManufacturerString, layout));
  // Text starts at byte 4 with two bytes per character, so the fourth character, U+00E9, sits at 4
  // + 3 * 2 = 10.
  EXPECT_EQ(layout.strings[0].bytes[10], 0xE9);
  EXPECT_EQ(image::slot_text(layout.strings[0]), "Caf\xC3\xA9");

  ASSERT_TRUE(image::make_string_slot("", image::kProductString, layout));
  // Only the two-byte descriptor header is left.
  EXPECT_EQ(layout.strings[1].length, 2);
}

TEST(MakeStringSlot, RefusesWhatASlotCannotHoldAndKeepsTheSlot) {
  image::ImageLayout layout = three_slots();
  const std::vector<uint8_t> before = layout.strings[2].bytes;
  // 30 characters take 2 + 2 * 30 = 62 bytes and fit; 31 would take 64.
  EXPECT_TRUE(image::make_string_slot(std::string(30, 'x'), image::kSerialString, layout));
  EXPECT_EQ(layout.strings[2].length, 62);
  layout = three_slots();
  struct Refusal {
    std::string text;
    int slot;
  };
  // Text one character too long, a character that needs more than one byte (U+20AC), and an index
  // past either end.
  for (const Refusal& r :
       {Refusal{std::string(31, 'x'), 2}, Refusal{"\xE2\x82\xAC", 2}, Refusal{"ok", 3}, Refusal{"ok", -1}}) {
    std::string error;
    EXPECT_FALSE(image::make_string_slot(r.text, r.slot, layout, &error)) << r.text;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(layout.strings[2].bytes, before);
  }
  image::ImageLayout none;
  EXPECT_FALSE(image::make_string_slot("ok", 0, none));
}

TEST(SlotText, ErasedSlotReadsEmpty) {
  image::StringSlot slot{.offset = 0, .length = 6, .bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  EXPECT_EQ(image::slot_text(slot), "");
}

}  // namespace
}  // namespace burnbox::flash
