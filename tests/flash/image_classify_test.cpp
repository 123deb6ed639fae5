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

std::vector<uint8_t> header_of(uint8_t type) {
  HeaderSpec spec;
  spec.header_type = type;
  return testing::header_image(spec).bytes;
}

std::vector<uint8_t> truncated(std::vector<uint8_t> image, size_t size) {
  image.resize(size);
  return image;
}

struct ClassifyCase {
  const char* name;
  std::function<std::vector<uint8_t>()> image;
  ImageCode code;
};

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, GivesTheImageCode) { EXPECT_EQ(classify_image(GetParam().image()), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(
    Codes, ClassifyTest,
    ::testing::Values(
        ClassifyCase{"KiwiOfExactLength", testing::image_m, 'm'},
        ClassifyCase{"KiwiOneByteLongerIsMcm",
                     [] { return ImageBuilder(0).put(0, testing::image_m()).resize(0x4801).build(); }, 'l'},
        ClassifyCase{"McmHeader1B", [] { return header_of(0x1B); }, 'l'},
        ClassifyCase{"PumaMark", testing::image_j_marked, 'j'},
        ClassifyCase{"PumaErasedBytes", [] { return ImageBuilder(0x100).fill(6, 5, 0xFF).build(); }, 'j'},
        ClassifyCase{"OkapiHeaderWithOldDescriptor", [] { return testing::image_e_with_header(); }, 'e'},
        ClassifyCase{"OkapiHeader", [] { return header_of(0x16); }, 'h'},
        ClassifyCase{"LynxHeader17", [] { return header_of(0x17); }, 'g'},
        ClassifyCase{"LynxHeader18", [] { return header_of(0x18); }, 'g'},
        ClassifyCase{"IbexHeader", [] { return header_of(0x26); }, 'i'},
        ClassifyCase{"DescriptorAt8000", testing::image_c, 'c'},
        ClassifyCase{"DescriptorAtB701", [] { return testing::image_d(); }, 'd'},
        ClassifyCase{"DescriptorAt6781", [] { return ImageBuilder(0x7000).byte(0x6781, 0x12).build(); }, 'e'},
        ClassifyCase{"CyAt100", testing::image_k_single, 'k'},
        ClassifyCase{"CyAt7100", [] { return ImageBuilder(0x8000).text(0x7100, "CY").build(); }, 'k'},
        ClassifyCase{"DzAt100", [] { return ImageBuilder(0x1000).text(0x100, "DZ").build(); }, 'k'},
        ClassifyCase{"BootCodeDescriptor", [] { return testing::image_f(); }, 'f'},
        ClassifyCase{"Erased", [] { return std::vector<uint8_t>(0x10000, 0xFF); }, 'j'},
        ClassifyCase{"Zeros", [] { return std::vector<uint8_t>(0x10000, 0x00); }, 'n'},
        ClassifyCase{"Empty", [] { return std::vector<uint8_t>(); }, 'n'},
        // Offsets past the end count as absent, never as matching.
        ClassifyCase{"HeaderOfTwoBytes",
                     [] {
                       return std::vector<uint8_t>{0x89, 0x16};
                     },
                     'h'},
        ClassifyCase{"OneByteHeader", [] { return std::vector<uint8_t>{0x89}; }, 'n'},
        ClassifyCase{"ShortBeforeB701", [] { return truncated(testing::image_d(), 0xB701); }, 'n'},
        ClassifyCase{"PumaMarkCut", [] { return truncated(testing::image_j_marked(), 14); }, 'n'},
        ClassifyCase{"BootDescriptorCut", [] { return truncated(testing::image_f(), 0x4C); }, 'n'}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ImageFitsCamera, PairsImageCodesWithFamilies) {
  const std::string families = "fghijklmno";
  struct Row {
    ImageCode code;
    std::vector<uint8_t> image;
    std::string fits;
  };
  const std::vector<Row> rows = {
      {'e', testing::image_e_with_header(), "i"},
      {'e', ImageBuilder(0x7000).byte(0x6781, 0x12).build(), families},
      {'h', header_of(0x16), "j"},
      {'d', testing::image_d(), "h"},
      {'g', header_of(0x17), "k"},
      {'k', testing::image_k_single(), "n"},
      {'l', header_of(0x19), "o"},
      {'m', testing::image_m(), "o"},
      {'i', header_of(0x26), families},
      {'i', ImageBuilder(0x10).byte(0, 0xF9).byte(1, 0xFF).build(), "m"},
      {'c', testing::image_c(), families},
      {'n', {}, families},
  };
  for (const Row& row : rows) {
    for (char family : families) {
      bool expected = row.fits.find(family) != std::string::npos;
      EXPECT_EQ(image_fits_camera(row.code, row.image, family), expected)
          << "code " << row.code << " family " << family;
    }
  }
}

}  // namespace
}  // namespace burnbox::flash
