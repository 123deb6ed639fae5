#include "families/dfu_stream/download_dfu.h"

#include "base/clock.h"
#include "base/protocol.h"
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

  [[nodiscard]] Status run();

 private:
  bool open_loader(flash::XuLink& link);
  bool query_block(flash::XuLink& link, uint32_t& block);
  bool send_image(flash::XuLink& link, uint32_t block, uint8_t& sent_checksum);
  bool read_device_checksum(flash::XuLink& link, uint8_t& device);
  void close_session(flash::XuLink& link, uint8_t device, uint8_t sent);
  [[nodiscard]] Status end(flash::XuLink& link);

  flash::FlashCamera& fc_;
  flash::DownloadJob& job_;
  DfuVariant variant_;
  int errors_ = 0;
  bool failed_ = false;
};

Status DfuDownload::run() {
  flash::XuLink* link = fc_.link();
  const camera::FamilyCode family = link != nullptr ? link->family() : camera::FamilyCode::kUndecided;
  download::patch_flash_code(job_.image, job_.flash_type, family);
  flash::report(job_, flash::kDownloadStarted, flash::kPercentStarted);
  trace("downloading...");
  if (!flash::stream_job_ready(job_, link)) return kFail;
  trace("bin[2] = %x", job_.image.size() > 2 ? job_.image[2] : 0);
  trace("checksum is %x", download::ap_checksum(job_.image));
  trace("flash type is %x", job_.flash_type.number());
  if (flash::set_flash_type(fc_.flash_context(*link, job_.flash_type)) != kOk) return kUnsupported;

  uint32_t block = 0;
  uint8_t sent = 0;
  uint8_t device = 0;
  if (!open_loader(*link) || !query_block(*link, block) || !send_image(*link, block, sent)) {
    failed_ = true;
    return end(*link);
  }
  flash::report(job_, flash::kDownloadChecking, flash::kPercentChecking);
  trace("Get FW checksum");
  if (!read_device_checksum(*link, device)) {
    failed_ = true;
    return end(*link);
  }
  job_.progress->on_checksum(sent);
  job_.progress->on_device_checksum(device);
  clock::sleep_ms(kBeforeCompare_ms);
  trace("retry counter %d", errors_);
  close_session(*link, device, sent);
  return end(*link);
}

bool DfuDownload::open_loader(flash::XuLink& link) {
  const download::StreamRetryTrace texts{.failed = "put_Property XU_DFU_ENABLE_CONTROL = 1 fail.",
                                         .resending = "Resend Command XU_DFU_ENABLE_CONTROL.",
                                         .failed_again = "put_Property XU_ISP_ENABLE = 1 fail again, goto reset chip",
                                         .recovered = "put_Property XU_ISP_ENABLE = 1 has been recovered."};
  return download::send_with_one_retry(errors_, texts, [&] {
           return flash::put_byte(link, protocol::XU_ISP_ENABLE, variant_.enable_value);
         }) == kOk;
}

bool DfuDownload::query_block(flash::XuLink& link, uint32_t& block) {
  trace("get property size");
  const download::StreamRetryTrace texts{.failed = "get_PropertySize XU_DFU_ACCESS_CONTROL fail.",
                                         .resending = "Resend Command XU_DFU_ACCESS_CONTROL.",
                                         .failed_again = "get_PropertySize XU_DFU_ACCESS_CONTROL fail.",
                                         .recovered = "get_PropertySize XU_DFU_ACCESS_CONTROL has been recovered."};
  return download::query_stream_block(link, errors_, texts, block) == kOk && block != 0;
}

bool DfuDownload::send_image(flash::XuLink& link, uint32_t block, uint8_t& sent_checksum) {
  const uint32_t length = job_.length();
  uint32_t index = 0;
  for (uint32_t offset = 0; offset < length; offset += block, ++index) {
    flash::report(job_, flash::kDownloadWriting, flash::writing_percentage(offset, length));
    std::vector<uint8_t> data = flash::stream_block(job_.image, offset, block);
    if (index % kTraceEveryBlocks == 0) trace("in transfer data.");
    const Status sent = download::send_with_one_retry(
        errors_, kBlockTrace, [&] { return link.put_property(protocol::XU_DFU_ACCESS_CONTROL, block, data.data()); });
    if (sent != kOk) return false;
    for (uint8_t b : data) sent_checksum ^= b;
    clock::sleep_ms(kAfterBlock_ms);
  }
  return true;
}

bool DfuDownload::read_device_checksum(flash::XuLink& link, uint8_t& device) {
  if (flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device) == kOk) return true;
  if (flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device) == kOk) return true;
  ++errors_;
  trace("get_Property XU_DFU_CHECKSUM fail.\r\n");
  trace("Resend Command fail.\r\n");
  if (flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device) != kOk) {
    trace("get_Property XU_DFU_CHECKSUM fail.\r\n");
    return false;
  }
  trace("get_Property XU_DFU_CHECKSUM has been recovered.\r\n");
  return true;
}

void DfuDownload::close_session(flash::XuLink& link, uint8_t device, uint8_t sent) {
  if (device != sent || errors_ != 0) {
    trace("FW get checksum (%x) != Code checksum(%x) \r\n", device, sent);
    failed_ = true;
    return;
  }
  trace("FW checksum = 0x%02X \r\n", device);
  trace("AP checksum = 0x%02X \r\n", sent);
  trace("**Checksum Match!**\r\n");
  if (flash::put_byte(link, protocol::XU_ISP_FW_DOWNLOAD_OK, 1) != kOk) {
    failed_ = true;
    trace("DL_FINISH_PROCESS fail.");
  }
  if (flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspLeave) != kOk) {
    failed_ = true;
    trace("XU_ISP_ENABLE fail.");
  }
}

Status DfuDownload::end(flash::XuLink& link) {
  const bool failure = failed_ || errors_ != 0;
  if (variant_.always_reset) trace("end");
  if (variant_.store_batch_result) job_.progress->on_batch_result(failure ? 1 : 0);
  if (variant_.always_reset || job_.reset_after) flash::reset_chip(link);
  flash::report(job_, flash::kDownloadFinished, flash::kPercentDone);
  return failure ? kFail : kOk;
}

}  // namespace

Status download_dfu(flash::FlashCamera& fc, flash::DownloadJob& job) {
  return DfuDownload(fc, job, DfuVariant{}).run();
}

Status download_dfu_puma(flash::FlashCamera& fc, flash::DownloadJob& job) {
  const DfuVariant puma{
      .enable_value = static_cast<uint8_t>(1 + 2 * job.batch_slot), .store_batch_result = true, .always_reset = true};
  return DfuDownload(fc, job, puma).run();
}

}  // namespace burnbox::families::dfu_stream
