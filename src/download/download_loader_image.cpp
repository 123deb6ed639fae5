#include "download/download_loader_image.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/text.h"
#include "base/trace.h"
#include "camera/family_facts.h"
#include "download/ap_checksum.h"
#include "download/download_firmware.h"
#include "download/download_page32.h"
#include "download/load_maker_asset.h"
#include "download/stream_retry.h"
#include "flash/chip_reset.h"
#include "flash/command_table_loader.h"
#include "flash/dfu_stream.h"
#include "flash/flash_bytes.h"
#include "flash/flash_camera.h"
#include "flash/flash_protection.h"
#include "flash/flash_type_table.h"
#include "image/image_marks.h"

namespace burnbox::download {
namespace {

constexpr uint32_t kTraceEveryBlocks = 20;
constexpr uint32_t kBlockRetrySleep_ms = 1;
constexpr uint32_t kBeforeChecksumOut_ms = 500;
constexpr uint32_t kAfterLeave_ms = 500;
constexpr size_t kMarkBytes = 6;
constexpr StreamRetryTrace kBlockTrace{.failed = "put_Property XU_DFU_ACCESS_CONTROL fail.",
                                       .recovered = "put_Property XU_DFU_ACCESS_CONTROL has been recovered."};

bool loader_handles_type(flash::FlashType type) {
  return type <= flash::FlashType{10} || (type >= flash::kFirstBuiltinFlashType && type <= flash::kFlashTypeCustom);
}

class LoaderImageDownload {
 public:
  LoaderImageDownload(flash::FlashCamera& fc, std::span<const uint8_t> loader, flash::ProgressSink& progress)
      : fc_(fc), loader_(loader), progress_(progress) {}

  Result run(flash::FlashType type);

 private:
  bool open_session(flash::XuLink& link);
  bool query_block(flash::XuLink& link, uint32_t& block);
  bool send(flash::XuLink& link, uint32_t block);
  void mark_flash(flash::XuLink& link);
  bool read_checksum(flash::XuLink& link, uint8_t& device);
  void finish_by_family(flash::XuLink& link);
  Result end(flash::XuLink& link);
  Result fail(flash::XuLink& link, std::string cause) {
    failed_ = true;
    cause_ = std::move(cause);
    return end(link);
  }

  flash::FlashCamera& fc_;
  std::span<const uint8_t> loader_;
  flash::ProgressSink& progress_;
  camera::FamilyCode family_ = camera::FamilyCode::kUndecided;
  flash::FlashType type_{};
  int errors_ = 0;
  bool failed_ = false;
  std::string cause_;  // why the download failed, when it knows
};

Result LoaderImageDownload::run(flash::FlashType type) {
  if (!loader_handles_type(type)) {
    trace("Flash type error");
    type = flash::FlashType{};
  }
  type_ = type;
  progress_.on_status(flash::kDownloadStarted);
  trace("DL_INITIAL...5%%");
  flash::XuLink* link = fc_.link();
  family_ = link != nullptr ? link->family() : camera::FamilyCode::kUndecided;
  if (link != nullptr && writes_pages32(family_, type)) {
    trace("MX32 download...");
    std::vector<uint8_t> copy(loader_.begin(), loader_.end());
    flash::DownloadJob job{.image = copy, .flash_type = type, .progress = &progress_};
    const Result written = download_page32(*link, job).prefixed("writing the loader in 32-byte pages");
    flash::reset_chip(*link);
    return written;
  }
  if (link == nullptr) {
    trace("NULL pExt Pointer fail!");
    return Result(kFail, "the camera has no channel");
  }
  trace("CheckSum calculate ok");
  const Result set = flash::set_flash_type(fc_.flash_context(*link, type));
  if (!set.ok()) return set.prefixed("setting the flash type").with_status(kUnsupported);
  trace("SetFlashType ok");
  if (camera::facts_of(family_).serial_flash_switch) {
    const bool serial = flash::put_byte(*link, protocol::XU_ISP_SERIAL_FLASH, 1) == kOk;
    trace(serial ? "for Ibex XU_ISP_SERIAL_FLASH ok!" : "for Ibex XU_ISP_SERIAL_FLASH fail!");
  }
  discard(flash::unprotect_flash(fc_.flash_context(*link, type)),
          "a part still protected fails the loader's checksum or the read-back");
  trace("software protect off...");
  uint32_t block = 0;
  uint8_t device = 0;
  if (!open_session(*link)) return fail(*link, "the loader session did not start");
  if (!query_block(*link, block)) return fail(*link, "the loader gave no transfer block size");
  progress_.on_checksum(ap_checksum(loader_, block));
  if (!send(*link, block)) return fail(*link, "a block of the loader image was not sent");
  progress_.on_status(flash::kDownloadChecking);
  if (!read_checksum(*link, device)) return fail(*link, "the loader did not answer its checksum");
  clock::sleep_ms(kBeforeChecksumOut_ms);
  progress_.on_device_checksum(device);
  const uint8_t sent = ap_checksum(loader_, block);
  if (device != sent || errors_ != 0) {
    trace("XU_DFU_CHECKSUM incorrect.");
    trace("FW get checksum (%x) != Code checksum(%x) \r\n", device, sent);
    failed_ = true;
    if (device != sent) cause_ = format("the loader's checksum %02X differs from the image's %02X", device, sent);
  } else {
    trace("checksum correct = %02X \r\n", device);
    finish_by_family(*link);
  }
  return end(*link);
}

bool LoaderImageDownload::open_session(flash::XuLink& link) {
  const StreamRetryTrace texts{.failed = "start burning fail...", .recovered = "start burning recover..."};
  if (send_with_one_retry(errors_, texts, [&] {
        return flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspOpenLoaderImage);
      }) != kOk) {
    return false;
  }
  trace("start burning...ok!");
  return true;
}

bool LoaderImageDownload::query_block(flash::XuLink& link, uint32_t& block) {
  trace("get size ...");
  if (query_stream_block(link, errors_, {.failed = "get size ...fail"}, block) != kOk) return false;
  trace("get size ok");
  return block != 0;
}

// The boot code of these families runs the loader only when the flash says
// so: an invalid header byte at 0 and the loader's own mark.
void LoaderImageDownload::mark_flash(flash::XuLink& link) {
  const camera::FamilyFacts& facts = camera::facts_of(family_);
  const uint8_t header = facts.loader_boot_marker;
  constexpr const char* kWhy =
      "the marks only make the boot code run the loader; a lost one is found when the camera comes back";
  discard(flash::write_bytes(link, 0, 1, &header), kWhy);
  const uint32_t m = facts.loader_mark_offset;
  if (m + kMarkBytes <= loader_.size())
    discard(flash::write_bytes(link, static_cast<uint16_t>(m), kMarkBytes, &loader_[m]), kWhy);
}

bool LoaderImageDownload::send(flash::XuLink& link, uint32_t block) {
  uint32_t index = 0;
  for (uint32_t offset = 0; offset < loader_.size(); offset += block, ++index) {
    progress_.on_status(flash::kDownloadWriting);
    std::vector<uint8_t> data = flash::stream_block(loader_, offset, block);
    if (index % kTraceEveryBlocks == 0) trace("buring data...");
    const Status sent = send_with_one_retry(
        errors_, kBlockTrace, [&] { return link.put_property(protocol::XU_DFU_ACCESS_CONTROL, block, data.data()); },
        kBlockRetrySleep_ms);
    if (sent != kOk) return false;
    if (index == 0 && !camera::facts_of(family_).window_route) mark_flash(link);
  }
  return true;
}

bool LoaderImageDownload::read_checksum(flash::XuLink& link, uint8_t& device) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt == 2) ++errors_;
    if (flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device) == kOk) return true;
    trace("get_Property XU_DFU_CHECKSUM fail.");
  }
  return false;
}

// The loader is marked as the image to boot; without its mark the camera
// would come back in its boot code, so a mark that was not written fails the
// download.
void LoaderImageDownload::finish_by_family(flash::XuLink& link) {
  switch (camera::facts_of(family_).loader_image_end) {
    case camera::LoaderImageEnd::kCompleteSelector:
      if (flash::put_byte(link, protocol::XU_ISP_FW_DOWNLOAD_OK, 1) != kOk) {
        trace("XU_ISP_FW_DOWNLOAD_OK fail.");
        failed_ = true;
      }
      break;
    case camera::LoaderImageEnd::kHeaderOfLastType: {
      const uint8_t type =
          fc_.last_image_header_type == image::kHeaderLynxB ? image::kHeaderLynxB : image::kHeaderLynxA;
      const uint8_t header[] = {image::kHeaderMark, type};
      if (flash::write_bytes(link, 0, sizeof header, header) != kOk) failed_ = true;
      break;
    }
    case camera::LoaderImageEnd::kFixedHeader: {
      const uint8_t header[] = {image::kHeaderMark, image::kHeaderOkapi};
      if (flash::write_bytes(link, 0, sizeof header, header) != kOk) failed_ = true;
      break;
    }
    case camera::LoaderImageEnd::kValidByte: {
      const uint8_t valid = 0x55;
      if (flash::write_bytes(link, 0, 1, &valid) != kOk) failed_ = true;
      break;
    }
    case camera::LoaderImageEnd::kNone:
      break;
  }
  discard(flash::protect_flash(link, type_), "the image is in; a part that stays unprotected still boots it");
}

Result LoaderImageDownload::end(flash::XuLink& link) {
  Status left = flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspLeave);
  if (left != kOk) left = flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspLeave);
  if (left == kOk && camera::facts_of(family_).window_route) clock::sleep_ms(kAfterLeave_ms);
  progress_.on_status(flash::kDownloadFinished);
  if (!failed_ && errors_ == 0) return kOk;
  if (!cause_.empty()) return Result(kFail, cause_);
  if (errors_ != 0) return Result(kFail, format("%d transfers of the loader image needed a retry", errors_));
  return Result(kFail, "the loader was not marked to boot");
}

}  // namespace

Result download_loader_image(flash::FlashCamera& fc, std::span<const uint8_t> loader, flash::FlashType flash_type,
                             flash::ProgressSink& progress) {
  return LoaderImageDownload(fc, loader, progress).run(flash_type);
}

Result download_loader_image(flash::FlashCamera& fc, flash::FlashType flash_type, flash::ProgressSink& progress) {
  std::vector<uint8_t> loader;
  if (!load_asset(fc, flash::MakerAsset::kLoaderImage, loader)) return Result(kFail, fc.refusal);
  return download_loader_image(fc, loader, flash_type, progress);
}

}  // namespace burnbox::download
