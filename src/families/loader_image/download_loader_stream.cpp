#include "families/loader_image/download_loader_stream.h"

#include <vector>

#include "base/clock.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/result.h"
#include "base/text.h"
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

  Result run();

 private:
  Result program_part(flash::XuLink& link, flash::FlashType type);
  Result open_session(flash::XuLink& link);
  Result query_block(flash::XuLink& link, uint32_t& block);
  Result send(flash::XuLink& link, uint32_t block);
  void wait_for_device_checksum(flash::XuLink& link);
  Result read_device_checksum(flash::XuLink& link, uint8_t& device);
  Result finish(flash::XuLink& link);
  Result fail(flash::XuLink& link, const Result& why) {
    note_failure(why);
    return finish(link);
  }
  void note_failure(const Result& why) {
    if (failure_.ok()) failure_ = why.with_status(kFail);
  }
  // The session's end looks at the last request the loader answered.
  const Result& track(Result answer) {
    last_ = std::move(answer);
    return last_;
  }

  flash::FlashCamera& fc_;
  flash::DownloadJob& job_;
  uint32_t timeout_s_;
  uint8_t revision_ = 0;
  uint8_t restart_option_ = 0;
  int errors_ = 0;
  Result failure_;  // the first thing that failed the download
  bool matched_ = false;
  Result last_;
};

Result ParallelAwareDownload::run() {
  const flash::FlashType type = job_.flash_type;
  trace(is_parallel(type) ? "--in download_loader_stream, sftype=%d (MCM)"
                          : "--in download_loader_stream, sftype=%d (SF)",
        type.number());
  flash::report(job_, flash::kDownloadStarted, flash::kPercentStarted);
  flash::XuLink* link = fc_.link();
  if (const Result ready = flash::stream_job_ready(job_, link); !ready.ok()) return ready;
  job_.progress->on_checksum(download::ap_checksum(job_.image));
  if (const Result programmed = program_part(*link, type); !programmed.ok()) {
    trace("SetFlashType fail.");
    return programmed.with_status(kUnsupported);
  }
  uint32_t block = 0;
  if (const Result opened = open_session(*link); !opened.ok()) return fail(*link, opened);
  if (const Result asked = query_block(*link, block); !asked.ok()) return fail(*link, asked);
  if (const Result streamed = send(*link, block); !streamed.ok()) return fail(*link, streamed);
  flash::report(job_, flash::kDownloadChecking, flash::kPercentChecking);
  const uint8_t sent = download::ap_checksum(job_.image, block);
  job_.progress->on_checksum(sent);
  if (is_parallel(type) && revision_ == kRevisionD2) wait_for_device_checksum(*link);
  uint8_t device = 0;
  if (const Result answered = read_device_checksum(*link, device); !answered.ok()) return fail(*link, answered);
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
    if (device != sent)
      note_failure(Result(kFail, format("the loader's checksum %02X differs from the image's %02X", device, sent)));
  } else if (const Result& confirmed = track(Result(flash::put_byte(*link, protocol::XU_ISP_FW_DOWNLOAD_OK, 1))
                                                 .prefixed("confirming the download to the loader"));
             !confirmed.ok()) {
    note_failure(confirmed);
  }
  matched_ = device == sent;
  return finish(*link);
}

// The program sequences and the choice of part are checked: a loader without
// them takes the stream and matches its checksum while the flash stays as it
// was.
Result ParallelAwareDownload::program_part(flash::XuLink& link, flash::FlashType type) {
  if (is_parallel(type)) {
    const Result sequence = Result(download::send_parallel_sequence(link, type));
    if (!sequence.ok()) return sequence.prefixed("sending the parallel flash's command sequences");
  } else if (const Result set = flash::set_flash_type(fc_.flash_context(link, type)); !set.ok()) {
    return set.prefixed("setting the flash type");
  }
  return Result(flash::put_byte(link, protocol::XU_ISP_SERIAL_FLASH, is_parallel(type) ? 0 : 1))
      .prefixed("choosing the serial or parallel flash");
}

Result ParallelAwareDownload::open_session(flash::XuLink& link) {
  const download::StreamRetryTrace texts{.failed_again = "put_Property XU_ISP_ENABLE = 1 fail.\r\n",
                                         .recovered = "put_Property XU_ISP_ENABLE = 1 has been recovered.\r\n"};
  const Status opened = download::send_with_one_retry(
      errors_, texts, [&] { return flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspOpen); });
  if (const Result& answer = track(Result(opened).prefixed("opening the loader")); !answer.ok()) return answer;
  discard(link.read_register(camera::reg::kRestartOption, restart_option_),
          "failed reads leave 0: the camera is restarted by the tool, the revision needs no step");
  discard(link.read_register(camera::reg::kChipIdentity, revision_),
          "failed reads leave 0: the camera is restarted by the tool, the revision needs no step");
  return kOk;
}

Result ParallelAwareDownload::query_block(flash::XuLink& link, uint32_t& block) {
  const download::StreamRetryTrace texts{.failed = "get_PropertySize XU_DFU_ACCESS_CONTROL fail.\r\n",
                                         .recovered = "get_PropertySize XU_DFU_ACCESS_CONTROL has been recovered.\r\n"};
  const Result& asked = track(
      Result(download::query_stream_block(link, errors_, texts, block)).prefixed("asking the loader's block length"));
  if (!asked.ok()) return asked;
  if (block == 0) return Result(kFail, "the loader's block length is 0");
  return kOk;
}

Result ParallelAwareDownload::send(flash::XuLink& link, uint32_t block) {
  trace("--while start");
  const uint32_t length = job_.length();
  uint32_t index = 0;
  for (uint32_t offset = 0; offset < length; offset += block, ++index) {
    flash::report(job_, flash::kDownloadWriting, flash::writing_percentage(offset, length));
    std::vector<uint8_t> data = flash::stream_block(job_.image, offset, block);
    const Status sent = download::send_with_one_retry(
        errors_, kBlockTrace, [&] { return link.put_property(protocol::XU_DFU_ACCESS_CONTROL, block, data.data()); });
    if (const Result& answer = track(Result(sent).prefixed(format("writing block %u", index))); !answer.ok()) {
      return answer;
    }
  }
  trace("--while end");
  return kOk;
}

// The device reads back the parallel flash and computes its checksum; its
// busy flag says when it is done.
void ParallelAwareDownload::wait_for_device_checksum(flash::XuLink& link) {
  const Status started = flash::put_byte(link, protocol::XU_REGISTER32_ADDRESS, 1);
  discard(track(Result(started).prefixed("starting the device's checksum")),
          "track() keeps the answer for the end of the session");
  trace("trigger check sum calculate, the result = 0x%x", static_cast<unsigned>(started));
  if (started != kOk) return;
  trace("wait 1 second");
  clock::sleep_ms(kBeforeBusyFlag_ms);
  job_.progress->on_status(flash::kDownloadDeviceChecksum);
  uint8_t busy = 0;
  auto read_busy = [&] {
    discard(track(Result(flash::get_byte(link, protocol::XU_REGISTER32_ADDRESS, busy))
                      .prefixed("reading the device's busy flag")),
            "track() keeps the answer for the end of the session");
    trace("get the FW busy flag = 0x%x", busy);
  };
  read_busy();
  uint32_t left = timeout_s_;
  while (busy == 1) {
    if (left == 0) {
      trace(" time out!!");
      return;
    }
    trace("wait 1 second");
    clock::sleep_ms(kBusyFlagPoll_ms);
    read_busy();
    --left;
  }
}

Result ParallelAwareDownload::read_device_checksum(flash::XuLink& link, uint8_t& device) {
  for (int attempt = 0; attempt < kChecksumTries; ++attempt) {
    if (attempt == 2) ++errors_;
    const Result& answer = track(
        Result(flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device)).prefixed("reading the loader's checksum"));
    if (answer.ok()) {
      if (attempt == 2) trace("get_Property XU_DFU_CHECKSUM has been recovered.\r\n");
      return kOk;
    }
    trace("get_Property XU_DFU_CHECKSUM fail.\r\n");
  }
  return last_;
}

Result ParallelAwareDownload::finish(flash::XuLink& link) {
  if (matched_)
    discard(
        track(Result(flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspLeave)).prefixed("leaving the loader")),
        "track() keeps the answer for the end of the session");
  clock::sleep_ms(kAfterLeave_ms);
  if (last_ == kStatusDeviceNotFunctioning) {
    trace("0x800");
    for (uint8_t percent : {96, 97, 98}) {
      job_.progress->on_percentage(percent);
      clock::sleep_ms(kPercentStep_ms);
    }
  }
  if (!last_.ok()) {
    trace("put_Property XU_DFU_ENABLE_CONTROL = 0 fail.\r\n");
    flash::report_bytes(job_, flash::kDownloadFailed, flash::kPercentDone);
    return failure_.ok() ? last_.with_status(kFail) : failure_;
  }
  if ((restart_option_ & camera::reg::kRestartsItself) == 0) {
    trace("AP do soft reset");
    flash::reset_chip(link);
  }
  flash::report(job_, flash::kDownloadFinished, flash::kPercentDone);
  if (!failure_.ok() || errors_ != 0) {
    trace("F=%d,R=%d", failure_.ok() ? 0 : 1, errors_);
    job_.progress->on_status(flash::kDownloadFailed);
    // Every repeated request fails the download: the loader may have lost or
    // doubled a block even when the checksums match.
    return failure_.ok() ? Result(kFail, format("requests to the loader sent again: %d", errors_)) : failure_;
  }
  return kOk;
}

}  // namespace

Result download_loader_stream(flash::FlashCamera& fc, flash::DownloadJob& job, uint32_t timeout_s) {
  return ParallelAwareDownload(fc, job, timeout_s).run();
}

}  // namespace burnbox::families::loader_image
