#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dl_bench.h"
#include "dl_images.h"
#include "download/download_firmware.h"
#include "download/register_helpers.h"
#include "flash/flash_camera.h"

namespace burnbox::flash {
namespace {

using testing::DownloadBench;
using testing::family_image;
using testing::Ids;

class DownloadThreads : public DownloadBench {};

// Workers burn their cameras at once while the window's thread follows their
// report bytes, as its timers do: the percentage never goes back while the
// blocks are written, and each camera ends at 25/100 running its own image.
TEST_F(DownloadThreads, WorkersBurnWhileTheWindowFollowsTheirBytes) {
  constexpr uint32_t kCameras = 4;
  for (uint32_t port = 1; port <= kCameras; ++port) plug(port, {"--family", "k", "--flash-type", "137"});
  open_bench();
  std::vector<std::unique_ptr<camera::Camera>> cams;
  std::vector<std::vector<uint8_t>> images;
  for (uint32_t port = 1; port <= kCameras; ++port) {
    cams.push_back(open_camera(port));
    ASSERT_NE(cams.back(), nullptr);
    images.push_back(family_image('k', {0x1B40, static_cast<uint16_t>(0x7E00 + port), 0x0100}, 0x8000));
  }
  DownloadReport reports[kCameras];
  std::atomic<bool> done[kCameras] = {};
  Status results[kCameras] = {};
  std::vector<std::thread> workers;
  for (uint32_t i = 0; i < kCameras; ++i) {
    workers.emplace_back([&, i] {
      FlashCamera fc(*cams[i]);
      DownloadJob job{.image = images[i], .flash_type = 137};
      reports[i].attach(job);
      results[i] = download::download_firmware(fc, job).status();
      done[i] = true;
    });
  }
  uint8_t last[kCameras] = {};
  bool all_done = false;
  while (!all_done) {
    all_done = true;
    for (uint32_t i = 0; i < kCameras; ++i) {
      const uint8_t status = reports[i].status;
      const uint8_t percentage = reports[i].percentage;
      if (status == kDownloadWriting) {
        EXPECT_GE(percentage, last[i]);
        last[i] = percentage;
      }
      all_done = all_done && done[i];
    }
    std::this_thread::yield();
  }
  for (std::thread& w : workers) w.join();
  for (uint32_t i = 0; i < kCameras; ++i) {
    EXPECT_EQ(results[i], kOk);
    EXPECT_EQ(reports[i].status, kDownloadFinished);
    EXPECT_EQ(reports[i].percentage, kPercentDone);
    EXPECT_TRUE(wait_for_ids(i + 1, 0x1B40, static_cast<uint16_t>(0x7E01 + i)).has_value());
  }
  // The running images report their exposure.
  auto cam = open_camera(1);
  FlashCamera fc(*cam);
  EXPECT_TRUE(download::exposure_ok(fc));
}

}  // namespace
}  // namespace burnbox::flash
