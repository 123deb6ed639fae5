#include "families/loader_image/download_loader_stream.h"

#include <vector>

#include "base/clock.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/result.h"
#include "base/trace.h"
#include "camera/register_map.h"
#include "download/ap_checksum.h"
#include "download/parallel_flash.h"
#include "download/stream_retry.h"
#include "flash/chip_reset.h"
#include "flash/command_table_loader.h"
#include "flash/dfu_stream.h"
#include "flash/flash_camera.h"
#include "flash/flash_type_table.h"

namespace burnbox::families::loader_image {
namespace {

constexpr uint8_t kRevisionD2 = 0xD2;

constexpr uint32_t kBeforeBusyFlag_ms = 800;
constexpr uint32_t kBusyFlagPoll_ms = 1000;
constexpr uint32_t kAfterLeave_ms = 1000;
constexpr uint32_t kPercentStep_ms = 1000;
constexpr int kChecksumTries = 3;
constexpr download::StreamRetryTrace kBlockTrace{
    .failed = "put_Property XU_DFU_ACCESS_CONTROL fail.\r\n",
    .recovered = "put_Property XU_DFU_ACCESS_CONTROL has been recovered.\r\n"};

bool is_parallel(flash::FlashType type) {
  return type == flash::kFlashTypeParallel16 || type == flash::kFlashTypeParallel8;
}

class ParallelAwareDownload {
 public:
  ParallelAwareDownload(flash::FlashCamera& fc, flash::DownloadJob& job, uint32_t timeout_s)
      : fc_(fc), job_(job), timeout_s_(timeout_s) {}

  [[nodiscard]] Status run();

 private:
  bool open_session(flash::XuLink& link);
  bool query_block(flash::XuLink& link, uint32_t& block);
  bool send(flash::XuLink& link, uint32_t block);
  void wait_for_device_checksum(flash::XuLink& link);
  bool read_device_checksum(flash::XuLink& link, uint8_t& device);
  [[nodiscard]] Status finish(flash::XuLink& link);
  [[nodiscard]] Status track(Status status) {
    last_ = status;
    return status;
  }

  flash::FlashCamera& fc_;
  flash::DownloadJob& job_;
  uint32_t timeout_s_;
  uint8_t revision_ = 0;
  uint8_t restart_option_ = 0;
  int errors_ = 0;
  bool failed_ = false;
  bool matched_ = false;
  Status last_ = kOk;
};

Status ParallelAwareDownload::run() {
  const flash::FlashType type = job_.flash_type;
  trace(is_parallel(type) ? "--in download_loader_stream, sftype=%d (MCM)"
                          : "--in download_loader_stream, sftype=%d (SF)",
        type.number());
  flash::report(job_, flash::kDownloadStarted, flash::kPercentStarted);
  flash::XuLink* link = fc_.link();
  if (!flash::stream_job_ready(job_, link)) return kFail;
  job_.progress->on_checksum(download::ap_checksum(job_.image));
  // The program sequences and the choice of part are checked: a loader
  // without them takes the stream and matches its checksum while the flash
  // stays as it was.
  const Result programmed = is_parallel(type) ? download::send_parallel_sequence(*link, type)
                                              : flash::set_flash_type(fc_.flash_context(*link, type));
  if (to_code(programmed) != kOk ||
      flash::put_byte(*link, protocol::XU_ISP_SERIAL_FLASH, is_parallel(type) ? 0 : 1) != kOk) {
    trace("SetFlashType fail.");
    return kUnsupported;
  }
  uint32_t block = 0;
  if (!open_session(*link) || !query_block(*link, block) || !send(*link, block)) {
    failed_ = true;
    return finish(*link);
  }
  flash::report(job_, flash::kDownloadChecking, flash::kPercentChecking);
  const uint8_t sent = download::ap_checksum(job_.image, block);
  job_.progress->on_checksum(sent);
  if (is_parallel(type) && revision_ == kRevisionD2) wait_for_device_checksum(*link);
  uint8_t device = 0;
  if (!read_device_checksum(*link, device)) {
    failed_ = true;
    return finish(*link);
  }
  if (revision_ == kRevisionD2) {
    uint8_t mode = 0;
    if (link->read_register(camera::reg::kLoaderMode, mode) == kOk) {
      discard(link->write_register(camera::reg::kLoaderMode, static_cast<uint8_t>(mode & ~camera::reg::kLoaderModeBit)),
              "the mode bit only matters at the next restart, which the checksum below has already decided");
    }
  }
  job_.progress->on_device_checksum(device);
  if (device != sent || errors_ != 0) {
    trace("XU_DFU_CHECKSUM incorrect\r\n");
    trace("FW get checksum (%x) != Code checksum(%x) \r\n", device, sent);
    failed_ = true;
  } else if (track(flash::put_byte(*link, protocol::XU_ISP_FW_DOWNLOAD_OK, 1)) != kOk) {
    failed_ = true;
  }
  matched_ = device == sent;
  return finish(*link);
}

bool ParallelAwareDownload::open_session(flash::XuLink& link) {
  const download::StreamRetryTrace texts{.failed_again = "put_Property XU_ISP_ENABLE = 1 fail.\r\n",
                                         .recovered = "put_Property XU_ISP_ENABLE = 1 has been recovered.\r\n"};
  const Status opened = download::send_with_one_retry(
      errors_, texts, [&] { return flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspOpen); });
  if (track(opened) != kOk) return false;
  discard(link.read_register(camera::reg::kRestartOption, restart_option_),
          "failed reads leave 0: the camera is restarted by the tool, the revision needs no step");
  discard(link.read_register(camera::reg::kChipIdentity, revision_),
          "failed reads leave 0: the camera is restarted by the tool, the revision needs no step");
  return true;
}

bool ParallelAwareDownload::query_block(flash::XuLink& link, uint32_t& block) {
  const download::StreamRetryTrace texts{.failed = "get_PropertySize XU_DFU_ACCESS_CONTROL fail.\r\n",
                                         .recovered = "get_PropertySize XU_DFU_ACCESS_CONTROL has been recovered.\r\n"};
  return track(download::query_stream_block(link, errors_, texts, block)) == kOk && block != 0;
}

bool ParallelAwareDownload::send(flash::XuLink& link, uint32_t block) {
  trace("--while start");
  const uint32_t length = job_.length();
  for (uint32_t offset = 0; offset < length; offset += block) {
    flash::report(job_, flash::kDownloadWriting, flash::writing_percentage(offset, length));
    std::vector<uint8_t> data = flash::stream_block(job_.image, offset, block);
    const Status sent = download::send_with_one_retry(
        errors_, kBlockTrace, [&] { return link.put_property(protocol::XU_DFU_ACCESS_CONTROL, block, data.data()); });
    if (track(sent) != kOk) return false;
  }
  trace("--while end");
  return true;
}

// The device reads back the parallel flash and computes its checksum; its
// busy flag says when it is done.
void ParallelAwareDownload::wait_for_device_checksum(flash::XuLink& link) {
  const Status started = track(flash::put_byte(link, protocol::XU_REGISTER32_ADDRESS, 1));
  trace("trigger check sum calculate, the result = 0x%x", static_cast<unsigned>(started));
  if (started != kOk) return;
  trace("wait 1 second");
  clock::sleep_ms(kBeforeBusyFlag_ms);
  job_.progress->on_status(flash::kDownloadDeviceChecksum);
  uint8_t busy = 0;
  discard(track(flash::get_byte(link, protocol::XU_REGISTER32_ADDRESS, busy)),
          "track() keeps the status for the end of the session");
  trace("get the FW busy flag = 0x%x", busy);
  uint32_t left = timeout_s_;
  while (busy == 1) {
    if (left == 0) {
      trace(" time out!!");
      return;
    }
    trace("wait 1 second");
    clock::sleep_ms(kBusyFlagPoll_ms);
    discard(track(flash::get_byte(link, protocol::XU_REGISTER32_ADDRESS, busy)),
            "track() keeps the status for the end of the session");
    trace("get the FW busy flag = 0x%x", busy);
    --left;
  }
}

bool ParallelAwareDownload::read_device_checksum(flash::XuLink& link, uint8_t& device) {
  for (int attempt = 0; attempt < kChecksumTries; ++attempt) {
    if (attempt == 2) ++errors_;
    if (track(flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device)) == kOk) {
      if (attempt == 2) trace("get_Property XU_DFU_CHECKSUM has been recovered.\r\n");
      return true;
    }
    trace("get_Property XU_DFU_CHECKSUM fail.\r\n");
  }
  return false;
}

Status ParallelAwareDownload::finish(flash::XuLink& link) {
  if (matched_)
    discard(track(flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspLeave)),
            "track() keeps the status for the end of the session");
  clock::sleep_ms(kAfterLeave_ms);
  if (last_ == kStatusDeviceNotFunctioning) {
    trace("0x800");
    for (uint8_t percent : {96, 97, 98}) {
      job_.progress->on_percentage(percent);
      clock::sleep_ms(kPercentStep_ms);
    }
  }
  if (last_ != kOk) {
    trace("put_Property XU_DFU_ENABLE_CONTROL = 0 fail.\r\n");
    flash::report_bytes(job_, flash::kDownloadFailed, flash::kPercentDone);
    return kFail;
  }
  if ((restart_option_ & camera::reg::kRestartsItself) == 0) {
    trace("AP do soft reset");
    flash::reset_chip(link);
  }
  flash::report(job_, flash::kDownloadFinished, flash::kPercentDone);
  if (failed_ || errors_ != 0) {
    trace("F=%d,R=%d", failed_ ? 1 : 0, errors_);
    job_.progress->on_status(flash::kDownloadFailed);
    return kFail;
  }
  return kOk;
}

}  // namespace

Status download_loader_stream(flash::FlashCamera& fc, flash::DownloadJob& job, uint32_t timeout_s) {
  return ParallelAwareDownload(fc, job, timeout_s).run();
}

}  // namespace burnbox::families::loader_image
