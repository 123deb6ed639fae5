#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "flash/image_builder.h"
#include "image/identity_block.h"
#include "image/image_marks.h"
#include "image/locate_image_fields.h"

namespace burnbox::flash {
namespace {

image::ImageLayout slots_at(std::initializer_list<uint32_t> offsets) {
  image::ImageLayout layout;
  const char* texts[] = {"maker", "product", "serial"};
  size_t i = 0;
  for (uint32_t offset : offsets) {
    auto bytes = testing::string_slot(texts[i++], 0x00);
    layout.strings.push_back(image::StringSlot{.offset = offset, .length = bytes[2], .bytes = bytes});
  }
  return layout;
}

std::vector<uint8_t> at(const std::vector<uint8_t>& block, size_t offset, size_t size) {
  return {block.begin() + static_cast<long>(offset), block.begin() + static_cast<long>(offset + size)};
}

// The single-camera window fills the block with 0x00, the multi-camera window
// with 0xFF; both start it with 0xFF and carry the same records.
class IdentityBlock : public ::testing::TestWithParam<uint8_t> {};

TEST_P(IdentityBlock, CarriesTheIdRecordsWithTheirComplementsOverTheFill) {
  const uint8_t fill = GetParam();
  const std::vector<uint8_t> block =
      image::make_identity_block({0x1234, 0xABCD, 0x0102}, image::ImageLayout{}, fill, false);
  ASSERT_EQ(block.size(), 0x10000u);
  EXPECT_EQ(block[0], 0xFF);
  EXPECT_EQ(block[1], fill);
  EXPECT_EQ(block[0xFFFF], fill);
  EXPECT_EQ(at(block, 0xEA00, 10), (std::vector<uint8_t>{0x00, 0x08, 0x34, 0x12, 0xCD, 0xAB, 0xCB, 0xED, 0x32, 0x54}));
  EXPECT_EQ(block[0xEA0A], fill);
  EXPECT_EQ(at(block, 0xEB00, 6), (std::vector<uint8_t>{0x00, 0x04, 0x02, 0x01, 0xFD, 0xFE}));
  EXPECT_EQ(block[0xEB06], fill);
}

TEST_P(IdentityBlock, ReadsBackTheIdsItCarries) {
  const image::UsbIds ids{0x1234, 0xABCD, 0x0102};
  const std::optional<image::UsbIds> read =
      image::ids_in_identity_block(image::make_identity_block(ids, image::ImageLayout{}, GetParam(), false));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->vid, ids.vid);
  EXPECT_EQ(read->pid, ids.pid);
  EXPECT_EQ(read->bcd, ids.bcd);
}

INSTANTIATE_TEST_SUITE_P(Fill, IdentityBlock, ::testing::Values(uint8_t{0x00}, uint8_t{0xFF}));

// A blank block, a short one, or one whose record lost a byte holds no ids:
// the camera's boot code ignores it.
TEST(IdentityBlockIds, NoneInABlockWithoutIntactRecords) {
  const std::vector<uint8_t> good =
      image::make_identity_block({0x1234, 0xABCD, 0x0102}, image::ImageLayout{}, 0xFF, false);
  struct Case {
    const char* name;
    size_t size;
    size_t torn;  // a byte set to 0xFF, or none
  };
  constexpr size_t kNone = SIZE_MAX;
  for (const Case& c : {Case{"blank", 0, kNone}, Case{"short", 0xEA08, kNone}, Case{"vid torn", 0x10000, 0xEA02},
                        Case{"complement torn", 0x10000, 0xEA09}, Case{"bcd tag torn", 0x10000, 0xEB01}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block = c.size == 0
                                     ? std::vector<uint8_t>(0x10000, 0xFF)
                                     : std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(c.size));
    if (c.torn != kNone) block[c.torn] = 0xFF;
    EXPECT_FALSE(image::ids_in_identity_block(block).has_value());
  }
}

TEST(IdentityBlockStrings, PlacesTheSlotsAndSwapsMakerAndSerialOnRequest) {
  const image::ImageLayout layout = slots_at({0xE000, 0xE100, 0xE200});
  const std::vector<uint8_t> plain = image::make_identity_block({}, layout, 0xFF, false);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(at(plain, layout.strings[i].offset, layout.strings[i].bytes.size()), layout.strings[i].bytes);
  }
  const std::vector<uint8_t> swapped = image::make_identity_block({}, layout, 0xFF, true);
  const auto& maker = layout.strings[image::kManufacturerString];
  const auto& serial = layout.strings[image::kSerialString];
  const auto& product = layout.strings[image::kProductString];
  EXPECT_EQ(at(swapped, maker.offset, serial.bytes.size()), serial.bytes);
  EXPECT_EQ(at(swapped, serial.offset, maker.bytes.size()), maker.bytes);
  EXPECT_EQ(at(swapped, product.offset, product.bytes.size()), product.bytes);
}

TEST(IdentityBlockStrings, LeavesOutASlotThatWouldRunPastTheBlock) {
  const image::ImageLayout layout = slots_at({0xFFFC});
  const std::vector<uint8_t> block = image::make_identity_block({}, layout, 0x00, false);
  EXPECT_EQ(block[0xFFFC], 0x00);
}

// An image whose id fields are blank, with a device descriptor after 0x2000.
struct DescriptorImage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000, 0);
  image::ImageLayout layout;
  DescriptorImage() {
    layout.vid_offset = 0xFFCA;
    layout.pid_offset = 0xFFCC;
    layout.bcd_offset = 0xFFD4;
    std::copy(std::begin(image::kUsb2Descriptor), std::end(image::kUsb2Descriptor), bytes.begin() + 0x3000);
    const uint8_t ids[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    std::copy(std::begin(ids), std::end(ids), bytes.begin() + 0x3000 + image::kDescriptorVid);
  }
};

TEST(AdoptDescriptorIds, BlankFieldsTakeTheDescriptorsIdsInTheTopMode) {
  DescriptorImage image;
  const std::optional<image::UsbIds> ids = image::adopt_descriptor_ids(image.bytes, image.layout, image::kStringLocTop);
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->vid, 0x2211);
  EXPECT_EQ(ids->pid, 0x4433);
  EXPECT_EQ(ids->bcd, 0x6655);
  const image::UsbIds written = image::ids_in_image(image.bytes, image.layout);
  EXPECT_EQ(written.vid, 0x2211);
  EXPECT_EQ(written.pid, 0x4433);
  EXPECT_EQ(written.bcd, 0x6655);
}

TEST(AdoptDescriptorIds, KeepsTheImageWhenAFieldIsSetOrTheModeDiffersOrNoDescriptorIsThere) {
  DescriptorImage set_field;
  set_field.bytes[0xFFCC] = 0x01;
  DescriptorImage other_mode;
  DescriptorImage no_descriptor;
  std::fill(no_descriptor.bytes.begin() + 0x3000, no_descriptor.bytes.begin() + 0x3010, 0);
  DescriptorImage below_search;
  std::copy(below_search.bytes.begin() + 0x3000, below_search.bytes.begin() + 0x3010,
            below_search.bytes.begin() + 0x1000);
  std::fill(below_search.bytes.begin() + 0x3000, below_search.bytes.begin() + 0x3010, 0);
  const struct {
    const char* name;
    DescriptorImage& image;
    int mode;
  } cases[] = {{"a field is set", set_field, image::kStringLocTop},
               {"search mode", other_mode, image::kStringLocSearch},
               {"block mode", other_mode, image::kStringLocBlock},
               {"no descriptor", no_descriptor, image::kStringLocTop},
               {"descriptor before 0x2000", below_search, image::kStringLocTop}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> before = c.image.bytes;
    EXPECT_FALSE(image::adopt_descriptor_ids(c.image.bytes, c.image.layout, c.mode)) << c.name;
    EXPECT_EQ(c.image.bytes, before) << c.name;
  }
}

}  // namespace
}  // namespace burnbox::flash
