#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flash/image_builder.h"
#include "image/classify_image.h"
#include "image/image_fits_camera.h"

namespace burnbox::flash {
namespace {

using testing::HeaderSpec;
using testing::ImageBuilder;

// Apart from the type, the default HeaderSpec is used, so the results differ by header type alone.
std::vector<uint8_t> header_of(uint8_t type) {
  HeaderSpec spec;
  spec.header_type = type;
  return testing::header_image(spec).bytes;
}

// Takes the image by value, so the caller's copy keeps its length.
std::vector<uint8_t> truncated(std::vector<uint8_t> image, size_t size) {
  image.resize(size);
  return image;
}

struct ClassifyCase {
  const char* name;
  std::function<std::vector<uint8_t>()> image;
  image::ImageCode code;
};

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, GivesTheImageCode) { EXPECT_EQ(image::classify_image(GetParam().image()), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(
    Codes, ClassifyTest,
    ::testing::Values(
        ClassifyCase{"KiwiOfExactLength", testing::image_m, image::ImageCode::kM},
        ClassifyCase{"KiwiOneByteLongerIsMcm",
                     [] { return ImageBuilder(0).put(0, testing::image_m()).resize(0x4801).build(); },
                     image::ImageCode::kL},
        ClassifyCase{"McmHeader1B", [] { return header_of(0x1B); }, image::ImageCode::kL},
        ClassifyCase{"PumaMark", testing::image_j_marked, image::ImageCode::kJ},
        ClassifyCase{"PumaErasedBytes", [] { return ImageBuilder(0x100).fill(6, 5, 0xFF).build(); },
                     image::ImageCode::kJ},
        ClassifyCase{"OkapiHeaderWithOldDescriptor", [] { return testing::image_e_with_header(); },
                     image::ImageCode::kE},
        ClassifyCase{"OkapiHeader", [] { return header_of(0x16); }, image::ImageCode::kH},
        ClassifyCase{"LynxHeader17", [] { return header_of(0x17); }, image::ImageCode::kG},
        ClassifyCase{"LynxHeader18", [] { return header_of(0x18); }, image::ImageCode::kG},
        ClassifyCase{"IbexHeader", [] { return header_of(0x26); }, image::ImageCode::kI},
        ClassifyCase{"DescriptorAt8000", testing::image_c, image::ImageCode::kC},
        ClassifyCase{"DescriptorAtB701", [] { return testing::image_d(); }, image::ImageCode::kD},
        ClassifyCase{"DescriptorAt6781", [] { return ImageBuilder(0x7000).byte(0x6781, 0x12).build(); },
                     image::ImageCode::kE},
        ClassifyCase{"CyAt100", testing::image_k_single, image::ImageCode::kK},
        ClassifyCase{"CyAt7100", [] { return ImageBuilder(0x8000).text(0x7100, "CY").build(); }, image::ImageCode::kK},
        ClassifyCase{"DzAt100", [] { return ImageBuilder(0x1000).text(0x100, "DZ").build(); }, image::ImageCode::kK},
        ClassifyCase{"BootCodeDescriptor", [] { return testing::image_f(); }, image::ImageCode::kF},
        ClassifyCase{"Erased", [] { return std::vector<uint8_t>(0x10000, 0xFF); }, image::ImageCode::kJ},
        ClassifyCase{"Zeros", [] { return std::vector<uint8_t>(0x10000, 0x00); }, image::ImageCode::kN},
        ClassifyCase{"Empty", [] { return std::vector<uint8_t>(); }, image::ImageCode::kN},
        // Offsets past the end count as absent, never as matching.
        ClassifyCase{"HeaderOfTwoBytes",
                     [] {
                       return std::vector<uint8_t>{0x89, 0x16};
                     },
                     image::ImageCode::kH},
        ClassifyCase{"OneByteHeader", [] { return std::vector<uint8_t>{0x89}; }, image::ImageCode::kN},
        ClassifyCase{"ShortBeforeB701", [] { return truncated(testing::image_d(), 0xB701); }, image::ImageCode::kN},
        ClassifyCase{"PumaMarkCut", [] { return truncated(testing::image_j_marked(), 14); }, image::ImageCode::kN},
        ClassifyCase{"BootDescriptorCut", [] { return truncated(testing::image_f(), 0x4C); }, image::ImageCode::kN}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ImageFitsCamera, PairsImageCodesWithFamilies) {
  const std::string families = "fghijklmno";
  struct Row {
    image::ImageCode code;
    std::vector<uint8_t> image;
    std::string fits;
  };
  const std::vector<Row> rows = {
      {image::ImageCode::kE, testing::image_e_with_header(), "i"},
      {image::ImageCode::kE, ImageBuilder(0x7000).byte(0x6781, 0x12).build(), families},
      {image::ImageCode::kH, header_of(0x16), "j"},
      {image::ImageCode::kD, testing::image_d(), "h"},
      {image::ImageCode::kG, header_of(0x17), "k"},
      {image::ImageCode::kK, testing::image_k_single(), "n"},
      {image::ImageCode::kL, header_of(0x19), "o"},
      {image::ImageCode::kM, testing::image_m(), "o"},
      {image::ImageCode::kI, header_of(0x26), families},
      {image::ImageCode::kI, ImageBuilder(0x10).byte(0, 0xF9).byte(1, 0xFF).build(), "m"},
      {image::ImageCode::kC, testing::image_c(), families},
      {image::ImageCode::kN, {}, families},
  };
  for (const Row& row : rows) {
    for (char family : families) {
      bool expected = row.fits.find(family) != std::string::npos;
      EXPECT_EQ(image::image_fits_camera(row.code, row.image, *camera::family_from_letter(family)), expected)
          << "code " << image::letter(row.code) << " family " << family;
    }
  }
}

}  // namespace
}  // namespace burnbox::flash
