#include "download/download_firmware.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/discard.h"
#include "base/result.h"
#include "base/text.h"
#include "base/trace.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "download/download_page32.h"
#include "download/download_staged.h"
#include "download/flash_code.h"
#include "families/dfu_stream/download_dfu.h"
#include "families/flash_loader/after_download_settings.h"
#include "families/flash_loader/loader_restart.h"
#include "flash/block_transfer.h"
#include "flash/chip_reset.h"
#include "flash/command_table_loader.h"
#include "flash/flash_camera.h"
#include "flash/flash_detection.h"
#include "flash/flash_protection.h"
#include "flash/flash_service.h"
#include "flash/flash_type_table.h"
#include "image/flash_reader.h"

namespace burnbox::download {
namespace {

constexpr uint8_t kIspEnable = 1;

constexpr uint32_t kBeforeErase_ms = 500;
constexpr uint32_t kAfterLoaderRelease_ms = 1000;

// The boot marker: what address 0 holds until the real first block is
// written last. The controller's boot code does not take it for an image.
constexpr uint8_t kBootMarker = 0xF9;
constexpr size_t kConfigMarkOffset = 0x100;
constexpr uint8_t kConfigMarker[] = {0xC3, 0xD9};

constexpr flash::FlashType kLastLegacyType{10};
constexpr flash::FlashType kFlashType87{87};

// Byte 2 of the image tells families 'j', 'k', 'm' that the flash needs the
// custom or the older command set.
void patch_custom_code(flash::DownloadJob& job, camera::FamilyCode family) {
  const flash::FlashType type = job.flash_type;
  if (!camera::facts_of(family).window_route || job.image.size() < 3) return;
  if (type == kLastLegacyType || type == flash::kFlashTypeCustom) job.image[2] = 0x7F;
  if (type == kFlashType87) job.image[2] = 0x70;
}

class FirmwareServiceDownload {
 public:
  FirmwareServiceDownload(flash::FlashCamera& fc, flash::DownloadJob& job) : fc_(fc), job_(job) {}

  Result run();

 private:
  Result refuse(Result result) {
    flash::report_bytes(job_, flash::kDownloadFailed, flash::kPercentDone);
    return result;
  }
  void fail_writing() { flash::report_bytes(job_, flash::kDownloadFailed, flash::kPercentDone); }
  bool runs_flash_loader() const { return camera::runs_flash_loader(family_); }
  [[nodiscard]] Status sector_count(uint32_t& count);
  void prepare_service(flash::XuLink& link);
  [[nodiscard]] Status write_image(flash::XuLink& link);
  [[nodiscard]] Status write_marker(flash::XuLink& link, uint32_t block);
  [[nodiscard]] Status write_first_block(flash::XuLink& link, uint32_t block, const std::vector<uint8_t>& padded);
  Result finish(Result result);

  flash::FlashCamera& fc_;
  flash::DownloadJob& job_;
  camera::FamilyCode family_ = camera::FamilyCode::kUndecided;
  flash::FlashType type_{};
};

Result FirmwareServiceDownload::run() {
  flash::XuLink* link = fc_.link();
  family_ = link != nullptr ? link->family() : camera::FamilyCode::kUndecided;
  type_ = job_.flash_type;
  // A flash loader knows its flash part itself: the image is not patched for it.
  const bool through_loader = runs_flash_loader();
  if (!through_loader && !download_handles_type(type_)) {
    return refuse(Result(kUnsupported, format("the flash service does not download flash type %u", type_.number())));
  }
  if (camera::facts_of(family_).route == camera::DownloadRoute::kDfuStream)
    return families::dfu_stream::download_dfu(fc_, job_);
  if (!through_loader) patch_flash_code(job_.image, type_, family_);
  flash::report(job_, flash::kDownloadStarted, flash::kPercentStarted);
  trace("DL_INITIAL...5%%");

  if (writes_pages32(family_, type_) && !job_.image.empty()) {
    trace("MX32 download...");
    const Result written = download_page32(*link, job_).prefixed("writing in 32-byte pages");
    flash::reset_chip(*link);
    return written.ok() ? kOk : written.with_status(kFail);
  }
  if (job_.image.empty()) {
    trace("Download Data is NULL!");
    return refuse(Result(kFail, "the image is empty"));
  }
  if (link == nullptr) {
    trace("NULL pExt Pointer fail!");
    return refuse(Result(kFail, "the camera has no channel"));
  }
  if (!through_loader) {
    if (type_ != flash::kFlashTypeCustom) {
      const Result set = flash::set_flash_type(fc_.flash_context(*link, type_));
      if (!set.ok()) return refuse(set.prefixed("setting the flash type").with_status(kFail));
    }
    trace("SetFlashType ok");
    patch_custom_code(job_, family_);
  }

  uint8_t stage = 0;
  uint8_t variant = 0;
  discard(link->read_register(camera::reg::kStageRequest, stage),
          "failed reads leave 0: the single-stage layout, which the restart checks against the image");
  discard(link->read_register(camera::reg::kStagedLayout, variant),
          "failed reads leave 0: the single-stage layout, which the restart checks against the image");

  if (through_loader) {
    families::flash_loader::LoaderRestart restart =
        families::flash_loader::restart_into_loader(fc_, job_, stage, variant);
    if (!restart.result.ok()) return finish(restart.result.prefixed("restarting into the loader"));
    type_ = restart.flash_type;
    link = fc_.link();
  }

  uint32_t count = 0;
  if (Status sized = sector_count(count); sized != kOk) {
    return refuse(Result(sized, format("the whole flash of type %u has no known size", type_.number())));
  }

  const Result unprotected = flash::unprotect_flash(fc_.flash_context(*link, type_));
  if (through_loader && !unprotected.ok()) {
    return unprotected.prefixed("clearing the protection for the loader").with_status(kFail);
  }

  if ((through_loader && (stage & camera::reg::kTwoStageBit) != 0) || (variant & camera::reg::kStagedLayoutBit) != 0) {
    flash::DownloadJob staged = job_;
    staged.flash_type = type_;
    return finish(download_staged(*link, fc_.state(), staged).prefixed("writing the staged image"));
  }

  prepare_service(*link);
  clock::sleep_ms(kBeforeErase_ms);
  if (Status erased = flash::erase_sectors_retried(*link, 0, count); erased != kOk) {
    return finish(Result(erased).prefixed(format("erasing %u sectors", count)));
  }
  return finish(Result(write_image(*link)).prefixed("writing the image"));
}

Status FirmwareServiceDownload::sector_count(uint32_t& count) {
  if (job_.size_from_type) {
    if (type_ == flash::kFlashTypeUnknown) return kFail;
    flash::XuLink* link = fc_.link();
    count = flash::flash_size_for_type(fc_.flash_context(*link, type_)) / flash::kSectorSize;
  } else {
    count = (job_.length() + flash::kSectorSize - 1) / flash::kSectorSize;
  }
  return kOk;
}

// The flash service's mode for a download, and on two-bank controllers the
// other bank, so that the bank the camera runs from stays intact until the
// new one is complete.
void FirmwareServiceDownload::prepare_service(flash::XuLink& link) {
  uint8_t a = 0;
  uint8_t b = 0;
  discard(link.read_register(camera::reg::kVariantSignatureA, a), "failed reads leave 0, which is no signature");
  discard(link.read_register(camera::reg::kVariantSignatureB, b), "failed reads leave 0, which is no signature");
  if ((a == 0x0D && b == 0x08) || camera::facts_of(family_).service_needs_programming_interface)
    discard(link.put_property(protocol::XU_ISP_ENABLE, 1, &kIspEnable),
            "a service not switched over fails the marker write and the read-backs that follow");
  discard(link.write_register(camera::reg::kServiceMode, camera::reg::kServiceModeDownload),
          "a service not switched over fails the marker write and the read-backs that follow");
  uint8_t layout = 0;
  discard(link.read_register(camera::reg::kBankLayout, layout), "a failed read leaves 0: one bank");
  if (layout >= camera::reg::kTwoBanks) {
    uint8_t bank = 0xFF;
    discard(link.read_register(camera::reg::kBankSelect, bank), "a failed read leaves 0xFF, which switches no bank");
    constexpr const char* kWhy =
        "a bank not switched takes the image in the running bank, which the read-back still checks";
    if (bank == 0) discard(link.write_register(camera::reg::kBankSelect, 1), kWhy);
    if (bank == 1) discard(link.write_register(camera::reg::kBankSelect, 0), kWhy);
  }
}

Status FirmwareServiceDownload::write_marker(flash::XuLink& link, uint32_t block) {
  std::vector<uint8_t> marker(block, 0xFF);
  if (runs_flash_loader()) {
    if (block < kConfigMarkOffset + sizeof kConfigMarker) return kFail;
    std::copy(std::begin(kConfigMarker), std::end(kConfigMarker), marker.begin() + kConfigMarkOffset);
  } else {
    marker[0] = kBootMarker;
  }
  return flash::write_block_retried(link, 0, block, marker.data());
}

Status FirmwareServiceDownload::write_image(flash::XuLink& link) {
  uint32_t block = 0;
  if (flash::query_length_twice(link, protocol::XU_FLASH_BLOCK, block) != kOk || block == 0) {
    fail_writing();
    return kFail;
  }
  if (camera::facts_of(family_).marker_before_image) {
    if (Status marked = write_marker(link, block); marked != kOk) return marked;
  }
  const uint32_t length = job_.length();
  // Blocks go out whole; past the image's end they carry 0xFF, which leaves
  // the erased flash as it is.
  const uint32_t whole = (length + block - 1) / block * block;
  std::vector<uint8_t> padded(whole, 0xFF);
  std::copy(job_.image.begin(), job_.image.end(), padded.begin());

  for (uint32_t offset = block; offset < length; offset += block) {
    flash::report(job_, flash::kDownloadWriting, flash::writing_percentage(offset, length));
    if (Status written = flash::write_block_retried(link, offset, block, &padded[offset]); written != kOk) {
      fail_writing();
      return written;
    }
  }
  std::vector<uint8_t> back(std::max<size_t>(whole, length + flash::kSectorSize), 0);
  for (uint32_t offset = block; offset < length; offset += block) {
    if (Status read = flash::read_block_retried(link, offset, block, &back[offset]); read != kOk) {
      fail_writing();
      return read;
    }
  }
  if (length > block && !std::equal(padded.begin() + block, padded.begin() + length, back.begin() + block)) {
    trace("read back compare fail\n");
    fail_writing();
    return kFail;
  }
  Status result = write_first_block(link, block, padded);
  discard(flash::protect_flash(link, type_),
          "the image was read back already; a part that stays unprotected still boots it");
  return result;
}

// The real first block goes in last. It is read back as well: a first block
// that did not stick must not pass.
Status FirmwareServiceDownload::write_first_block(flash::XuLink& link, uint32_t block,
                                                  const std::vector<uint8_t>& padded) {
  Status written = flash::write_block(link, 0, block, padded.data());
  if (written != kOk) return written;
  std::vector<uint8_t> back(block, 0);
  Status read = flash::read_block_retried(link, 0, block, back.data());
  const size_t compared = std::min<size_t>(block, job_.length());
  if (read != kOk || !std::equal(padded.begin(), padded.begin() + compared, back.begin())) {
    trace("first block compare fail\n");
    fail_writing();
    return read != kOk ? read : kFail;
  }
  return kOk;
}

Result FirmwareServiceDownload::finish(Result result) {
  if (job_.reset_after) {
    if (runs_flash_loader()) {
      if (flash::XuLink* link = fc_.link())
        discard(families::flash_loader::after_download_settings(*link),
                "the settings take effect at the restart; a camera that misses them still boots the image it holds");
      discard(fc_.cam().close(), "close always succeeds");
      fc_.rebind();
      clock::sleep_ms(kAfterLoaderRelease_ms);
    } else if (flash::XuLink* link = fc_.link()) {
      if (result.status() != kStatusDeviceNotFunctioning) flash::reset_chip(*link);
      if (camera::facts_of(family_).restarts_twice) flash::reset_chip(*link);
    }
  }
  flash::report(job_, flash::kDownloadFinished, flash::kPercentDone);
  return result;
}

}  // namespace

bool download_handles_type(flash::FlashType flash_type) {
  return flash_type <= kLastLegacyType || flash_type == kFlashType87 ||
         (flash_type >= flash::kFirstBuiltinFlashType && flash_type <= flash::kFlashTypeCustom);
}

bool is_page32_type(flash::FlashType flash_type) {
  const uint8_t number = flash_type.number();
  return number == 6 || (number >= 166 && number <= 169);
}

bool writes_pages32(camera::FamilyCode family, flash::FlashType flash_type) {
  return is_page32_type(flash_type) && camera::facts_of(family).page_mode;
}

Result download_firmware(flash::FlashCamera& fc, flash::DownloadJob& job) {
  return FirmwareServiceDownload(fc, job).run();
}

}  // namespace burnbox::download
