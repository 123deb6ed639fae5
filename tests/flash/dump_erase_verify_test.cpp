#include <gtest/gtest.h>

#include <algorithm>

#include "base/discard.h"
#include "base/protocol.h"
#include "dl_bench.h"
#include "dl_images.h"
#include "dl_link_spy.h"
#include "download/download_firmware.h"
#include "download/verify.h"
#include "download/write_range.h"
#include "flash/erase_flash.h"
#include "flash/flash_camera.h"
#include "flash/parallel_read.h"
#include "flash/read_flash.h"
#include "flash/read_range.h"

namespace burnbox::flash {
namespace {

using testing::DownloadBench;
using testing::family_image;
using testing::SpiedTransfer;

bool all_erased(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

class DumpEraseVerify : public DownloadBench {};

// Erase covers the type's size, clears the protection a download left
// behind first, and on a two-bank controller erases both banks and gives the
// bank register back.
TEST_F(DumpEraseVerify, EraseCoversTheWholePartEvenAfterAProtectingDownload) {
  std::vector<uint8_t> old = testing::pattern(0x10000, 3);
  plug(1, {"--family", "f", "--flash-type", "137"});
  plug(2, {"--family", "o", "--flash-type", "145", "--reg", "0x2051=0x40"}, testing::pattern(0x20000, 5));
  plug(3, {"--family", "k", "--flash-type", "172"}, testing::pattern(0x8000, 7));
  plug(4, {"--family", "k", "--flash", "EF3011"}, old);
  open_bench();
  {
    auto cam = open_camera(1);
    FlashCamera fc(*cam);
    std::vector<uint8_t> image = family_image('f', {0x1B40, 0x7601, 0x0107});
    DownloadJob job{.image = image, .flash_type = 137, .reset_after = false};
    ASSERT_EQ(download::download_firmware(fc, job), kOk);
    EXPECT_EQ(erase_flash(fc, 137), kOk);
  }
  EXPECT_TRUE(all_erased(flash(1))) << "a protected part erases nothing";

  {
    auto cam = open_camera(2);
    FlashCamera fc(*cam);
    uint8_t bank_before = 0xEE;
    discard(fc.link()->read_register(0x2C09, bank_before), "the values are compared below; a failed read leaves 0xEE");
    EXPECT_EQ(erase_flash(fc, 145), kOk);
    uint8_t bank_after = 0xEE;
    discard(fc.link()->read_register(0x2C09, bank_after), "the values are compared below; a failed read leaves 0xEE");
    EXPECT_EQ(bank_after, bank_before);
  }
  EXPECT_TRUE(all_erased(flash(2))) << "both banks";

  struct SectorCount {
    uint32_t port;
    FlashType type;
    size_t sectors;
  };
  for (SectorCount c : {SectorCount{3, 172, 8}, SectorCount{4, 120, 32}}) {
    auto cam = open_camera(c.port);
    FlashCamera fc(*cam);
    auto log = testing::spy_on(fc);
    EXPECT_EQ(erase_flash(fc, c.type), kOk);
    EXPECT_EQ(testing::puts_on(*log, protocol::XU_SECTOR_ERASE).size(), c.sectors) << int(c.type.number());
  }
}

// The dump read returns what the flash holds: through the flash service on
// every family but 'n'; on family 'n' from the end of the loader of a
// two-stage layout (from 0 with Shift and Control held), and through the
// controller's loader for a flash without the layout.
TEST_F(DumpEraseVerify, DumpReadsWhatTheFlashHolds) {
  std::vector<uint8_t> plain = testing::pattern(0x20000, 11);
  std::vector<uint8_t> staged = testing::pattern(0x20000, 13);
  staged[0x100] = 'C', staged[0x101] = 'Y';
  staged[0x7000] = 'C', staged[0x7001] = 'Y';
  staged[0x7064] = 0, staged[0x7065] = 0, staged[0x7066] = 0x80, staged[0x7067] = 0;
  std::vector<uint8_t> loader_read = testing::pattern(0x20000, 17);
  loader_read[0x100] = 0;
  plug(1, {"--family", "i", "--flash-type", "137", "--block", "4096"}, plain);
  plug(2, {"--family", "n", "--flash-type", "145"}, staged);
  plug(3, {"--family", "n", "--flash-type", "145"}, loader_read);
  open_bench();

  std::vector<uint8_t> out(0x20000);
  {
    auto cam = open_camera(1);
    FlashCamera fc(*cam);
    auto log = testing::spy_on(fc);
    ASSERT_EQ(read_flash(fc, out, 137, 0x20000), kOk);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(testing::puts_on(*log, protocol::XU_FLASH_ADDRESS).size(), 1u)
        << "4096-byte blocks: the service advances the address itself";
    std::vector<uint8_t> sector(4096);
    ASSERT_EQ(read_sector(fc, sector, 15, 137), kOk);
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), plain.begin() + 0xF000));
    EXPECT_EQ(read_sector(fc, sector, 15, 99), kUnsupported);
  }
  {
    auto cam = open_camera(2);
    FlashCamera fc(*cam);
    std::vector<uint8_t> stage(0x20000, 0);
    ASSERT_EQ(read_flash(fc, stage, 145, 0x20000), kOk);
    EXPECT_TRUE(std::equal(staged.begin() + 0x8000, staged.end(), stage.begin())) << "from the loader's end";
    ASSERT_EQ(read_flash(fc, stage, 145, 0x20000, /*operator_override=*/true), kOk);
    EXPECT_TRUE(std::equal(staged.begin(), staged.begin() + 0x18000, stage.begin())) << "from 0 with the keys held";
  }
  {
    auto cam = open_camera(3);
    FlashCamera fc(*cam);
    std::vector<uint8_t> whole(0x20000, 0);
    ASSERT_EQ(read_flash(fc, whole, 145, 0x20000), kOk);
    EXPECT_EQ(whole, loader_read);
    EXPECT_EQ(fc.link(), nullptr) << "the camera was left to restart";
  }
}

// The multi-camera compare masks what differs from camera to camera.
TEST_F(DumpEraseVerify, ComparesMaskPerCameraAreas) {
  std::vector<uint8_t> image = family_image('h', {0x1B40, 0x7701, 0x0108});
  plug(1, {"--family", "h", "--flash-type", "137", "--block", "4096"}, image);
  open_bench();
  auto cam = open_camera(1);
  FlashCamera fc(*cam);
  std::vector<uint8_t> work(0x10000);
  EXPECT_EQ(download::compare_with_flash(*fc.link(), image, work, 0x10000, 137, camera::FamilyCode::kH), kOk);
  std::vector<uint8_t> other = image;
  other[0x4123] ^= 0xFF;
  other[0x501F] ^= 0xFF;
  EXPECT_EQ(download::compare_with_flash(*fc.link(), other, work, 0x10000, 137, camera::FamilyCode::kH), kOk)
      << "per-camera areas";
  other[0x1000] ^= 0xFF;
  other[0x3000] ^= 0xFF;
  const Result differs = download::compare_with_flash(*fc.link(), other, work, 0x10000, 137, camera::FamilyCode::kH);
  EXPECT_EQ(differs, kFail);
  EXPECT_EQ(differs.cause(), "the flash differs from the image, last at 0x3000");
}

// The range rewrite of the string block: erased and written in transfer
// blocks, or as interleaved pages on a 32-byte page part.
TEST_F(DumpEraseVerify, RangeRewriteReplacesOnlyItsRange) {
  std::vector<uint8_t> old = testing::pattern(0x10000, 23);
  plug(1, {"--family", "k", "--flash-type", "137"}, old);
  plug(2, {"--family", "f", "--flash-type", "166"}, old);
  open_bench();
  std::vector<uint8_t> block = testing::pattern(0x10000, 29);
  for (uint32_t port : {1u, 2u}) {
    auto cam = open_camera(port);
    FlashCamera fc(*cam);
    ReportByte status{0};
    ReportByte percentage{0};
    PolledProgress progress({.status = &status, .percentage = &percentage});
    EXPECT_EQ(
        download::write_range(*fc.link(), block, port == 1 ? FlashType{137} : FlashType{166}, 0xE000, 0xF000, progress),
        kOk);
    EXPECT_EQ(status, kDownloadWriting);
    std::vector<uint8_t> flash = this->flash(port);
    EXPECT_TRUE(std::equal(block.begin() + 0xE000, block.begin() + 0xF000, flash.begin() + 0xE000)) << port;
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + 0xE000, flash.begin())) << port;
    EXPECT_TRUE(std::equal(old.begin() + 0xF000, old.end(), flash.begin() + 0xF000)) << port;
  }
}

// A range rewrite that loses transfers fails, on both write paths, instead of
// leaving a string block half written behind a success.
TEST_F(DumpEraseVerify, RangeRewriteFailsWhenItsTransfersFail) {
  const std::vector<uint8_t> old = testing::pattern(0x10000, 23);
  plug(1, {"--family", "k", "--flash-type", "137"}, old);
  plug(2, {"--family", "f", "--flash-type", "166"}, old);
  open_bench();
  const std::vector<uint8_t> block = testing::pattern(0x10000, 29);
  for (uint32_t port : {1u, 2u}) {
    auto cam = open_camera(port);
    ASSERT_NE(cam, nullptr);
    FlashCamera fc(*cam);
    fault(port, {"--fail-transfer", "4", "--count", "100000", "--status", "0x80004005"});
    ReportByte status{0};
    ReportByte percentage{0};
    PolledProgress progress({.status = &status, .percentage = &percentage});
    EXPECT_NE(
        download::write_range(*fc.link(), block, port == 1 ? FlashType{137} : FlashType{166}, 0xE000, 0xF000, progress),
        kOk)
        << port;
  }
}

// Parallel parts behind the loader read back through their own selectors.
TEST_F(DumpEraseVerify, ParallelReadsReturnTheParallelFlash) {
  std::vector<uint8_t> image = family_image('l', {0x1B40, 0x7801, 0x0109}, 0x10000);
  plug(1, {"--family", "l", "--flash-type", "254"}, image);
  std::vector<uint8_t> other = testing::pattern(0x20000, 21);
  plug(2, {"--family", "m", "--flash-type", "255"}, other);
  open_bench();
  {
    auto cam = open_camera(1);
    ASSERT_NE(cam, nullptr);
    FlashCamera fc(*cam);
    std::vector<uint8_t> out(0x10000);
    ASSERT_TRUE(read_parallel(*fc.link(), out, 0x10000));
    EXPECT_EQ(out, image);
    std::vector<uint8_t> work(0x10000);
    EXPECT_EQ(download::compare_with_flash(*fc.link(), image, work, 0x10000, 254, camera::FamilyCode::kL), kOk);
  }
  auto cam = open_camera(2);
  ASSERT_NE(cam, nullptr);
  FlashCamera fc(*cam);
  std::vector<uint8_t> out(kParallelDumpSize);
  ASSERT_TRUE(dump_parallel(*fc.link(), out));
  EXPECT_EQ(out, other);
}

// On every family that runs the flash service: a burned image dumps back
// whole, verifies over its region, and erases to a blank part.
class EveryFamily : public DownloadBench, public ::testing::WithParamInterface<char> {};

TEST_P(EveryFamily, BurnDumpVerifyErase) {
  const char family = GetParam();
  constexpr uint8_t kType = 145;
  plug(1, {"--family", std::string(1, family), "--flash-type", std::to_string(kType)});
  open_bench();
  std::vector<uint8_t> image = family_image(family, {0x1B40, 0x7701, 0x0101}, 0x10000);
  {
    auto cam = open_camera(1);
    ASSERT_NE(cam, nullptr);
    FlashCamera fc(*cam);
    DownloadJob job{.image = image, .flash_type = kType, .reset_after = false};
    ASSERT_EQ(download::download_firmware(fc, job), kOk);
  }
  close_bench();
  open_bench();
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  FlashCamera fc(*cam);
  std::vector<uint8_t> dumped(image.size(), 0);
  if (family != 'n') {  // family 'n' dumps through its loader, covered above
    ASSERT_EQ(read_flash(fc, dumped, kType, static_cast<uint32_t>(dumped.size())), kOk);
    EXPECT_EQ(dumped, image);
  }
  std::vector<uint8_t> read_back(0x10000, 0);
  EXPECT_EQ(read_range(*fc.link(), read_back, kType, 0, 0x10000), kOk);
  EXPECT_TRUE(std::equal(read_back.begin(), read_back.end(), image.begin()));
  EXPECT_EQ(erase_flash(fc, kType), kOk);
  EXPECT_TRUE(all_erased(flash(1)));
}

INSTANTIATE_TEST_SUITE_P(Families, EveryFamily, ::testing::Values('f', 'g', 'h', 'i', 'j', 'k', 'm', 'n', 'o'),
                         [](const ::testing::TestParamInfo<char>& param) { return std::string(1, param.param); });

}  // namespace
}  // namespace burnbox::flash
