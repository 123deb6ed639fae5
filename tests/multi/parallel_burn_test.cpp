/*
 * Burns simulated cameras through the parallel-flash dialog and checks the port states, the shown
 * lines and the bytes left in each chip. The fixture's station() plugs in cameras holding an old
 * image, then writes a newer image and the settings that select it, so each test calls it before
 * open() and burn(). The callback given to burn() lets a test watch the jobs, or pull a camera,
 * while the burn is under way. Job rows count from 0 and ports from 1, so row 1 is port 2.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/byte_order.h"
#include "bench_station.h"
#include "multi/port_state.h"
#include "sim/test_images.h"

// The parallel-flash burn: every port's camera is taken into its loader,
// its session's marks decided, and the downloads started together.
namespace burnbox::multi {
namespace {

using testing::BenchStation;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct BootVersion {
  uint16_t high;
  uint16_t low;
};

class ParallelBurn : public BenchStation {
 protected:
  // Cameras of the loader family running an application of their own, and
  // an image of the station carrying its boot-block marker.
  void station(int cameras, BootVersion camera_boot = {0x2017, 0x0816}) {
    // The old image differs from the station's in its second and third words, so 1b40:7302 in a
    // port's line tells the new firmware from the old 1b40:7301.
    std::vector<uint8_t> old = sim::testing::boot_block_image({0x1B40, 0x7301, 0x0301});
    // The boot version fills the last four bytes below 0x2000, high half first: the default is
    // stored as 20 17 08 16.
    put_be16(&old[0x1FFC], camera_boot.high);
    put_be16(&old[0x1FFE], camera_boot.low);
    env.write_file("old.bin", std::string(old.begin(), old.end()));
    for (int p = 1; p <= cameras; ++p) {
      plug(p, "l", {"--flash-type", "254", "--image", (env.root() / "old.bin").string()});
    }
    remember_ports();
    image = sim::testing::boot_block_image({0x1B40, 0x7302, 0x0302});
    image[0x2000] = 'Q', image[0x2001] = 'V', image[0x2002] = 'X';
    env.write_file("home/mcm.bin", std::string(image.begin(), image.end()));
    settings(
        "[PARALLEL_FLASH]\nPF_Burn=1\nPF_STRING_LOC=1\n[SETTING]\nisMCM=1\nBIN=mcm.bin\nVerifyFW=1\n"
        "MultiDeviceCount=" +
        std::to_string(cameras) + "\n");
  }
  std::vector<uint8_t> image;
};

TEST_F(ParallelBurn, EveryPortIsPreparedThenBurnedTogetherAndVerified) {
  station(3);
  open();
  // Ports leave kPortPrepared once they go on, so the flag is sticky: one call that sees all three
  // rows prepared is enough, and later calls can't clear it.
  bool all_prepared_at_once = false;
  burn([&] {
    bool prepared = true;
    for (int row = 0; row < 3; ++row) prepared = prepared && dlg->job(row).state.load() == kPortPrepared;
    all_prepared_at_once = all_prepared_at_once || prepared;
  });
  const std::string log = dlg->log_text();
  EXPECT_TRUE(all_prepared_at_once) << "the downloads wait until every port is prepared";
  EXPECT_TRUE(contains(log, "All Verify Finished")) << log;
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(dlg->job(row).state.load(), kPortPassed) << row << "\n" << log;
    const std::string line = shown_once(row + 1, "1b40:7302");
    EXPECT_TRUE(contains(line, "1b40:7302")) << line;
    const std::vector<uint8_t> chip = flash(row + 1);
    const auto length = static_cast<size_t>(dlg->job(row).image_length);
    ASSERT_GE(chip.size(), length);
    // The comparison starts at 0x2000, past the boot block, and uses the job's own copy of the
    // image. The length check above keeps the range inside the chip.
    EXPECT_TRUE(std::equal(chip.begin() + 0x2000, chip.begin() + length, dlg->job(row).image.begin() + 0x2000))
        << "port " << row + 1;
  }
}

// A camera whose boot block is older than the image's takes the new block in
// a session of its own first, then the application.
TEST_F(ParallelBurn, AnOlderBootBlockIsReplacedFirst) {
  station(1, {0x2016, 0x0001});
  open();
  burn();
  EXPECT_EQ(dlg->job(0).state.load(), kPortPassed) << dlg->log_text();
  EXPECT_EQ(dlg->job(0).mode_bytes[2], 0) << "reset after the download";
  const std::vector<uint8_t> chip = flash(1);
  const auto length = static_cast<size_t>(dlg->job(0).image_length);
  ASSERT_GE(chip.size(), length);
  // Unlike the test above, this compares from offset 0, because here the boot block must have
  // changed too.
  EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + length, image.begin())) << "boot block and application";
  const std::string line = shown_once(1, "1b40:7302");
  EXPECT_TRUE(contains(line, "1b40:7302")) << line;
}

TEST_F(ParallelBurn, ACameraThatLeavesDuringThePreparationFailsOnlyItsPort) {
  station(2);
  open();
  // The camera is pulled once its row is ready and the burn is running. armed takes the result of
  // unplug_now(), so a failed attempt is repeated on the next call and a successful one is not.
  burn([&, armed = false]() mutable {
    if (armed || dlg->job(1).state.load() != kPortReady || !dlg->burning()) return;
    armed = unplug_now(2);
  });
  EXPECT_EQ(dlg->job(0).state.load(), kPortPassed) << dlg->log_text();
  EXPECT_EQ(dlg->job(1).state.load(), kPortFailed) << dlg->log_text();
}

}  // namespace
}  // namespace burnbox::multi
