/*
 * Checks how classify_image derives a code from marks at fixed offsets, and which camera families
 * image_fits_camera accepts for a code and image. The first part is a parameterized suite with one
 * named case per image; the second crosses each row with each family letter. Images that carry
 * several marks at once pin down which mark wins, and cut images pin down what happens at the end
 * of the data.
 */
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

// The image is held as a function, so it is built when its case runs and not when the suite is
// registered. The name becomes part of the test name, so it must be unique and made of letters,
// digits or underscores.
struct ClassifyCase {
  const char* name;
  std::function<std::vector<uint8_t>()> image;
  ImageCode code;
};

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, GivesTheImageCode) { EXPECT_EQ(classify_image(GetParam().image()), GetParam().code); }

// Some cases fix the order of precedence. image_m has a 0x89 0x19 header, yet its exact length
// 0x4800 gives kM, and one byte more gives kL. Header 0x16 gives kH, but kE once 0x12 also stands
// at 0x6781. The cut cases stop just short of a mark: a length of 0xB701 drops the byte at that
// offset, and 14 bytes drop the last letter of the mark at 11 to 14.
INSTANTIATE_TEST_SUITE_P(
    Codes, ClassifyTest,
    ::testing::Values(
        ClassifyCase{"KiwiOfExactLength", testing::image_m, flash::ImageCode::kM},
        ClassifyCase{"KiwiOneByteLongerIsMcm",
                     [] { return ImageBuilder(0).put(0, testing::image_m()).resize(0x4801).build(); },
                     flash::ImageCode::kL},
        ClassifyCase{"McmHeader1B", [] { return header_of(0x1B); }, flash::ImageCode::kL},
        ClassifyCase{"PumaMark", testing::image_j_marked, flash::ImageCode::kJ},
        ClassifyCase{"PumaErasedBytes", [] { return ImageBuilder(0x100).fill(6, 5, 0xFF).build(); },
                     flash::ImageCode::kJ},
        ClassifyCase{"OkapiHeaderWithOldDescriptor", [] { return testing::image_e_with_header(); },
                     flash::ImageCode::kE},
        ClassifyCase{"OkapiHeader", [] { return header_of(0x16); }, flash::ImageCode::kH},
        ClassifyCase{"LynxHeader17", [] { return header_of(0x17); }, flash::ImageCode::kG},
        ClassifyCase{"LynxHeader18", [] { return header_of(0x18); }, flash::ImageCode::kG},
        ClassifyCase{"IbexHeader", [] { return header_of(0x26); }, flash::ImageCode::kI},
        ClassifyCase{"DescriptorAt8000", testing::image_c, flash::ImageCode::kC},
        ClassifyCase{"DescriptorAtB701", [] { return testing::image_d(); }, flash::ImageCode::kD},
        ClassifyCase{"DescriptorAt6781", [] { return ImageBuilder(0x7000).byte(0x6781, 0x12).build(); },
                     flash::ImageCode::kE},
        ClassifyCase{"CyAt100", testing::image_k_single, flash::ImageCode::kK},
        ClassifyCase{"CyAt7100", [] { return ImageBuilder(0x8000).text(0x7100, "CY").build(); }, flash::ImageCode::kK},
        ClassifyCase{"DzAt100", [] { return ImageBuilder(0x1000).text(0x100, "DZ").build(); }, flash::ImageCode::kK},
        ClassifyCase{"BootCodeDescriptor", [] { return testing::image_f(); }, flash::ImageCode::kF},
        ClassifyCase{"Erased", [] { return std::vector<uint8_t>(0x10000, 0xFF); }, flash::ImageCode::kJ},
        ClassifyCase{"Zeros", [] { return std::vector<uint8_t>(0x10000, 0x00); }, flash::ImageCode::kN},
        ClassifyCase{"Empty", [] { return std::vector<uint8_t>(); }, flash::ImageCode::kN},
        // Offsets past the end count as absent, never as matching.
        ClassifyCase{"HeaderOfTwoBytes",
                     [] {
                       // Two bytes are enough for kH, since the mark and the header type are at
                       // offsets 0 and 1. The lone 0x89 in the next case falls through to kN.
                       return std::vector<uint8_t>{0x89, 0x16};
                     },
                     flash::ImageCode::kH},
        ClassifyCase{"OneByteHeader", [] { return std::vector<uint8_t>{0x89}; }, flash::ImageCode::kN},
        ClassifyCase{"ShortBeforeB701", [] { return truncated(testing::image_d(), 0xB701); }, flash::ImageCode::kN},
        ClassifyCase{"PumaMarkCut", [] { return truncated(testing::image_j_marked(), 14); }, flash::ImageCode::kN},
        ClassifyCase{"BootDescriptorCut", [] { return truncated(testing::image_f(), 0x4C); }, flash::ImageCode::kN}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ImageFitsCamera, PairsImageCodesWithFamilies) {
  // Serves both as the list of families to try and as the expectation for images that fit all of
  // them.
  const std::string families = "fghijklmno";
  struct Row {
    ImageCode code;
    std::vector<uint8_t> image;
    std::string fits;
  };
  // The code alone does not decide. kE with a 0x89 header fits just "i", but without one it fits
  // all the families; kI fits "m" when it starts with 0xF9 0xFF and all of them with header 0x26.
  // The empty image is not turned away by any family.
  const std::vector<Row> rows = {
      {ImageCode::kE, testing::image_e_with_header(), "i"},
      {ImageCode::kE, ImageBuilder(0x7000).byte(0x6781, 0x12).build(), families},
      {ImageCode::kH, header_of(0x16), "j"},
      {ImageCode::kD, testing::image_d(), "h"},
      {ImageCode::kG, header_of(0x17), "k"},
      {ImageCode::kK, testing::image_k_single(), "n"},
      {ImageCode::kL, header_of(0x19), "o"},
      {ImageCode::kM, testing::image_m(), "o"},
      {ImageCode::kI, header_of(0x26), families},
      {ImageCode::kI, ImageBuilder(0x10).byte(0, 0xF9).byte(1, 0xFF).build(), "m"},
      {ImageCode::kC, testing::image_c(), families},
      {ImageCode::kN, {}, families},
  };
  for (const Row& row : rows) {
    for (char family : families) {
      bool expected = row.fits.find(family) != std::string::npos;
      // The dereference needs a family code for each letter in the list, so a letter added there
      // must be known to family_from_letter.
      EXPECT_EQ(image_fits_camera(row.code, row.image, *camera::family_from_letter(family)), expected)
          << "code " << letter(row.code) << " family " << family;
    }
  }
}

}  // namespace
}  // namespace burnbox::flash
