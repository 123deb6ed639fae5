#include <gtest/gtest.h>

#include <algorithm>

#include "base/discard.h"
#include "base/protocol.h"
#include "base/trace.h"
#include "dl_bench.h"
#include "dl_images.h"
#include "dl_link_spy.h"
#include "download/ap_checksum.h"
#include "download/download_firmware.h"
#include "download/parallel_flash.h"
#include "download/register_helpers.h"
#include "families/dfu_stream/download_dfu.h"
#include "families/loader_image/download_loader_stream.h"
#include "families/parallel_flash/download_staged_parallel_flash.h"
#include "flash/flash_camera.h"
#include "flash/flash_type_table.h"

namespace burnbox::flash {
namespace {

using testing::DownloadBench;
using testing::family_image;
using testing::Ids;
using testing::SpiedTransfer;

class StreamDownload : public DownloadBench {
 protected:
  // A job over `image` reporting into `bytes`.
  static DownloadJob job_for(std::vector<uint8_t>& image, FlashType type, DownloadReport& bytes) {
    DownloadJob job{.image = image, .flash_type = type};
    bytes.attach(job);
    return job;
  }
};

TEST(ApChecksum, PaddingBytesCountInTheChecksum) {
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 1);
  uint8_t plain = 0;
  for (uint8_t b : data) plain ^= b;
  EXPECT_EQ(download::ap_checksum(data, 64), plain) << "28 bytes of 0xFF cancel out";
  EXPECT_EQ(download::ap_checksum(std::span(data).first(99), 64), static_cast<uint8_t>(plain ^ data[99] ^ 0xFF))
      << "29 bytes of 0xFF invert it";
}

// Family 'j' takes its image as a stream: nothing goes through the flash
// service's selectors, and a 100-byte image with 64-byte blocks is two
// blocks, the second padded with 0xFF.
TEST_F(StreamDownload, FamilyJStreamsPaddedBlocksToTheLoader) {
  plug(1, {"--family", "j", "--flash-type", "134"});
  open_bench();
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  FlashCamera fc(*cam);
  // A loader that takes 64-byte blocks.
  auto log = testing::spy_on(fc, [](const SpiedTransfer& t, uint8_t*, uint32_t* size) -> std::optional<Status> {
    if (t.kind != 's' || t.selector_or_register != protocol::XU_DFU_ACCESS_CONTROL) return std::nullopt;
    *size = 64;
    return kOk;
  });
  std::vector<uint8_t> image = testing::pattern(100, 9);
  DownloadReport bytes;
  DownloadJob job = job_for(image, 134, bytes);
  EXPECT_EQ(download::download_firmware(fc, job), kOk);
  EXPECT_EQ(bytes.status, kDownloadFinished);

  for (uint8_t selector : {13, 14, 15}) EXPECT_TRUE(testing::puts_on(*log, selector).empty()) << int(selector);
  auto blocks = testing::puts_on(*log, protocol::XU_DFU_ACCESS_CONTROL);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(std::all_of(blocks[1].bytes.begin() + 36, blocks[1].bytes.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(bytes.checksum, download::ap_checksum(image));
  std::vector<uint8_t> flash = this->flash(1);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

// The loader's checksum decides: a mismatch fails, naming both values (the
// device's first), and so does a match that needed a retry.
TEST_F(StreamDownload, FamilyJFailsOnAChecksumMismatchOrARetry) {
  plug(1, {"--family", "j", "--flash-type", "134"});
  open_bench();
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  std::vector<uint8_t> image(2048, 0);
  image[5] = 0x3F;  // with the flash code 4 that byte 2 receives, the checksum is 0x3B
  {
    FlashCamera fc(*cam);
    testing::spy_on(fc, [](const SpiedTransfer& t, uint8_t* buffer, uint32_t*) -> std::optional<Status> {
      if (t.kind != 'g' || t.selector_or_register != protocol::XU_DFU_CHECKSUM) return std::nullopt;
      buffer[0] = 0x3A;
      return kOk;
    });
    DownloadReport bytes;
    DownloadJob job = job_for(image, 134, bytes);
    job.reset_after = false;
    trace_capture_begin();
    const Result result = families::dfu_stream::download_dfu(fc, job);
    const std::string traced = trace_capture_end();
    EXPECT_EQ(result, kFail);
    EXPECT_EQ(result.cause(), "the loader's checksum 3A differs from the image's 3B");
    EXPECT_NE(traced.find("FW get checksum (3a) != Code checksum(3b) \r\n"), std::string::npos) << traced;
    EXPECT_EQ(bytes.status, kDownloadFinished);
  }
  {
    FlashCamera fc(*cam);
    int puts = 0;
    testing::spy_on(fc, [&](const SpiedTransfer& t, uint8_t*, uint32_t*) -> std::optional<Status> {
      if (t.kind == 'p' && t.selector_or_register == protocol::XU_DFU_ACCESS_CONTROL && ++puts == 2) {
        return E_FAIL_STATUS;
      }
      return std::nullopt;
    });
    DownloadReport bytes;
    DownloadJob job = job_for(image, 134, bytes);
    job.reset_after = false;
    const Result result = families::dfu_stream::download_dfu(fc, job);
    EXPECT_EQ(result, kFail) << "a recovered block still fails the download";
    EXPECT_EQ(result.cause(), "requests to the loader sent again: 1");
  }
  fault(1, {"--bad-checksum"});
  FlashCamera fc(*cam);
  DownloadReport bytes;
  DownloadJob job = job_for(image, 134, bytes);
  EXPECT_EQ(families::dfu_stream::download_dfu_puma(fc, job), kFail);
}

// Family 'm' with parallel flash: the controller readied, the loader image
// streamed into the serial side, then the image into the parallel part with
// its command sequences; the device's own checksum pass on revision 0xD2.
TEST_F(StreamDownload, FamilyMBurnsParallelFlashThroughItsLoader) {
  plug(1, {"--family", "m", "--flash-type", "254"});
  open_bench();
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  FlashCamera fc(*cam);
  ASSERT_EQ(download::prepare_parallel_flash(fc), kOk) << fc.refusal;
  EXPECT_EQ(download::prepare_burn(fc), kOk);
  const Ids ids{0x1B40, 0x7101, 0x0201};
  std::vector<uint8_t> image = family_image('m', ids, 0x10001);
  DownloadReport bytes;
  DownloadJob job = job_for(image, kFlashTypeParallel16, bytes);
  EXPECT_EQ(families::loader_image::download_loader_stream(fc, job, 30), kOk);
  EXPECT_EQ(bytes.status, kDownloadFinished);
  EXPECT_EQ(bytes.device_checksum, bytes.checksum);
  ASSERT_TRUE(wait_for_ids(1, ids.vid, ids.pid).has_value());
  std::vector<uint8_t> flash = this->flash(1);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

// Family 'm': a flash loader that did not arrive whole fails the
// preparation, before anything is streamed to a loader that is not there.
TEST_F(StreamDownload, FamilyMPreparationFailsWhenItsLoaderDownloadFails) {
  plug(1, {"--family", "m", "--flash-type", "254"});
  open_bench();
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  fault(1, {"--bad-checksum"});
  FlashCamera fc(*cam);
  EXPECT_EQ(download::prepare_parallel_flash(fc), kFail);
}

// A camera that stops answering when the loader session closes: the
// download fails, whatever the checksum said.
TEST_F(StreamDownload, DownloadFwFailsWhenLeavingTheLoaderFails) {
  plug(1, {"--family", "m", "--flash-type", "254"});
  open_bench();
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  FlashCamera fc(*cam);
  testing::spy_on(fc, [](const SpiedTransfer& t, uint8_t*, uint32_t*) -> std::optional<Status> {
    if (t.kind == 'p' && t.selector_or_register == protocol::XU_ISP_ENABLE && t.bytes == std::vector<uint8_t>{0}) {
      return kStatusDeviceNotFunctioning;
    }
    return std::nullopt;
  });
  std::vector<uint8_t> image = family_image('m', {0x1B40, 0x7102, 0x0201}, 0x4000);
  DownloadReport bytes;
  DownloadJob job = job_for(image, kFlashTypeParallel16, bytes);
  trace_capture_begin();
  const Result result = families::loader_image::download_loader_stream(fc, job, 30);
  EXPECT_NE(trace_capture_end().find("0x800"), std::string::npos);
  EXPECT_EQ(result, kFail);
  EXPECT_EQ(result.cause(), "leaving the loader: status 0x8007001F");
  EXPECT_EQ(bytes.status, kDownloadFailed);
  EXPECT_EQ(bytes.percentage, kPercentDone);
}

// Family 'l' streams into its parallel part from its loader: a whole image
// when the camera has no boot block, and from 8 KiB on, keeping the boot
// block, when it has one and the marks say so.
TEST_F(StreamDownload, FamilyLStreamsWholeImagesAndKeepsTheBootBlock) {
  plug(1, {"--family", "l", "--flash-type", "254"});
  const Ids first{0x1B40, 0x7201, 0x0301};
  open_bench();
  std::vector<uint8_t> image = family_image('l', first, 0x8000);
  {
    auto cam = open_camera(1);
    ASSERT_NE(cam, nullptr) << "a blank family 'l' camera answers as its loader";
    FlashCamera fc(*cam);
    DownloadReport bytes;
    DownloadJob job = job_for(image, kFlashTypeParallel16, bytes);
    EXPECT_EQ(families::parallel_flash::download_staged_parallel_flash(fc, job, 'P', 'R'), kOk);
    EXPECT_EQ(bytes.status, kDownloadFinished);
  }
  ASSERT_TRUE(wait_for_ids(1, first.vid, first.pid).has_value());

  // Into the loader again, the way the window's family step does it.
  {
    auto cam = open_camera(1);
    ASSERT_NE(cam, nullptr);
    const uint8_t open = 1;
    discard(cam->engine->channel->put_Property(protocol::XU_ISP_ENABLE, std::span<const uint8_t>(&open, 1)),
            "the camera's restart below shows that it took the request");
  }
  ASSERT_TRUE(wait_for_ids(1, protocol::MakerVid, protocol::ReferencePid).has_value());
  const Ids second{0x1B40, 0x7202, 0x0302};
  std::vector<uint8_t> update = family_image('l', second, 0x8000);
  update[0x1000] ^= 0xFF;  // a boot block that must not reach the flash
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  FlashCamera fc(*cam);
  DownloadReport bytes;
  DownloadJob job = job_for(update, kFlashTypeParallel16, bytes);
  EXPECT_EQ(families::parallel_flash::download_staged_parallel_flash(fc, job, 'R', 'R'), kOk);
  ASSERT_TRUE(wait_for_ids(1, second.vid, second.pid).has_value());
  std::vector<uint8_t> flash = this->flash(1);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x2000, flash.begin())) << "the boot block stays";
  EXPECT_TRUE(std::equal(update.begin() + 0x2000, update.end(), flash.begin() + 0x2000));
}

// A stream download that fails says at which step and with which answer of
// the camera, for the trace; its number stays the one callers knew.
struct StepFailure {
  const char* name;
  std::vector<std::string> plug;
  FlashType type;
  Result (*download)(FlashCamera&, DownloadJob&);
  uint8_t failing_selector;
  int first_failing_put;  // the puts on that selector from this one on fail
  const char* cause;
};

class StreamStepFailure : public DownloadBench, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(StreamStepFailure, NamesTheStepThatFailed) {
  const StepFailure& f = GetParam();
  plug(1, f.plug);
  open_bench();
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  FlashCamera fc(*cam);
  int puts = 0;
  testing::spy_on(fc, [&](const SpiedTransfer& t, uint8_t*, uint32_t* size) -> std::optional<Status> {
    if (t.kind == 's' && t.selector_or_register == protocol::XU_DFU_ACCESS_CONTROL) {
      *size = 64;
      return kOk;
    }
    if (t.kind == 'p' && t.selector_or_register == f.failing_selector && ++puts >= f.first_failing_put) {
      return E_FAIL_STATUS;
    }
    return std::nullopt;
  });
  std::vector<uint8_t> image = testing::pattern(1000, 5);
  DownloadReport bytes;
  DownloadJob job{.image = image, .flash_type = f.type, .reset_after = false};
  bytes.attach(job);
  const Result result = f.download(fc, job);
  EXPECT_EQ(result, kFail);
  EXPECT_EQ(result.cause(), f.cause);
}

INSTANTIATE_TEST_SUITE_P(
    Families, StreamStepFailure,
    ::testing::Values(StepFailure{"DfuBlock",
                                  {"--family", "j", "--flash-type", "134"},
                                  134,
                                  families::dfu_stream::download_dfu,
                                  protocol::XU_DFU_ACCESS_CONTROL,
                                  3,
                                  "writing block 2: status 0x80004005"},
                      StepFailure{"DfuOpen",
                                  {"--family", "j", "--flash-type", "134"},
                                  134,
                                  families::dfu_stream::download_dfu_puma,
                                  protocol::XU_ISP_ENABLE,
                                  1,
                                  "opening the loader: status 0x80004005"},
                      StepFailure{"LoaderStreamBlock",
                                  {"--family", "m", "--flash-type", "254"},
                                  kFlashTypeParallel16,
                                  [](FlashCamera& fc, DownloadJob& job) {
                                    return families::loader_image::download_loader_stream(fc, job, 30);
                                  },
                                  protocol::XU_DFU_ACCESS_CONTROL,
                                  5,
                                  "writing block 4: status 0x80004005"},
                      StepFailure{"ParallelFlashSequence",
                                  {"--family", "l", "--flash-type", "254"},
                                  kFlashTypeParallel16,
                                  [](FlashCamera& fc, DownloadJob& job) {
                                    return families::parallel_flash::download_staged_parallel_flash(fc, job, 'P', 'R');
                                  },
                                  protocol::XU_PARALLEL_SEQUENCE,
                                  1,
                                  "sending the parallel flash's command sequences: status 0x80004005"}),
    [](const ::testing::TestParamInfo<StepFailure>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace burnbox::flash
