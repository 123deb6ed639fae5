#include "families/dfu_stream/download_dfu.h"

#include "base/clock.h"
#include "base/protocol.h"
#include "base/result.h"
#include "base/text.h"
#include "base/trace.h"
#include "download/ap_checksum.h"
#include "download/flash_code.h"
#include "download/stream_retry.h"
#include "flash/chip_reset.h"
#include "flash/command_table_loader.h"
#include "flash/dfu_stream.h"
#include "flash/flash_camera.h"

namespace burnbox::families::dfu_stream {
namespace {

constexpr uint32_t kAfterBlock_ms = 10;
constexpr uint32_t kBeforeCompare_ms = 1000;
constexpr uint32_t kTraceEveryBlocks = 10;
constexpr download::StreamRetryTrace kBlockTrace{.failed = "put_Property XU_DFU_ACCESS_CONTROL fail.",
                                                 .resending = "Resend Command.\r\n",
                                                 .failed_again = "put_Property XU_DFU_ACCESS_CONTROL fail.",
                                                 .recovered = "put_Property XU_DFU_ACCESS_CONTROL has been recovered."};

struct DfuVariant {
  uint8_t enable_value = flash::kIspOpen;
  bool store_batch_result = false;
  bool always_reset = false;
};

class DfuDownload {
 public:
  DfuDownload(flash::FlashCamera& fc, flash::DownloadJob& job, DfuVariant variant)
      : fc_(fc), job_(job), variant_(variant) {}

  Result run();

 private:
  Result open_loader(flash::XuLink& link);
  Result query_block(flash::XuLink& link, uint32_t& block);
  Result send_image(flash::XuLink& link, uint32_t block, uint8_t& sent_checksum);
  Result read_device_checksum(flash::XuLink& link, uint8_t& device);
  Result close_session(flash::XuLink& link, uint8_t device, uint8_t sent);
  Result end(flash::XuLink& link, const Result& outcome);

  flash::FlashCamera& fc_;
  flash::DownloadJob& job_;
  DfuVariant variant_;
  int errors_ = 0;
};

Result DfuDownload::run() {
  flash::XuLink* link = fc_.link();
  const camera::FamilyCode family = link != nullptr ? link->family() : camera::FamilyCode::kUndecided;
  download::patch_flash_code(job_.image, job_.flash_type, family);
  flash::report(job_, flash::kDownloadStarted, flash::kPercentStarted);
  trace("downloading...");
  if (const Result ready = flash::stream_job_ready(job_, link); !ready.ok()) return ready;
  trace("bin[2] = %x", job_.image.size() > 2 ? job_.image[2] : 0);
  trace("checksum is %x", download::ap_checksum(job_.image));
  trace("flash type is %x", job_.flash_type.number());
  const Result set = flash::set_flash_type(fc_.flash_context(*link, job_.flash_type));
  if (!set.ok()) return set.prefixed("setting the flash type").with_status(kUnsupported);

  uint32_t block = 0;
  uint8_t sent = 0;
  uint8_t device = 0;
  if (Result opened = open_loader(*link); !opened.ok()) return end(*link, opened);
  if (Result asked = query_block(*link, block); !asked.ok()) return end(*link, asked);
  if (Result streamed = send_image(*link, block, sent); !streamed.ok()) return end(*link, streamed);
  flash::report(job_, flash::kDownloadChecking, flash::kPercentChecking);
  trace("Get FW checksum");
  if (Result answered = read_device_checksum(*link, device); !answered.ok()) return end(*link, answered);
  job_.progress->on_checksum(sent);
  job_.progress->on_device_checksum(device);
  clock::sleep_ms(kBeforeCompare_ms);
  trace("retry counter %d", errors_);
  return end(*link, close_session(*link, device, sent));
}

Result DfuDownload::open_loader(flash::XuLink& link) {
  const download::StreamRetryTrace texts{.failed = "put_Property XU_DFU_ENABLE_CONTROL = 1 fail.",
                                         .resending = "Resend Command XU_DFU_ENABLE_CONTROL.",
                                         .failed_again = "put_Property XU_ISP_ENABLE = 1 fail again, goto reset chip",
                                         .recovered = "put_Property XU_ISP_ENABLE = 1 has been recovered."};
  return Result(
             download::send_with_one_retry(
                 errors_, texts, [&] { return flash::put_byte(link, protocol::XU_ISP_ENABLE, variant_.enable_value); }))
      .prefixed("opening the loader");
}

Result DfuDownload::query_block(flash::XuLink& link, uint32_t& block) {
  trace("get property size");
  const download::StreamRetryTrace texts{.failed = "get_PropertySize XU_DFU_ACCESS_CONTROL fail.",
                                         .resending = "Resend Command XU_DFU_ACCESS_CONTROL.",
                                         .failed_again = "get_PropertySize XU_DFU_ACCESS_CONTROL fail.",
                                         .recovered = "get_PropertySize XU_DFU_ACCESS_CONTROL has been recovered."};
  const Result asked = Result(download::query_stream_block(link, errors_, texts, block));
  if (!asked.ok()) return asked.prefixed("asking the loader's block length");
  if (block == 0) return Result(kFail, "the loader's block length is 0");
  return kOk;
}

Result DfuDownload::send_image(flash::XuLink& link, uint32_t block, uint8_t& sent_checksum) {
  const uint32_t length = job_.length();
  uint32_t index = 0;
  for (uint32_t offset = 0; offset < length; offset += block, ++index) {
    flash::report(job_, flash::kDownloadWriting, flash::writing_percentage(offset, length));
    std::vector<uint8_t> data = flash::stream_block(job_.image, offset, block);
    if (index % kTraceEveryBlocks == 0) trace("in transfer data.");
    const Status sent = download::send_with_one_retry(
        errors_, kBlockTrace, [&] { return link.put_property(protocol::XU_DFU_ACCESS_CONTROL, block, data.data()); });
    if (sent != kOk) return Result(sent).prefixed(format("writing block %u", index));
    for (uint8_t b : data) sent_checksum ^= b;
    clock::sleep_ms(kAfterBlock_ms);
  }
  return kOk;
}

Result DfuDownload::read_device_checksum(flash::XuLink& link, uint8_t& device) {
  if (flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device) == kOk) return kOk;
  if (flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device) == kOk) return kOk;
  ++errors_;
  trace("get_Property XU_DFU_CHECKSUM fail.\r\n");
  trace("Resend Command fail.\r\n");
  if (const Status last = flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device); last != kOk) {
    trace("get_Property XU_DFU_CHECKSUM fail.\r\n");
    return Result(last).prefixed("reading the loader's checksum");
  }
  trace("get_Property XU_DFU_CHECKSUM has been recovered.\r\n");
  return kOk;
}

// Both closing requests go out even when the first fails: the loader is left
// in any case. The first failure is the one told.
Result DfuDownload::close_session(flash::XuLink& link, uint8_t device, uint8_t sent) {
  if (device != sent || errors_ != 0) {
    trace("FW get checksum (%x) != Code checksum(%x) \r\n", device, sent);
    if (device != sent) {
      return Result(kFail, format("the loader's checksum %02X differs from the image's %02X", device, sent));
    }
    return kOk;  // the repeats fail the download at its end
  }
  trace("FW checksum = 0x%02X \r\n", device);
  trace("AP checksum = 0x%02X \r\n", sent);
  trace("**Checksum Match!**\r\n");
  Result closed = kOk;
  if (const Status confirmed = flash::put_byte(link, protocol::XU_ISP_FW_DOWNLOAD_OK, 1); confirmed != kOk) {
    closed = Result(confirmed).prefixed("confirming the download to the loader");
    trace("DL_FINISH_PROCESS fail.");
  }
  if (const Status left = flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspLeave); left != kOk) {
    if (closed.ok()) closed = Result(left).prefixed("leaving the loader");
    trace("XU_ISP_ENABLE fail.");
  }
  return closed;
}

// Every repeated request fails the download: the loader may have lost or
// doubled a block even when the checksums match.
Result DfuDownload::end(flash::XuLink& link, const Result& outcome) {
  Result result = outcome.ok() ? Result(kOk) : outcome.with_status(kFail);
  if (result.ok() && errors_ != 0) result = Result(kFail, format("requests to the loader sent again: %d", errors_));
  if (variant_.always_reset) trace("end");
  if (variant_.store_batch_result) job_.progress->on_batch_result(result.ok() ? 0 : 1);
  if (variant_.always_reset || job_.reset_after) flash::reset_chip(link);
  flash::report(job_, flash::kDownloadFinished, flash::kPercentDone);
  return result;
}

}  // namespace

Result download_dfu(flash::FlashCamera& fc, flash::DownloadJob& job) {
  return DfuDownload(fc, job, DfuVariant{}).run();
}

Result download_dfu_puma(flash::FlashCamera& fc, flash::DownloadJob& job) {
  const DfuVariant puma{
      .enable_value = static_cast<uint8_t>(1 + 2 * job.batch_slot), .store_batch_result = true, .always_reset = true};
  return DfuDownload(fc, job, puma).run();
}

}  // namespace burnbox::families::dfu_stream
