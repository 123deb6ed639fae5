#include <gtest/gtest.h>

#include <sstream>

#include "app/burnbox-sim/sim_cli.h"
#include "sim/test_images.h"
#include "single/exit_codes.h"
#include "single/station.h"

// The family steps that differ most from the plain download, each burning a
// camera of its family on the bench through the window's own sequence.
namespace burnbox::single::testing {
namespace {

using FamilyStep = Station;

// Gives the same state as parsing "-silent /s image.bin", so the burn starts without a click;
// run() never closes the window itself.
CommandLineState silent_burn(const std::string& image) {
  CommandLineState state;
  state.command_line_mode = state.silent_mode = true;
  state.image_argument = image;
  return state;
}

std::string shown(const std::filesystem::path& bench) {
  std::ostringstream out, err;
  app::run_sim_cli({"show", bench.string()}, out, err);
  return out.str();
}

TEST_F(FamilyStep, LoaderFamilyTakesTheBootBlockAndTheApplicationThroughItsLoader) {
  sim({"new"});
  sim({"plug", "--port", "1", "--family", "l", "--flash-type", "254"});
  // C200 and 0305 differ from the C123 and 0102 of the sample image, so the id line below proves
  // that this image arrived.
  const std::vector<uint8_t> image = sim::testing::boot_block_image({0x1B40, 0xC200, 0x0305});
  env.write_file("home/mcm.bin", std::string(image.begin(), image.end()));
  settings("[PARALLEL_FLASH]\nPF_Burn=1\n[SETTING]\nisMCM=1\n");
  EXPECT_EQ(run(silent_burn("mcm.bin")), kExitSuccess) << log();
  EXPECT_NE(log().find("Download complete."), std::string::npos) << log();
  EXPECT_NE(shown(env.bench()).find("1b40:c200 bcdDevice 0305"), std::string::npos) << shown(env.bench());
}

// The loader family's strings live in a block of the serial flash, written
// before the image goes through the loader: a camera whose block write failed
// comes back without the ids and strings its job took, so the job fails even
// when the image's download that follows succeeds.
TEST_F(FamilyStep, LoaderFamilyWhoseStringBlockWriteFailsFailsItsJob) {
  sim({"new"});
  const std::vector<uint8_t> old = sim::testing::boot_block_image({0x1B40, 0x7301, 0x0301});
  env.write_file("old.bin", std::string(old.begin(), old.end()));
  sim({"plug", "--port", "1", "--family", "l", "--flash-type", "137", "--image", (env.root() / "old.bin").string()});
  std::vector<uint8_t> image = sim::testing::boot_block_image({0x1B40, 0x7302, 0x0302});
  image[0x2000] = 'Q', image[0x2001] = 'V', image[0x2002] = 'X';
  env.write_file("home/mcm.bin", std::string(image.begin(), image.end()));
  settings("[PARALLEL_FLASH]\nPF_Burn=1\nPF_STRING_LOC=0\n[SETTING]\nisMCM=1\n");
  // The first sector erase of the block write fails.
  sim({"fault", "--port", "1", "--fail-transfer", "1", "--selector", "13", "--count", "1"});
  EXPECT_NE(run(silent_burn("mcm.bin")), kExitSuccess) << log();
  EXPECT_NE(log().find("update flash fail!"), std::string::npos) << log();
  EXPECT_EQ(log().find("Download complete."), std::string::npos) << log();
}

TEST_F(FamilyStep, ParallelFlashOfFamilyMGoesThroughTheFlashLoader) {
  sim({"new"});
  sim({"plug", "--port", "1", "--family", "m", "--flash-type", "254"});
  sample_image("cam.bin");
  settings("[SETTING]\nisMCM=1\n");
  EXPECT_EQ(run(silent_burn("cam.bin")), kExitSuccess) << log();
  EXPECT_NE(shown(env.bench()).find("1b40:c123 bcdDevice 0102"), std::string::npos) << shown(env.bench());
}

// Every family burns the sample image unattended through its own step and
// comes back with the image's ids.
class EveryFamily : public Station, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryFamily, BurnsTheSampleImageAndComesBackWithItsIds) {
  sim({"new"});
  sim({"plug", "--port", "1", "--family", GetParam()});
  if (std::string(GetParam()) == "n") {  // a single-stage configuration-block image
    // Built with the same ids as the sample image, so the one expectation at the end holds for
    // both branches.
    std::vector<uint8_t> image = sim::testing::config_block_image({0x1B40, 0xC123, 0x0102});
    image[0x100] = 'C';
    image[0x101] = 'Y';
    env.write_file("home/cam.bin", std::string(image.begin(), image.end()));
  } else {
    sample_image("cam.bin");
  }
  EXPECT_EQ(run(silent_burn("cam.bin")), kExitSuccess) << log();
  EXPECT_NE(shown(env.bench()).find("1b40:c123 bcdDevice 0102"), std::string::npos) << shown(env.bench());
}

// The letter doubles as the test name suffix, which must be unique and alphanumeric for gtest.
// Family l is not in this list; it has its own test above.
INSTANTIATE_TEST_SUITE_P(Families, EveryFamily, ::testing::Values("f", "g", "h", "i", "j", "k", "m", "n", "o"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

}  // namespace
}  // namespace burnbox::single::testing
