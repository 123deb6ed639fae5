#include <gtest/gtest.h>

#include <vector>

#include "download/flash_code.h"

namespace burnbox::flash {
namespace {

TEST(PatchFlashCode, WritesTheFamilysByteForTheCommandClass) {
  struct Row {
    image::FamilyCode family;
    FlashType flash_type;
    size_t offset;
    uint8_t value;
  };
  const Row rows[] = {
      {camera::FamilyCode::kI, 171, 0x6010, 5}, {camera::FamilyCode::kI, 145, 0x6010, 1},
      {camera::FamilyCode::kI, 180, 0x6010, 1}, {camera::FamilyCode::kF, 166, 0xC006, 7},
      {camera::FamilyCode::kG, 179, 0xC006, 6}, {camera::FamilyCode::kH, 175, 0x501F, 5},
      {camera::FamilyCode::kH, 174, 0x501F, 3}, {camera::FamilyCode::kJ, 180, 2, 0x46},
      {camera::FamilyCode::kK, 121, 2, 4},      {camera::FamilyCode::kM, 170, 2, 1},
      {camera::FamilyCode::kK, 1, 2, 4},        {camera::FamilyCode::kJ, 6, 2, 4},
  };
  for (const Row& row : rows) {
    std::vector<uint8_t> image(0x10000, 0xEE);
    EXPECT_TRUE(download::patch_flash_code(image, row.flash_type, row.family));
    EXPECT_EQ(image[row.offset], row.value) << row.family << " type " << int{row.flash_type.number()};
    image[row.offset] = 0xEE;
    EXPECT_EQ(std::count(image.begin(), image.end(), 0xEE), 0x10000) << "one byte only";
  }
}

TEST(PatchFlashCode, LeavesOtherFamiliesAndShortImagesAlone) {
  for (image::FamilyCode family :
       {image::FamilyCode::kL, image::FamilyCode::kN, image::FamilyCode::kO, image::FamilyCode::kUndecided}) {
    std::vector<uint8_t> image(0x10000, 0xEE);
    EXPECT_TRUE(download::patch_flash_code(image, 171, family));
    EXPECT_EQ(std::count(image.begin(), image.end(), 0xEE), 0x10000) << family;
  }
  std::vector<uint8_t> short_image(0x6010, 0xEE);
  EXPECT_TRUE(download::patch_flash_code(short_image, 171, camera::FamilyCode::kI));
  EXPECT_EQ(std::count(short_image.begin(), short_image.end(), 0xEE), 0x6010);
}

}  // namespace
}  // namespace burnbox::flash
