#include <gtest/gtest.h>

#include <utility>

#include "base/byte_order.h"
#include "base/discard.h"
#include "camera/count_cameras.h"
#include "dl_bench.h"
#include "dl_images.h"
#include "download/download_firmware.h"
#include "download/download_loader_image.h"
#include "download/load_maker_asset.h"
#include "download/multi_job.h"
#include "download/parallel_flash.h"
#include "download/register_helpers.h"
#include "flash/builtin_assets.h"
#include "flash/flash_camera.h"
#include "flash/flash_type_table.h"
#include "flash/maker_assets.h"

namespace burnbox::flash {
namespace {

using testing::DownloadBench;
using testing::family_image;
using testing::Ids;

// The bench's cameras presented as real ones.
class RealLookingPort final : public device::DevicePort {
 public:
  explicit RealLookingPort(device::DevicePort& bench) : bench_(bench) {}
  Status list_video_functions(std::vector<device::UsbVideoFunction>& out) override {
    return bench_.list_video_functions(out);
  }
  std::shared_ptr<device::CaptureFilter> open_controls(const device::UsbVideoFunction& f) override {
    return bench_.open_controls(f);
  }
  std::unique_ptr<device::VideoSource> open_preview(const device::UsbVideoFunction& f) override {
    return bench_.open_preview(f);
  }
  Status open_root_hubs(std::vector<std::unique_ptr<device::Hub>>& out) override { return bench_.open_root_hubs(out); }
  void set_event_listener(device::DeviceEventListener l) override { bench_.set_event_listener(std::move(l)); }
  bool uses_real_hardware() const override { return true; }

 private:
  device::DevicePort& bench_;
};

class AssetsAndJobs : public DownloadBench {};

TEST(MakerAssets, BuiltInStandInsHaveTheirLayout) {
  std::span<const uint8_t> loader = builtin_loader_image();
  // The size is asserted before indexing, so a short image ends the test instead of being read
  // past its end.
  ASSERT_EQ(loader.size(), kLoaderImageSize);
  EXPECT_EQ(loader[0], 0x89);
  EXPECT_EQ(loader[1], 0x26);
  std::span<const uint8_t> block = builtin_boot_block();
  ASSERT_EQ(block.size(), kBootBlockSize);
  EXPECT_EQ(get_be16(&block[0x1FFC]), 0x2017);
  EXPECT_EQ(get_be16(&block[0x1FFE]), 0x0816);
}

TEST_F(AssetsAndJobs, RealCamerasGetOnlyTheMakersFiles) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(download::load_maker_asset(MakerAsset::kBootBlock, {}, false, out).ok());
  EXPECT_EQ(out.size(), kBootBlockSize);
  image::ImageResult refused = download::load_maker_asset(MakerAsset::kBootBlock, {}, true, out);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message.find("virtual bench"), std::string::npos) << refused.message;

  std::vector<uint8_t> maker(builtin_loader_image().begin(), builtin_loader_image().end());
  maker[100] ^= 0xFF;
  const auto good = env.write_file("maker/loader.bin", std::string(maker.begin(), maker.end()));
  const auto short_file = env.write_file("maker/short.bin", std::string(100, 'x'));
  EXPECT_TRUE(download::load_maker_asset(MakerAsset::kLoaderImage, {.loader_image = good}, true, out).ok());
  EXPECT_EQ(out, maker);
  image::ImageResult wrong =
      download::load_maker_asset(MakerAsset::kLoaderImage, {.loader_image = short_file}, true, out);
  EXPECT_FALSE(wrong.ok());
  EXPECT_NE(wrong.message.find(short_file.string()), std::string::npos) << wrong.message;
  // A folder named in the settings is refused, naming it, not thrown on.
  const auto folder = env.root() / "maker";
  image::ImageResult not_a_file =
      download::load_maker_asset(MakerAsset::kLoaderImage, {.loader_image = folder}, true, out);
  EXPECT_FALSE(not_a_file.ok());
  EXPECT_NE(not_a_file.message.find(folder.string() + "\": is a folder"), std::string::npos) << not_a_file.message;

  // On a real camera the parallel-flash preparation refuses before it
  // changes anything, and goes ahead with the maker's file.
  plug(1, {"--family", "m", "--flash-type", "254"});
  open_bench();
  RealLookingPort real(port());
  camera::CameraList real_list(real);
  camera::Camera cam(real_list);
  ASSERT_EQ(cam.open(camera::FamilyCode::kM, 0), kOk);
  FlashCamera fc(cam);
  uint8_t boot_bit = 0;
  discard(fc.link()->read_register(0x20EB, boot_bit), "the value is compared below; a failed read would differ");
  const Result preparation = download::prepare_parallel_flash(fc);
  EXPECT_EQ(preparation, kFail);
  EXPECT_FALSE(fc.refusal.empty());
  EXPECT_EQ(preparation.cause(), fc.refusal) << "the refusal is the cause the trace gets";
  uint8_t after = 0;
  discard(fc.link()->read_register(0x20EB, after), "the value is compared below; a failed read would differ");
  EXPECT_EQ(after, boot_bit);
  EXPECT_EQ(download::download_loader_image(fc, 0), kFail);
  fc.assets.loader_image = good;
  EXPECT_EQ(download::prepare_parallel_flash(fc), kOk) << fc.refusal;
  EXPECT_TRUE(fc.refusal.empty());
}

// The status byte and percentage follow the table as the download goes.
TEST_F(AssetsAndJobs, StatusAndPercentageFollowTheDownload) {
  plug(1, {"--family", "k", "--flash-type", "137"});
  open_bench();
  auto cam = open_camera(1);
  FlashCamera fc(*cam);
  std::vector<uint8_t> image = family_image('k', {0x1B40, 0x7901, 0x0110}, 0x2000 + 100);
  // Every percentage the download announces, with the status byte as it is then.
  struct SeenProgress : DownloadReport {
    std::vector<std::pair<int, int>> seen;
    void on_percentage(uint8_t percent) override {
      DownloadReport::on_percentage(percent);
      seen.emplace_back(status.load(), percent);
    }
  };
  SeenProgress bytes;
  const std::vector<std::pair<int, int>>& seen = bytes.seen;
  DownloadJob job{.image = image, .flash_type = 137};
  bytes.attach(job);
  ASSERT_EQ(download::download_firmware(fc, job), kOk);
  const std::vector<std::pair<int, int>> expected = {{22, 5},
                                                     {23, 5 + 90 * 1024 / 8292},
                                                     {23, 5 + 90 * 2048 / 8292},
                                                     {23, 5 + 90 * 3072 / 8292},
                                                     {23, 5 + 90 * 4096 / 8292},
                                                     {23, 5 + 90 * 5120 / 8292},
                                                     {23, 5 + 90 * 6144 / 8292},
                                                     {23, 5 + 90 * 7168 / 8292},
                                                     {23, 5 + 90 * 8192 / 8292},
                                                     {25, 100}};
  EXPECT_EQ(seen, expected);

  // Refusals before anything is sent end at 27.
  DownloadJob unsupported{.image = image, .flash_type = 200};
  bytes.attach(unsupported);
  EXPECT_EQ(download::download_firmware(fc, unsupported), kUnsupported);
  EXPECT_EQ(bytes.status, kDownloadFailed);
  EXPECT_EQ(bytes.percentage, kPercentDone);
  DownloadJob whole_unknown{.image = image, .flash_type = 120, .size_from_type = true};
  bytes.attach(whole_unknown);
  EXPECT_EQ(download::download_firmware(fc, whole_unknown), kUnsupported) << "type 120 is outside the handled types";
}

// A refused download keeps its number and says why, for the trace.
TEST_F(AssetsAndJobs, ARefusedDownloadSaysWhy) {
  plug(1, {"--family", "k", "--flash-type", "137"});
  open_bench();
  auto cam = open_camera(1);
  FlashCamera fc(*cam);
  std::vector<uint8_t> image = family_image('k', {0x1B40, 0x7901, 0x0110}, 0x2000);
  DownloadJob unsupported{.image = image, .flash_type = 200};
  const Result refused = download::download_firmware(fc, unsupported);
  EXPECT_EQ(refused, kUnsupported);
  EXPECT_EQ(refused.cause(), "the flash service does not download flash type 200");
  DownloadJob whole_unknown{.image = image, .flash_type = kFlashTypeUnknown, .size_from_type = true};
  EXPECT_EQ(download::download_firmware(fc, whole_unknown).cause(),
            "the flash service does not download flash type 120");
  EXPECT_EQ(download::run_stored_download(fc).cause(), "no job is stored for the camera");
}

// The multi-camera window's stored jobs.
TEST_F(AssetsAndJobs, StoredJobsRunOnTheWorker) {
  plug(1, {"--family", "o", "--flash-type", "145"});
  open_bench();
  auto cam = open_camera(1);
  FlashCamera fc(*cam);
  EXPECT_EQ(download::run_stored_download(fc), kFail) << "no job stored";
  EXPECT_EQ(download::run_stored_mcm(fc), kFail);
  const Ids ids{0x1B40, 0x7A01, 0x0111};
  std::vector<uint8_t> image = family_image('o', ids, 0x6000);
  ReportByte checksums[2];
  ReportByte status{0};
  ReportByte percentage{0};
  download::store_job(
      fc, image, 145,
      PolledProgress(
          {.status = &status, .percentage = &percentage, .checksum = &checksums[0], .device_checksum = &checksums[1]}));
  image.assign(image.size(), 0);  // the window's buffer moves on
  EXPECT_EQ(download::run_stored_download(fc), kOk);
  EXPECT_EQ(status, kDownloadFinished);
  EXPECT_EQ(percentage, kPercentDone);
  EXPECT_TRUE(wait_for_ids(1, ids.vid, ids.pid).has_value());
}

}  // namespace
}  // namespace burnbox::flash
