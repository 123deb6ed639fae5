#include <gtest/gtest.h>

#include <algorithm>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "base/trace.h"
#include "dl_bench.h"
#include "dl_images.h"
#include "download/download_firmware.h"
#include "download/download_page32.h"
#include "flash/flash_camera.h"
#include "image/stage_marks.h"

namespace burnbox::flash {
namespace {

using testing::DownloadBench;
using testing::family_image;
using testing::Ids;

class TwoStageAndPageDownloads : public DownloadBench {
 protected:
  // Opens the camera, arms `faults` (counted from here), and downloads.
  Status burn(uint32_t port, std::vector<uint8_t>& image, FlashType type, DownloadReport& bytes,
              std::string* traced = nullptr, std::vector<std::string> faults = {}) {
    auto cam = open_camera(port);
    EXPECT_NE(cam, nullptr);
    if (!cam) return kFail;
    if (!faults.empty()) fault(port, faults);
    FlashCamera fc(*cam);
    DownloadJob job{.image = image, .flash_type = type};
    bytes.attach(job);
    trace_capture_begin();
    // As the window hands the number on: the cause of a failure goes to the trace.
    Status result = to_code(download::download_firmware(fc, job));
    std::string text = trace_capture_end();
    if (traced != nullptr) *traced = text;
    return result;
  }
};

// An image whose layout carries its own stage: "DZ" at 0x100 and the ids in
// its configuration block.
std::vector<uint8_t> stage_image(Ids ids, size_t size) { return sim::testing::config_block_image(ids, size); }

TEST(StageMarks, CameraAndImageMarks) {
  std::array<uint8_t, image::kInfoBlockSize> info{};
  info.fill(0xFF);
  EXPECT_EQ(image::camera_stage_mark(info, false, 0x1B3F), 'S');
  EXPECT_EQ(image::camera_stage_mark(info, true, 0x1B3F), 'T') << "a blank info area takes the default block";
  EXPECT_EQ(get_le16(&info[image::kInfoLoaderVid]), 0x1B3F);
  EXPECT_EQ(get_be16(&info[image::kInfoStage1Record + image::kRecordAddress]), 0x8000);
  info[image::kInfoStageSelector] = 2;
  EXPECT_EQ(image::camera_stage_mark(info, false, 0x1B3F), 'U');

  std::vector<uint8_t> image(0x9000, 0);
  EXPECT_EQ(image::image_stage_mark(image), 'S');
  image[0x100] = 'C', image[0x101] = 'Y', image[0x7000] = 'C', image[0x7001] = 'Y';
  EXPECT_EQ(image::image_stage_mark(image), 'T');
  image[0x8100] = 'D', image[0x8101] = 'Z';
  EXPECT_EQ(image::image_stage_mark(image), 'U');
  image[0x100] = 'D', image[0x101] = 'Z';
  EXPECT_EQ(image::image_stage_mark(std::span(image).first(0x200)), 'U');
}

// A camera without the layout takes an image with a stage of its own from
// address 0 and keeps its info area; a camera whose info block says it runs
// a loader with one stage refuses an image without a stage.
TEST_F(TwoStageAndPageDownloads, StagedDownloadRefusesWhatWouldDestroyTheLoader) {
  std::vector<uint8_t> loader_camera(0x10000, 0xFF);
  const std::array<uint8_t, image::kInfoBlockSize> info = image::default_info_block(protocol::MakerVid);
  std::copy(info.begin(), info.end(), loader_camera.begin() + image::kInfoBlockAddress);
  loader_camera[image::kInfoBlockAddress + image::kInfoStageSelector] = 0;
  plug(1, {"--family", "k", "--flash-type", "137", "--reg", "0x20D9=0x80"}, loader_camera);
  std::vector<uint8_t> plain_camera(0x10000, 0xFF);
  plain_camera[image::kInfoBlockAddress] = 0x00;
  plug(2, {"--family", "k", "--flash-type", "137", "--reg", "0x20D9=0x80"}, plain_camera);
  open_bench();

  std::vector<uint8_t> plain = family_image('k', {0x1B40, 0x7301, 0x0101}, 0x4000);
  plain[0x100] = 'C', plain[0x101] = 'Y';
  DownloadReport bytes;
  std::string traced;
  EXPECT_EQ(burn(1, plain, 137, bytes, &traced), kFail);
  EXPECT_NE(traced.find("you cannot pass\n"), std::string::npos);
  EXPECT_NE(traced.find("writing the staged image: the image would overwrite the loader the camera depends on\n"),
            std::string::npos)
      << traced;
  std::vector<uint8_t> kept = flash(1);
  kept.resize(loader_camera.size());
  EXPECT_EQ(kept, loader_camera) << "nothing was erased or written";

  const Ids ids{0x1B40, 0x7302, 0x0102};
  std::vector<uint8_t> staged = stage_image(ids, 0x4000);
  EXPECT_EQ(burn(2, staged, 137, bytes), kOk);
  std::vector<uint8_t> flash = this->flash(2);
  EXPECT_TRUE(std::equal(staged.begin(), staged.end(), flash.begin()));
  EXPECT_EQ(flash[image::kInfoBlockAddress], 0x00) << "the info area stays as it was";
}

// A blank info area with register 0x20D9 bit 7 set: the default info block
// places the stage at 0x8000; the info block written afterwards points at it
// and the camera boots the stage. An image longer than 0x9000 bytes that
// carries its stage at its own offset 0x8000 is written from there.
TEST_F(TwoStageAndPageDownloads, StagedDownloadWritesTheStageAndItsInfoBlock) {
  plug(1, {"--family", "k", "--flash-type", "137", "--reg", "0x20D9=0x80"});
  plug(2, {"--family", "n", "--flash-type", "145", "--reg", "0x20D9=0x80"});
  plug(3, {"--family", "k", "--flash-type", "137", "--reg", "0x20D9=0x80"});
  open_bench();
  for (uint32_t port : {1u, 2u}) {
    SCOPED_TRACE("port " + std::to_string(port));
    const Ids ids{0x1B40, static_cast<uint16_t>(0x7400 + port), 0x0103};
    std::vector<uint8_t> image = stage_image(ids, 0x4000);
    DownloadReport bytes;
    ASSERT_EQ(burn(port, image, port == 1 ? FlashType{137} : FlashType{145}, bytes), kOk);
    EXPECT_EQ(bytes.status, kDownloadFinished);
    ASSERT_TRUE(wait_for_ids(port, ids.vid, ids.pid).has_value());
    std::vector<uint8_t> flash = this->flash(port);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0x8000));
    EXPECT_EQ(flash[image::kInfoBlockAddress], 'C');
    EXPECT_EQ(flash[image::kInfoBlockAddress + image::kInfoStageSelector], 1);
  }

  std::vector<uint8_t> both(0x9001, 0x33);
  both[0x100] = 'C', both[0x101] = 'Y', both[0x7000] = 'C', both[0x7001] = 'Y';
  put_be16(&both[0x7066], 0x8000);
  // A short stage names itself with its first device descriptor (byte 250).
  std::vector<uint8_t> stage(0x1001, 0x44);
  stage[0x100] = 'D', stage[0x101] = 'Z';
  stage[250] = 1;
  sim::testing::put_descriptor(stage, 0x200, {0x1B40, 0x7403, 0x0104}, false);
  std::copy(stage.begin(), stage.end(), both.begin() + 0x8000);
  DownloadReport bytes;
  ASSERT_EQ(burn(3, both, 137, bytes), kOk);
  std::vector<uint8_t> flash = this->flash(3);
  EXPECT_TRUE(std::equal(stage.begin(), stage.end(), flash.begin() + 0x8000));
  EXPECT_EQ(flash[0x8000 + 0x1001], 0xFF) << "only 0x1001 bytes were written";
  EXPECT_EQ(flash[0x100], 0xFF) << "the image's own loader part stays out";
  EXPECT_TRUE(wait_for_ids(3, 0x1B40, 0x7403).has_value());
}

// A 32-byte page part on family 'f': the image goes in with 0xF5 at address
// 0 and only a flash that compared equal gets the valid marker 0x55; a
// compare that fails leaves 0xF5 and reports the complement of the checksum.
TEST_F(TwoStageAndPageDownloads, PageModeDownloadMarksTheFlashValidOnlyAfterTheCompare) {
  plug(1, {"--family", "f", "--flash-type", "166"});
  plug(2, {"--family", "h", "--flash-type", "167", "--block", "4096"});
  open_bench();
  const Ids ids{0x1B40, 0x7501, 0x0105};
  std::vector<uint8_t> image = family_image('f', ids, 0x10000);
  image[0] = 0x12;
  DownloadReport bytes;
  ASSERT_EQ(burn(1, image, 166, bytes), kOk);
  EXPECT_EQ(image[0], download::kPage32ValidMarker) << "the caller's image says what the flash holds";
  EXPECT_EQ(bytes.device_checksum, bytes.checksum);
  EXPECT_EQ(bytes.status, kDownloadFinished);
  ASSERT_TRUE(wait_for_ids(1, ids.vid, ids.pid).has_value());
  std::vector<uint8_t> flash = this->flash(1);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));

  // The second block's first half is lost (transfers on selector 15: the
  // command table's length query, then per block a length query and two
  // halves).
  std::vector<uint8_t> other = family_image('h', {0x1B40, 0x7502, 0x0106}, 0x10000);
  ASSERT_EQ(burn(2, other, 167, bytes, nullptr, {"--fail-transfer", "6", "--selector", "15", "--status", "0x80004005"}),
            kFail);
  EXPECT_EQ(bytes.status, kDownloadFailed);
  EXPECT_EQ(bytes.device_checksum, static_cast<uint8_t>(~bytes.checksum));
  EXPECT_EQ(this->flash(2)[0], download::kPage32InvalidMarker);
}

}  // namespace
}  // namespace burnbox::flash
