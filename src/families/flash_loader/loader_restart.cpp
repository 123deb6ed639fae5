#include "families/flash_loader/loader_restart.h"

#include <string>
#include <utility>

#include "base/clock.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/result.h"
#include "base/trace.h"
#include "camera/count_cameras.h"
#include "camera/register_map.h"
#include "flash/camera_refind.h"
#include "flash/command_table.h"
#include "flash/command_table_loader.h"
#include "flash/flash_camera.h"
#include "flash/flash_type_table.h"
#include "flash/register32.h"
#include "image/flash_reader.h"
#include "image/image_view.h"

namespace burnbox::families::flash_loader {
namespace {

constexpr uint8_t kFlashLoaderRequest = 0x78;

constexpr uint32_t kVersionMarkAddress = flash::kFlashInControllerSpace + 0x6000;
constexpr size_t kImageVersionByte = 0x6003;

constexpr uint32_t kRefusedSleep_ms = 1000;
constexpr uint32_t kAfterRequest_ms = 1000;
constexpr uint32_t kAfterRefind_ms = 300;

struct Request {
  uint16_t address = 0;
  uint8_t value = 0;
  bool refused = false;
};

constexpr Request kRomLoader{.address = camera::reg::kModeRequest, .value = camera::reg::kRomLoaderRequest};
constexpr Request kFlashLoader{.address = camera::reg::kStageRequest, .value = kFlashLoaderRequest};
constexpr Request kRefused{.refused = true};

bool has(const image::ImageView& image, size_t offset, char a, char b) {
  return image.matches(offset, {static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
}

// The flash's own loader stage takes the image when the camera's stage is
// not newer than the image's.
Request staged_request(flash::XuLink& link, const image::ImageView& image, uint8_t variant) {
  const bool full_layout =
      has(image, 0x100, 'C', 'Y') && has(image, 0x8100, 'D', 'Z') && image.matches(0x6000, {'P', 'R', 'O'});
  if (!full_layout) return kFlashLoader;
  std::array<uint8_t, 4> mark{};
  discard(flash::read_register32(link, kVersionMarkAddress, mark),
          "a failed read leaves no mark, which asks for the flash loader: the safe way");
  const bool camera_mark = mark[3] == 'P' && mark[2] == 'R' && mark[1] == 'O';
  if (camera_mark && variant >= image.byte(kImageVersionByte).value_or(0xFF)) return kFlashLoader;
  return kRomLoader;
}

Request choose_request(flash::XuLink& link, const flash::DownloadJob& job, uint8_t chip, uint8_t stage,
                       uint8_t variant) {
  if (job.operator_override) return kRomLoader;
  const image::ImageView image(job.image);
  const bool staged_camera = (stage & camera::reg::kTwoStageBit) != 0 || (variant & camera::reg::kStagedLayoutBit) != 0;
  if (chip != 0 && chip != 2) {
    if (staged_camera) return staged_request(link, image, variant);
    if (has(image, 0x100, 'D', 'Z') || has(image, 0x7100, 'D', 'Z')) return kRefused;
    return kRomLoader;
  }
  if (has(image, 0x100, 'D', 'Z') || (has(image, 0x100, 'C', 'Y') && has(image, 0x7000, 'C', 'Y')) ||
      has(image, 0x8100, 'D', 'Z')) {
    return kRefused;
  }
  return kRomLoader;
}

LoaderRestart failed(const flash::DownloadJob& job, std::string why) {
  flash::report_bytes(job, flash::kDownloadFailed, flash::kPercentDone);
  return {.result = Result(kFail, std::move(why)), .flash_type = job.flash_type};
}

}  // namespace

LoaderRestart restart_into_loader(flash::FlashCamera& fc, const flash::DownloadJob& job, uint8_t stage,
                                  uint8_t variant) {
  flash::XuLink* link = fc.link();
  camera::CameraIdentity before;
  discard(fc.cam().read_identity(before), "a camera without an identity is not found again, and the restart fails");
  uint8_t chip = 0;
  discard(link->read_register(camera::reg::kChipIdentity, chip),
          "a failed read leaves 0, which no revision's request fits: the restart is refused");

  const Request request = choose_request(*link, job, chip, stage, variant);
  if (request.refused) {
    trace("image does not fit the camera's flash layout\n");
    clock::sleep_ms(kRefusedSleep_ms);
    return failed(job, "the image does not fit the camera's flash layout");
  }
  discard(link->write_register(request.address, request.value),
          "a request not taken leaves the camera where it is, and it is not found as the loader");
  discard(fc.cam().close(), "close always succeeds");
  fc.rebind();
  clock::sleep_ms(kAfterRequest_ms);
  if (flash::refind_by_location(fc, before) != kOk) {
    return failed(job, "the camera was not found at its location again after the restart into its loader");
  }

  clock::sleep_ms(kAfterRefind_ms);
  LoaderRestart restart{.result = kOk, .flash_type = job.flash_type};
  if (restart.flash_type == flash::kFlashTypeUnknown) restart.flash_type = flash::kFlashTypeCustom;
  link = fc.link();
  discard(flash::set_flash_type(fc.flash_context(*link, restart.flash_type)),
          "a loader left with an unknown part fails its checksum or the read-back");
  // The loader must never erase the whole chip on its own.
  const uint8_t chip_erase_slot = flash::CHIP_ERASE + 1;
  discard(link->put_property(protocol::XU_FLASH_SLOT, 1, &chip_erase_slot),
          "best effort: the restart goes on without the guard");
  discard(link->put_property(protocol::XU_FLASH_SLOT_VALUE, 1, &flash::kUnusedCommand),
          "best effort: the restart goes on without the guard");
  return restart;
}

}  // namespace burnbox::families::flash_loader
