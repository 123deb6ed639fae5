#include <gtest/gtest.h>

#include <sstream>

#include "sim/sim_cli.h"
#include "sim/test_images.h"
#include "single/exit_codes.h"
#include "single/station.h"

// The family steps that differ most from the plain download, each burning a
// camera of its family on the bench through the window's own sequence.
namespace burnbox::single::testing {
namespace {

using FamilyStep = Station;

CommandLineState silent_burn(const std::string& image) {
  CommandLineState state;
  state.cmdLineMode = state.silentMode = true;
  state.cmdImageArg = image;
  return state;
}

std::string shown(const std::filesystem::path& bench) {
  std::ostringstream out, err;
  sim::run_sim_cli({"show", bench.string()}, out, err);
  return out.str();
}

TEST_F(FamilyStep, LoaderFamilyTakesTheBootBlockAndTheApplicationThroughItsLoader) {
  sim({"new"});
  sim({"plug", "--port", "1", "--family", "l", "--flash-type", "254"});
  const std::vector<uint8_t> image = sim::testing::boot_block_image({0x1B40, 0xC200, 0x0305});
  env.write_file("home/mcm.bin", std::string(image.begin(), image.end()));
  settings("[PARALLEL_FLASH]\nPF_Burn=1\n[SETTING]\nisMCM=1\n");
  EXPECT_EQ(run(silent_burn("mcm.bin")), kExitSuccess) << log();
  EXPECT_NE(log().find("Download complete."), std::string::npos) << log();
  EXPECT_NE(shown(env.bench()).find("1b40:c200 bcdDevice 0305"), std::string::npos) << shown(env.bench());
}

TEST_F(FamilyStep, ParallelFlashOfFamilyMGoesThroughTheFlashLoader) {
  sim({"new"});
  sim({"plug", "--port", "1", "--family", "m", "--flash-type", "254"});
  sample_image("cam.bin");
  settings("[SETTING]\nisMCM=1\n");
  EXPECT_EQ(run(silent_burn("cam.bin")), kExitSuccess) << log();
  EXPECT_NE(shown(env.bench()).find("1b40:c123 bcdDevice 0102"), std::string::npos) << shown(env.bench());
}

}  // namespace
}  // namespace burnbox::single::testing
