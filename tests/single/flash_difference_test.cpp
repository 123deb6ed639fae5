/*
 * Checks which flash offsets the stress test's comparison reports and how its counters behave
 * between runs. The parameterized test spoils one byte of an otherwise matching flash and expects
 * either that byte's offset or -1, depending on the family. The plain tests drive a StressTest
 * through start, download, compare, cancel and reset to pin what each call clears.
 */
#include <gtest/gtest.h>

#include "single/stress_test.h"

namespace burnbox::single {
namespace {

struct DifferenceCase {
  const char* name;
  camera::FamilyCode family;
  size_t changed;  // the byte the camera's flash differs in
  int expected;    // -1: not compared
};

class FlashDifference : public ::testing::TestWithParam<DifferenceCase> {};

// The stress test must flag a byte the download got wrong, but never the
// bytes the camera writes on its own (its serial area, the flash code byte,
// the family's own areas).
TEST_P(FlashDifference, IgnoresOnlyTheAreasTheCameraWritesItself) {
  const DifferenceCase& c = GetParam();
  std::vector<uint8_t> image(0x8000, 0x11);
  std::vector<uint8_t> flash = image;
  // The image ends at 0x7FFF and the flash at 0xFFFF, so the case that changes 0x9000 has no image
  // byte to compare with and expects -1.
  flash.resize(0x10000, 0xFF);
  flash[c.changed] = 0x22;
  std::string text;
  constexpr uint32_t kSerialArea = 0x7000;
  EXPECT_EQ(last_flash_difference(
                flash, image, c.family, [] { return kSerialArea; }, text),
            c.expected);
  // The text must be filled exactly when a difference is returned.
  EXPECT_EQ(text.empty(), c.expected < 0) << text;
}

// Offsets 2 and 0x7001 each appear under two families with opposite results, so an exemption
// applied to every family fails here.
INSTANTIATE_TEST_SUITE_P(Families, FlashDifference,
                         ::testing::Values(DifferenceCase{"PlainCodeByte", camera::FamilyCode::kK, 2, -1},
                                           DifferenceCase{"PlainSerialArea", camera::FamilyCode::kK, 0x7001, -1},
                                           DifferenceCase{"PlainCode", camera::FamilyCode::kK, 0x100, 0x100},
                                           DifferenceCase{"HArea", camera::FamilyCode::kH, 0x4800, -1},
                                           DifferenceCase{"HCodeByteCompared", camera::FamilyCode::kH, 2, 2},
                                           DifferenceCase{"IArea", camera::FamilyCode::kI, 0x6010, -1},
                                           DifferenceCase{"LEverything", camera::FamilyCode::kL, 0x7001, 0x7001},
                                           DifferenceCase{"BeyondTheImage", camera::FamilyCode::kK, 0x9000, -1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(StressTestCounts, ACancelHoldsUntilTheNextStart) {
  StressTest test;
  EXPECT_FALSE(test.start("two", 0));
  ASSERT_TRUE(test.start(" 2 ", 3));
  EXPECT_EQ(test.row(), 3);
  test.download_started();
  EXPECT_TRUE(test.under_way());
  EXPECT_TRUE(test.wants_compare());
  test.cancel();
  // Resetting after a cancel must not clear the cancelled flag; the next successful start does.
  test.reset();
  EXPECT_TRUE(test.cancelled());
  EXPECT_FALSE(test.under_way());
  ASSERT_TRUE(test.start("1", 0));
  EXPECT_FALSE(test.cancelled());
}

TEST(StressTestCounts, CompareFailuresOutliveTheEndOfATestAndClearAtTheNextStart) {
  StressTest test;
  ASSERT_TRUE(test.start("2", 0));
  test.download_started();
  test.compared(false);
  test.download_started();
  test.compared(true);
  // Two rounds with one failed compare give "2 / (1 FAIL)"; with no failures the bracketed part is
  // absent.
  EXPECT_EQ(test.progress_text(), "2 / (1 FAIL)");
  test.reset();
  EXPECT_EQ(test.compare_failures(), 1);
  ASSERT_TRUE(test.start("2", 0));
  EXPECT_EQ(test.progress_text(), "0 / ");
}

}  // namespace
}  // namespace burnbox::single
