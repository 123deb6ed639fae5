#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "base/protocol.h"
#include "base/status.h"
#include "dl_bench.h"
#include "dl_images.h"
#include "dl_link_spy.h"
#include "download/download_firmware.h"
#include "families/dfu_stream/download_dfu.h"
#include "families/parallel_flash/download_staged_parallel_flash.h"
#include "flash/flash_camera.h"
#include "flash/flash_type_table.h"
#include "sim/bench_port.h"
#include "sim/boot_image.h"
#include "sim/chip_profile.h"

namespace burnbox::flash {
namespace {

using testing::DownloadBench;
using testing::family_image;
using testing::Ids;

struct MatrixFamily {
  char family;
  std::vector<std::string> plug;
  FlashType type;
};

struct FaultKind {
  const char* name;
  std::vector<std::string> (*arm)(uint64_t transfer);
  bool persistent;
};

const FaultKind kFaultKinds[] = {
    {"a failing transfer",
     [](uint64_t k) {
       return std::vector<std::string>{"--fail-transfer", std::to_string(k), "--status", "0x80004005"};
     },
     false},
    {"a camera that stopped working for one transfer",
     [](uint64_t k) {
       return std::vector<std::string>{"--fail-transfer", std::to_string(k)};
     },
     false},
    {"failing transfers from here on",
     [](uint64_t k) {
       return std::vector<std::string>{"--fail-transfer", std::to_string(k), "--count",
                                       "1000000",         "--status",        "0x80004005"};
     },
     true},
    {"power lost",
     [](uint64_t k) {
       return std::vector<std::string>{"--drop-at", std::to_string(k)};
     },
     true},
};

// Small images, so that every transfer of a download can be faulted in
// turn: header images, which every family's controller boots, and the
// configuration-block layout of family 'n'.
std::vector<uint8_t> matrix_image(char family, Ids ids) {
  if (family == 'n') return family_image('n', ids, 0x2400);
  return sim::testing::header_image(ids, testing::kImageStrings, 0x1100);
}

// The transfers one download takes (every register access is two), and
// the first that comes after the first block was read back and confirmed:
// from there on only the flash protection and the restart remain.
struct DownloadTransfers {
  uint64_t total = 0;
  uint64_t confirmed = 0;
};

DownloadTransfers transfers_of(const std::vector<testing::SpiedTransfer>& log) {
  DownloadTransfers n;
  for (const testing::SpiedTransfer& t : log) {
    n.total += (t.kind == 'r' || t.kind == 'w') ? 2 : 1;
    if (t.kind == 'g' && t.selector_or_register == protocol::XU_FLASH_BLOCK) n.confirmed = n.total + 1;
  }
  return n;
}

// Every transfer up to the confirmation, and a sample of those after it.
bool faulted(uint64_t k, const DownloadTransfers& n) { return k <= n.confirmed || k % 5 == 0 || k == n.total; }

class FaultMatrix : public DownloadBench, public ::testing::WithParamInterface<MatrixFamily> {
 protected:
  // A camera on port 1 holding `old`, opened, then the faults armed.
  std::unique_ptr<camera::Camera> fresh_camera(const std::vector<uint8_t>& old, std::vector<std::string> faults) {
    std::string output;
    sim({"unplug", "--port", "1"}, &output);
    plug(1, GetParam().plug, old);
    if (auto* bench = dynamic_cast<sim::BenchPort*>(&port())) bench->reload();
    auto cam = open_camera(1);
    if (cam && !faults.empty()) fault(1, faults);
    return cam;
  }

  // What the controller would run from this flash after a restart.
  sim::BootResult boots(const std::vector<uint8_t>& flash) {
    return sim::boot_camera(sim::chip_profile(GetParam().family), flash, sim::BootTarget::kNormal, {});
  }
};

// Every transfer of a family's download fails in turn, once and for good,
// with a plain error, with the status of a camera that stopped working, and
// by losing power. The tool never crashes or hangs; a download that reports
// success leaves the image in the flash; a persistent fault ends in failure;
// and after a failure the flash boots the old image or the boot code, or
// holds the whole new image, never a half-written one.
TEST_P(FaultMatrix, EveryTransferFailsInTurn) {
  const MatrixFamily& f = GetParam();
  const Ids old_ids{0x1B40, 0x7B01, 0x0100};
  const Ids new_ids{0x1B40, 0x7B02, 0x0200};
  const std::vector<uint8_t> old = matrix_image(f.family, old_ids);
  const std::vector<uint8_t> fresh = matrix_image(f.family, new_ids);
  plug(1, f.plug, old);
  open_bench();

  DownloadTransfers counted;
  {
    auto cam = fresh_camera(old, {});
    ASSERT_NE(cam, nullptr);
    FlashCamera fc(*cam);
    auto log = testing::spy_on(fc);
    std::vector<uint8_t> image = fresh;
    DownloadJob job{.image = image, .flash_type = f.type};
    ASSERT_EQ(download::download_firmware(fc, job), kOk);
    counted = transfers_of(*log);
  }
  int passed = 0;
  int failed = 0;
  for (const FaultKind& kind : kFaultKinds) {
    for (uint64_t k = 1; k <= counted.total; ++k) {
      if (!faulted(k, counted)) continue;
      SCOPED_TRACE(std::string(kind.name) + " at transfer " + std::to_string(k));
      auto cam = fresh_camera(old, kind.arm(k));
      ASSERT_NE(cam, nullptr);
      FlashCamera fc(*cam);
      std::vector<uint8_t> image = fresh;
      DownloadJob job{.image = image, .flash_type = f.type};
      const Status result = download::download_firmware(fc, job).status();
      const std::vector<uint8_t> flash = this->flash(1);
      const bool holds_new = std::equal(image.begin(), image.end(), flash.begin());
      if (result == kOk) {
        ++passed;
        EXPECT_TRUE(holds_new) << "a download that passed must leave the image";
        EXPECT_FALSE(kind.persistent && k < counted.confirmed) << "a persistent fault cannot pass";
        continue;
      }
      ++failed;
      const sim::BootResult boot = boots(flash);
      const bool old_image = boot.state == sim::BootState::kImage && boot.identity.pid == old_ids.pid;
      const bool boot_code = boot.state != sim::BootState::kImage;
      EXPECT_TRUE(old_image || boot_code || holds_new)
          << "boots " << std::hex << boot.identity.vid << ":" << boot.identity.pid << " from a half-written flash";
    }
  }
  std::printf("family %c: %llu transfers, %d faulted downloads passed, %d failed\n", f.family,
              static_cast<unsigned long long>(counted.total), passed, failed);
}

INSTANTIATE_TEST_SUITE_P(Families, FaultMatrix,
                         ::testing::Values(MatrixFamily{'f', {"--family", "f", "--flash-type", "137"}, 137},
                                           MatrixFamily{'g', {"--family", "g", "--flash-type", "137"}, 137},
                                           MatrixFamily{'h', {"--family", "h", "--flash-type", "127"}, 127},
                                           MatrixFamily{'i', {"--family", "i", "--flash-type", "170"}, 170},
                                           MatrixFamily{'k', {"--family", "k", "--flash-type", "137"}, 137},
                                           MatrixFamily{'m', {"--family", "m", "--flash-type", "127"}, 127},
                                           MatrixFamily{'n', {"--family", "n", "--flash-type", "145"}, 145},
                                           MatrixFamily{'o', {"--family", "o", "--flash-type", "145"}, 145}),
                         [](const ::testing::TestParamInfo<MatrixFamily>& param) {
                           return std::string("Family_") + param.param.family;
                         });

// The stream families leave the flash to their loader, which takes the image
// only when its checksum matches: every transfer of a download fails in turn
// here too. A download that reports success leaves the image in the flash, a
// persistent fault before the checksum was confirmed ends in failure, and
// nothing crashes or hangs.
struct StreamFamily {
  char family;
  std::vector<std::string> plug;
  FlashType type;
  Result (*download)(FlashCamera&, DownloadJob&);
  std::vector<uint8_t> (*old_flash)();
};

class StreamFaultMatrix : public DownloadBench, public ::testing::WithParamInterface<StreamFamily> {
 protected:
  std::unique_ptr<camera::Camera> fresh_camera(std::vector<std::string> faults) {
    sim({"unplug", "--port", "1"});
    plug(1, GetParam().plug, GetParam().old_flash());
    if (auto* bench = dynamic_cast<sim::BenchPort*>(&port())) bench->reload();
    auto cam = open_camera(1);
    if (cam && !faults.empty()) fault(1, faults);
    return cam;
  }
};

TEST_P(StreamFaultMatrix, EveryTransferFailsInTurn) {
  const StreamFamily& f = GetParam();
  const std::vector<uint8_t> fresh = family_image(f.family, {0x1B40, 0x7B03, 0x0300}, 0x3000);
  plug(1, f.plug, f.old_flash());
  open_bench();
  uint64_t total = 0;
  uint64_t confirmed = 0;  // the last transfer that the loader's session needs
  {
    auto cam = fresh_camera({});
    ASSERT_NE(cam, nullptr);
    FlashCamera fc(*cam);
    auto log = testing::spy_on(fc);
    std::vector<uint8_t> image = fresh;
    DownloadJob job{.image = image, .flash_type = f.type};
    ASSERT_EQ(f.download(fc, job), kOk);
    for (const testing::SpiedTransfer& t : *log) {
      total += (t.kind == 'r' || t.kind == 'w') ? 2 : 1;
      // The session closes with puts; the restart's register writes follow.
      if (t.kind == 'p') confirmed = total;
    }
  }
  for (const FaultKind& kind : kFaultKinds) {
    for (uint64_t k = 1; k <= total; ++k) {
      SCOPED_TRACE(std::string(kind.name) + " at transfer " + std::to_string(k));
      auto cam = fresh_camera(kind.arm(k));
      ASSERT_NE(cam, nullptr);
      FlashCamera fc(*cam);
      std::vector<uint8_t> image = fresh;
      DownloadJob job{.image = image, .flash_type = f.type};
      const Result result = f.download(fc, job);
      if (!result.ok()) {
        EXPECT_NE(result.cause(), "failed") << "a failure says which step failed";
        continue;
      }
      const std::vector<uint8_t> flash = this->flash(1);
      EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()))
          << "a download that passed must leave the image";
      EXPECT_FALSE(kind.persistent && k <= confirmed) << "a persistent fault cannot pass";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, StreamFaultMatrix,
    ::testing::Values(StreamFamily{'j',
                                   {"--family", "j", "--flash-type", "134"},
                                   134,
                                   families::dfu_stream::download_dfu,
                                   [] {
                                     return matrix_image('k', {0x1B40, 0x7B01, 0x0100});
                                   }},
                      StreamFamily{'l',
                                   {"--family", "l", "--flash-type", "254"},
                                   kFlashTypeParallel16,
                                   [](FlashCamera& fc, DownloadJob& job) {
                                     return families::parallel_flash::download_staged_parallel_flash(fc, job, 'P', 'R');
                                   },
                                   [] { return std::vector<uint8_t>{}; }}),
    [](const ::testing::TestParamInfo<StreamFamily>& param) { return std::string("Family_") + param.param.family; });

}  // namespace
}  // namespace burnbox::flash
