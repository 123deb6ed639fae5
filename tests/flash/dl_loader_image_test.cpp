#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/protocol.h"
#include "base/status.h"
#include "dl_bench.h"
#include "dl_link_spy.h"
#include "download/download_loader_image.h"
#include "flash/flash_camera.h"
#include "sim/bench_port.h"

namespace burnbox::flash {
namespace {

using testing::DownloadBench;

struct LoaderFamily {
  char family;
  FlashType type;
};

class LoaderImageMark : public DownloadBench, public ::testing::WithParamInterface<LoaderFamily> {
 protected:
  std::vector<std::string> plugged() const {
    return {"--family", std::string(1, GetParam().family), "--flash-type", std::to_string(GetParam().type.number())};
  }
};

// The loader image ends with the mark that makes the camera boot it. A mark
// the camera did not take fails the download, which would otherwise pass
// while the camera comes back in its boot code.
TEST_P(LoaderImageMark, AMarkThatWasNotWrittenFailsTheDownload) {
  plug(1, plugged());
  open_bench();
  // The transfers of a download that goes well: the mark is the first
  // write after the loader's checksum was read.
  uint64_t mark = 0;
  {
    auto cam = open_camera(1);
    ASSERT_NE(cam, nullptr);
    FlashCamera fc(*cam);
    auto log = testing::spy_on(fc);
    ASSERT_EQ(download::download_loader_image(fc, GetParam().type), kOk);
    uint64_t n = 0;
    bool checksum_read = false;
    for (const testing::SpiedTransfer& t : *log) {
      n += (t.kind == 'r' || t.kind == 'w') ? 2 : 1;
      if (t.kind == 'g' && t.selector_or_register == protocol::XU_DFU_CHECKSUM) checksum_read = true;
      if (checksum_read && mark == 0 && (t.kind == 'p' || t.kind == 'w')) mark = n;
    }
  }
  ASSERT_NE(mark, 0u) << "the download marks the loader";

  sim({"unplug", "--port", "1"});
  plug(1, plugged());
  if (auto* bench = dynamic_cast<sim::BenchPort*>(&port())) bench->reload();
  auto cam = open_camera(1);
  ASSERT_NE(cam, nullptr);
  fault(1, {"--fail-transfer", std::to_string(mark), "--status", "0x80004005"});
  FlashCamera fc(*cam);
  EXPECT_EQ(download::download_loader_image(fc, GetParam().type), kFail);
}

INSTANTIATE_TEST_SUITE_P(Families, LoaderImageMark,
                         ::testing::Values(LoaderFamily{'h', 127}, LoaderFamily{'i', 170}, LoaderFamily{'k', 137}),
                         [](const ::testing::TestParamInfo<LoaderFamily>& param) {
                           return std::string("Family_") + param.param.family;
                         });

}  // namespace
}  // namespace burnbox::flash
