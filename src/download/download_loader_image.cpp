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
#include "download/stream_retry.h"
#include "flash/chip_reset.h"
#include "flash/command_table_loader.h"
#include "flash/dfu_stream.h"
#include "flash/flash_bytes.h"
#include "flash/flash_camera.h"
#include "flash/flash_protection.h"
#include "flash/flash_type_table.h"
#include "image/image_marks.h"

namespace burnbox::flash {
namespace {

constexpr uint32_t kTraceEveryBlocks = 20;
constexpr uint32_t kBlockRetrySleep_ms = 1;
constexpr uint32_t kBeforeChecksumOut_ms = 500;
constexpr uint32_t kAfterLeave_ms = 500;
constexpr size_t kMarkBytes = 6;
constexpr StreamRetryTrace kBlockTrace{.failed = "put_Property XU_DFU_ACCESS_CONTROL fail.",
                                       .recovered = "put_Property XU_DFU_ACCESS_CONTROL has been recovered."};

bool loader_handles_type(FlashType type) {
  return type <= FlashType{10} || (type >= kFirstBuiltinFlashType && type <= kFlashTypeCustom);
}

class LoaderImageDownload {
 public:
  LoaderImageDownload(FlashCamera& fc, std::span<const uint8_t> loader, ProgressSink& progress)
      : fc_(fc), loader_(loader), progress_(progress) {}

  Result run(FlashType type);

 private:
  bool open_session(XuLink& link);
  bool query_block(XuLink& link, uint32_t& block);
  bool send(XuLink& link, uint32_t block);
  void mark_flash(XuLink& link);
  bool read_checksum(XuLink& link, uint8_t& device);
  void finish_by_family(XuLink& link);
  Result end(XuLink& link);
  Result fail(XuLink& link, std::string cause) {
    failed_ = true;
    cause_ = std::move(cause);
    return end(link);
  }

  FlashCamera& fc_;
  std::span<const uint8_t> loader_;
  ProgressSink& progress_;
  camera::FamilyCode family_ = camera::FamilyCode::kUndecided;
  FlashType type_{};
  int errors_ = 0;
  bool failed_ = false;
  std::string cause_;  // why the download failed, when it knows
};

Result LoaderImageDownload::run(FlashType type) {
  if (!loader_handles_type(type)) {
    trace("Flash type error");
    type = FlashType{};
  }
  type_ = type;
  progress_.on_status(kDownloadStarted);
  trace("DL_INITIAL...5%%");
  XuLink* link = fc_.link();
  family_ = link != nullptr ? link->family() : camera::FamilyCode::kUndecided;
  if (link != nullptr && writes_pages32(family_, type)) {
    trace("MX32 download...");
    std::vector<uint8_t> copy(loader_.begin(), loader_.end());
    DownloadJob job{.image = copy, .flash_type = type, .progress = &progress_};
    const Result written = download_page32(*link, job).prefixed("writing the loader in 32-byte pages");
    reset_chip(*link);
    return written;
  }
  if (link == nullptr) {
    trace("NULL pExt Pointer fail!");
    return Result(kFail, "the camera has no channel");
  }
  trace("CheckSum calculate ok");
  const Result set = set_flash_type(fc_.flash_context(*link, type));
  if (!set.ok()) return set.prefixed("setting the flash type").with_status(kUnsupported);
  trace("SetFlashType ok");
  if (camera::facts_of(family_).serial_flash_switch) {
    const bool serial = put_byte(*link, protocol::XU_ISP_SERIAL_FLASH, 1) == kOk;
    trace(serial ? "for Ibex XU_ISP_SERIAL_FLASH ok!" : "for Ibex XU_ISP_SERIAL_FLASH fail!");
  }
  discard(unprotect_flash(fc_.flash_context(*link, type)),
          "a part still protected fails the loader's checksum or the read-back");
  trace("software protect off...");
  uint32_t block = 0;
  uint8_t device = 0;
  if (!open_session(*link)) return fail(*link, "the loader session did not start");
  if (!query_block(*link, block)) return fail(*link, "the loader gave no transfer block size");
  progress_.on_checksum(ap_checksum(loader_, block));
  if (!send(*link, block)) return fail(*link, "a block of the loader image was not sent");
  progress_.on_status(kDownloadChecking);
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

bool LoaderImageDownload::open_session(XuLink& link) {
  const StreamRetryTrace texts{.failed = "start burning fail...", .recovered = "start burning recover..."};
  if (send_with_one_retry(errors_, texts,
                          [&] { return put_byte(link, protocol::XU_ISP_ENABLE, kIspOpenLoaderImage); }) != kOk) {
    return false;
  }
  trace("start burning...ok!");
  return true;
}

bool LoaderImageDownload::query_block(XuLink& link, uint32_t& block) {
  trace("get size ...");
  if (query_stream_block(link, errors_, {.failed = "get size ...fail"}, block) != kOk) return false;
  trace("get size ok");
  return block != 0;
}

// The boot code of these families runs the loader only when the flash says
// so: an invalid header byte at 0 and the loader's own mark.
void LoaderImageDownload::mark_flash(XuLink& link) {
  const camera::FamilyFacts& facts = camera::facts_of(family_);
  const uint8_t header = facts.loader_boot_marker;
  constexpr const char* kWhy =
      "the marks only make the boot code run the loader; a lost one is found when the camera comes back";
  discard(write_bytes(link, 0, 1, &header), kWhy);
  const uint32_t m = facts.loader_mark_offset;
  if (m + kMarkBytes <= loader_.size())
    discard(write_bytes(link, static_cast<uint16_t>(m), kMarkBytes, &loader_[m]), kWhy);
}

bool LoaderImageDownload::send(XuLink& link, uint32_t block) {
  uint32_t index = 0;
  for (uint32_t offset = 0; offset < loader_.size(); offset += block, ++index) {
    progress_.on_status(kDownloadWriting);
    std::vector<uint8_t> data = stream_block(loader_, offset, block);
    if (index % kTraceEveryBlocks == 0) trace("buring data...");
    const Status sent = send_with_one_retry(
        errors_, kBlockTrace, [&] { return link.put_property(protocol::XU_DFU_ACCESS_CONTROL, block, data.data()); },
        kBlockRetrySleep_ms);
    if (sent != kOk) return false;
    if (index == 0 && !camera::facts_of(family_).window_route) mark_flash(link);
  }
  return true;
}

bool LoaderImageDownload::read_checksum(XuLink& link, uint8_t& device) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt == 2) ++errors_;
    if (get_byte(link, protocol::XU_DFU_CHECKSUM, device) == kOk) return true;
    trace("get_Property XU_DFU_CHECKSUM fail.");
  }
  return false;
}

// The loader is marked as the image to boot; without its mark the camera
// would come back in its boot code, so a mark that was not written fails the
// download.
void LoaderImageDownload::finish_by_family(XuLink& link) {
  switch (camera::facts_of(family_).loader_image_end) {
    case camera::LoaderImageEnd::kCompleteSelector:
      if (put_byte(link, protocol::XU_ISP_FW_DOWNLOAD_OK, 1) != kOk) {
        trace("XU_ISP_FW_DOWNLOAD_OK fail.");
        failed_ = true;
      }
      break;
    case camera::LoaderImageEnd::kHeaderOfLastType: {
      const uint8_t type = fc_.last_image_header_type == kHeaderLynxB ? kHeaderLynxB : kHeaderLynxA;
      const uint8_t header[] = {kHeaderMark, type};
      if (write_bytes(link, 0, sizeof header, header) != kOk) failed_ = true;
      break;
    }
    case camera::LoaderImageEnd::kFixedHeader: {
      const uint8_t header[] = {kHeaderMark, kHeaderOkapi};
      if (write_bytes(link, 0, sizeof header, header) != kOk) failed_ = true;
      break;
    }
    case camera::LoaderImageEnd::kValidByte: {
      const uint8_t valid = 0x55;
      if (write_bytes(link, 0, 1, &valid) != kOk) failed_ = true;
      break;
    }
    case camera::LoaderImageEnd::kNone:
      break;
  }
  discard(protect_flash(link, type_), "the image is in; a part that stays unprotected still boots it");
}

Result LoaderImageDownload::end(XuLink& link) {
  Status left = put_byte(link, protocol::XU_ISP_ENABLE, kIspLeave);
  if (left != kOk) left = put_byte(link, protocol::XU_ISP_ENABLE, kIspLeave);
  if (left == kOk && camera::facts_of(family_).window_route) clock::sleep_ms(kAfterLeave_ms);
  progress_.on_status(kDownloadFinished);
  if (!failed_ && errors_ == 0) return kOk;
  if (!cause_.empty()) return Result(kFail, cause_);
  if (errors_ != 0) return Result(kFail, format("%d transfers of the loader image needed a retry", errors_));
  return Result(kFail, "the loader was not marked to boot");
}

}  // namespace

Result download_loader_image(FlashCamera& fc, std::span<const uint8_t> loader, FlashType flash_type,
                             ProgressSink& progress) {
  return LoaderImageDownload(fc, loader, progress).run(flash_type);
}

Result download_loader_image(FlashCamera& fc, FlashType flash_type, ProgressSink& progress) {
  std::vector<uint8_t> loader;
  if (!fc.load_asset(MakerAsset::kLoaderImage, loader)) return Result(kFail, fc.refusal);
  return download_loader_image(fc, loader, flash_type, progress);
}

}  // namespace burnbox::flash
