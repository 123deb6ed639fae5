#include <gtest/gtest.h>

#include "flash/image_builder.h"
#include "flash/image_fake_flash.h"
#include "image/calibration.h"

namespace burnbox::flash {
namespace {

using testing::FakeFlash;
using testing::ImageBuilder;

// With 768 bytes each, the first block ends exactly where the second begins, while the third
// stands apart.
constexpr uint16_t kBlocks[3] = {0x8000, 0x8300, 0x9000};

// A camera whose flash marks three calibration blocks in its header table.
FakeFlash calibrated(image::FamilyCode family, size_t first_entry) {
  FakeFlash camera(family);
  camera.put(4, {0x00, 0x40});
  for (size_t i = 0; i < 3; ++i) {
    camera.put(static_cast<uint32_t>(0x40 + 2 * (first_entry + i)),
               {static_cast<uint8_t>(kBlocks[i] >> 8), static_cast<uint8_t>(kBlocks[i])});
    camera.put(kBlocks[i], std::vector<uint8_t>(768, static_cast<uint8_t>(0x11 * (i + 1))));
  }
  camera.put(0xFFD0, {'0'});
  camera.put(0xFFE0, {'d'});
  camera.put(0xFFF0, {'x'});
  return camera;
}

TEST(CarryCalibration, CopiesTheMarkedBlocksAndMarksTheImage) {
  struct Row {
    image::FamilyCode family;
    size_t entry;
  };
  for (const Row& row : {Row{camera::FamilyCode::kJ, 44}, Row{camera::FamilyCode::kK, 47},
                         Row{camera::FamilyCode::kH, 61}, Row{camera::FamilyCode::kO, 61}}) {
    FakeFlash camera = calibrated(row.family, row.entry);
    std::vector<uint8_t> image(0x10000, 0x00);
    ASSERT_TRUE(image::carry_calibration(image, camera).ok()) << row.family;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(image[kBlocks[i]], 0x11 * (i + 1)) << row.family;
      EXPECT_EQ(image[kBlocks[i] + 767u], 0x11 * (i + 1)) << row.family;
    }
    EXPECT_EQ(image[0x8300 + 768], 0x00);
    EXPECT_EQ(image[0xFFD0], '0');
    EXPECT_EQ(image[0xFFE0], 'd');
    EXPECT_EQ(image[0xFFF0], 'x');
  }
}

TEST(CarryCalibration, UnmarkedFlashOrUnfitImageChangesNothing) {
  FakeFlash unmarked(camera::FamilyCode::kJ);
  std::vector<uint8_t> image(0x10000, 0x00);
  ASSERT_TRUE(image::carry_calibration(image, unmarked).ok());
  EXPECT_EQ(image, std::vector<uint8_t>(0x10000, 0x00));

  FakeFlash camera = calibrated(camera::FamilyCode::kF, 61);
  std::vector<uint8_t> short_image(0x9000, 0x00);
  image::ImageResult result = image::carry_calibration(short_image, camera);
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(result.message.empty());
  EXPECT_EQ(short_image, std::vector<uint8_t>(0x9000, 0x00));

  camera.failing_addresses.insert(0x100);
  EXPECT_FALSE(image::carry_calibration(image, camera).ok());
  EXPECT_EQ(image, std::vector<uint8_t>(0x10000, 0x00));
}

TEST(CarryCalibration, GeckoCarriesItsBlockWhereTheImageExpectsIt) {
  FakeFlash camera(camera::FamilyCode::kN);
  camera.put(0x3000, std::vector<uint8_t>(3072, 0x5C));
  camera.put(0x3C00, {'0', 'd', 'x'});
  auto image = ImageBuilder(0x8000).text(0x3C00, "xd0").build();
  ASSERT_TRUE(image::carry_calibration(image, camera).ok());
  EXPECT_EQ(image[0x3000], 0x5C);
  EXPECT_EQ(image[0x3BFF], 0x5C);
  EXPECT_EQ(std::string(image.begin() + 0x3C00, image.begin() + 0x3C03), "0dx");

  // Already carried (marked forwards): left alone.
  auto carried = ImageBuilder(0x8000).text(0x3C00, "0dx").build();
  ASSERT_TRUE(image::carry_calibration(carried, camera).ok());
  EXPECT_EQ(carried[0x3000], 0x00);

  // Two-stage flash: the block sits above the stage; an image of the stage
  // alone holds it at 0x3000.
  FakeFlash staged(camera::FamilyCode::kN);
  staged.registers[0x20D9] = 0x80;
  staged.put(0x7064, {0x00, 0x00, 0x80, 0x00});
  staged.put(0xB000, std::vector<uint8_t>(3072, 0x6D));
  staged.put(0xBC00, {'0', 'd', 'x'});
  auto stage = ImageBuilder(0x8000).text(0x100, "DZ").text(0x3C00, "xd0").build();
  ASSERT_TRUE(image::carry_calibration(stage, staged).ok());
  EXPECT_EQ(stage[0x3000], 0x6D);
  EXPECT_EQ(stage[0x3C00], '0');
}

}  // namespace
}  // namespace burnbox::flash
