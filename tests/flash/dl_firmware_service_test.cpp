#include <gtest/gtest.h>

#include <algorithm>

#include "base/trace.h"
#include "dl_bench.h"
#include "dl_images.h"
#include "download/download_firmware.h"
#include "flash/flash_camera.h"

namespace burnbox::flash {
namespace {

using testing::DownloadBench;
using testing::family_image;
using testing::Ids;

// The size is checked first, so that std::equal never reads past a flash that is too short. A
// longer flash passes, whatever surrounds the image.
bool flash_holds(const std::vector<uint8_t>& flash, std::span<const uint8_t> image, size_t at = 0) {
  return flash.size() >= at + image.size() && std::equal(image.begin(), image.end(), flash.begin() + at);
}

struct FamilyCase {
  char family;
  std::vector<std::string> plug;
  FlashType flash_type;
};

class FirmwareServiceDownload : public DownloadBench {};

// Every family that burns through download_firmware, with a 64 KiB image of
// its own layout: the flash holds exactly the (patched) image, the status
// bytes end at 25/100, and the camera comes back running the image.
TEST_F(FirmwareServiceDownload, EachFamilyBurnsTheImageAndBootsIt) {
  const FamilyCase cases[] = {
      {'f', {"--family", "f", "--flash-type", "137"}, 137},
      {'g', {"--family", "g", "--flash-type", "134", "--block", "4096"}, 134},
      {'h', {"--family", "h", "--flash-type", "127"}, 127},
      {'i', {"--family", "i", "--flash-type", "170"}, 170},
      {'j', {"--family", "j", "--flash-type", "134"}, 134},
      {'k', {"--family", "k", "--flash-type", "137"}, 137},
      {'m', {"--family", "m", "--flash-type", "127", "--transport", "tunnel"}, 127},
      {'n', {"--family", "n", "--flash-type", "145"}, 145},
      {'o', {"--family", "o", "--flash-type", "145"}, 145},
      {'o', {"--family", "o", "--flash-type", "145", "--reg", "0x2051=0x40"}, 145},
  };
  uint32_t port = 1;
  for (const FamilyCase& c : cases) plug(port++, c.plug);
  open_bench();
  port = 1;
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(std::string("family ") + c.family + " on port " + std::to_string(port));
    const Ids ids{0x1B40, static_cast<uint16_t>(0x7000 + port), static_cast<uint16_t>(0x0100 + port)};
    std::vector<uint8_t> image = family_image(c.family, ids);
    auto cam = open_camera(port);
    ASSERT_NE(cam, nullptr);
    FlashCamera fc(*cam);
    ASSERT_EQ(camera::letter(fc.family()), c.family);
    DownloadReport bytes;
    DownloadJob job{.image = image, .flash_type = c.flash_type};
    bytes.attach(job);
    EXPECT_EQ(download::download_firmware(fc, job), kOk);
    EXPECT_EQ(bytes.status, kDownloadFinished);
    EXPECT_EQ(bytes.percentage, kPercentDone);

    auto back = wait_for_ids(port, ids.vid, ids.pid);
    ASSERT_TRUE(back.has_value()) << "the camera does not run the new image";
    EXPECT_EQ(back->identity.bcd_device, ids.bcd);
    std::vector<uint8_t> flash = this->flash(port);
    // A two-bank part takes the image into the bank it did not run from.
    const bool two_banks = std::find(c.plug.begin(), c.plug.end(), "0x2051=0x40") != c.plug.end();
    const size_t at = two_banks ? flash.size() / 2 : 0;
    EXPECT_TRUE(flash_holds(flash, image, at)) << "the flash does not hold the image";
    if (testing::family_image_has_strings(c.family)) {
      EXPECT_EQ(strings(port), std::vector<std::string>(testing::kImageStrings.begin(), testing::kImageStrings.end()));
    }
    ++port;
  }
}

// Family 'n' restarts into its loader only for an image that suits the
// flash's layout: one that carries a loader stage of its own is refused
// before the restart, the flash as it was, and the refusal says why.
TEST_F(FirmwareServiceDownload, FamilyNRefusesAnImageThatDoesNotFitItsLayout) {
  plug(1, {"--family", "n", "--flash-type", "145"});
  open_bench();
  const std::vector<uint8_t> before = this->flash(1);
  std::vector<uint8_t> image = family_image('n', {0x1B40, 0x7001, 0x0101});
  image[0x100] = 'D';
  image[0x101] = 'Z';
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  FlashCamera fc(*cam);
  DownloadReport bytes;
  DownloadJob job{.image = image, .flash_type = 145};
  bytes.attach(job);
  const Result result = download::download_firmware(fc, job);
  EXPECT_EQ(result, kFail);
  EXPECT_EQ(result.cause(), "restarting into the loader: the image does not fit the camera's flash layout");
  EXPECT_EQ(this->flash(1), before);
}

}  // namespace
}  // namespace burnbox::flash
