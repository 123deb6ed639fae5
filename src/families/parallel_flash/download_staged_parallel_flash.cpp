#include "families/parallel_flash/download_staged_parallel_flash.h"

#include <functional>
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
#include "flash/dfu_stream.h"
#include "flash/flash_camera.h"
#include "flash/flash_type_table.h"

namespace burnbox::families::parallel_flash {
namespace {

constexpr uint32_t kBootBlockSize = 8192;

constexpr uint32_t kAfterSequence_ms = 200;
constexpr uint32_t kBeforeBlockRetry_ms = 5000;
constexpr uint32_t kAfterFailedRetry_ms = 1000;
constexpr uint32_t kAfterChecksum_ms = 500;
constexpr uint32_t kAfterLeave_ms = 500;
// Near the start of the stream the loader may still be settling: a block
// among the first 64 gets up to seven more tries, later blocks one.
constexpr uint32_t kEarlyBlocks = 64;
constexpr int kEarlyRetries = 7;
constexpr int kLateRetries = 1;
constexpr int kChecksumTries = 3;
constexpr int kTransfersBeforeGivingUp = 2;

uint8_t stream_percentage(uint64_t done, uint64_t length) {
  return length == 0 ? 0 : static_cast<uint8_t>(80 * done / length);
}

class StreamDownload {
 public:
  StreamDownload(flash::FlashCamera& fc, flash::DownloadJob& job, char first, char second)
      : fc_(fc), job_(job), first_(first), second_(second) {}

  Result run();

 private:
  Result fail(const Result& why) {
    flash::report_bytes(job_, flash::kDownloadFailed, flash::kPercentDone);
    return why.with_status(kFail);
  }
  Result open(flash::XuLink& link, uint32_t& block);
  uint32_t start_offset(flash::XuLink& link, uint32_t block);
  Result send_block(flash::XuLink& link, const std::vector<uint8_t>& data, uint32_t index);
  Result read_device_checksum(flash::XuLink& link, uint8_t& device);
  Result leave_loader(flash::XuLink& link);

  flash::FlashCamera& fc_;
  flash::DownloadJob& job_;
  char first_;
  char second_;
  int failures_ = 0;
};

// Each request of the opening is sent twice at most; the second answer counts.
Result twice(const std::function<Status()>& request) {
  const Status first = request();
  return first == kOk ? Result(kOk) : Result(request());
}

Result StreamDownload::open(flash::XuLink& link, uint32_t& block) {
  const uint8_t enable = static_cast<uint8_t>(1 + 2 * job_.batch_slot);
  if (const Result opened = twice([&] { return flash::put_byte(link, protocol::XU_ISP_ENABLE, enable); });
      !opened.ok()) {
    return opened.prefixed("opening the loader");
  }
  // The loader programs with these sequences; without them it would take
  // the stream, match its checksum and leave the flash as it was.
  if (const Result sequence =
          twice([&] { return download::send_parallel_sequence(link, flash::kFlashTypeParallel16); });
      !sequence.ok()) {
    trace("put_Property XU_PARALLEL_SEQUENCE fail.");
    return sequence.prefixed("sending the parallel flash's command sequences");
  }
  clock::sleep_ms(kAfterSequence_ms);
  block = 0;
  if (const Result asked = twice([&] { return link.get_property_size(protocol::XU_DFU_ACCESS_CONTROL, block); });
      !asked.ok()) {
    return asked.prefixed("asking the loader's block length");
  }
  if (block == 0) return Result(kFail, "the loader's block length is 0");
  return kOk;
}

// With the boot block kept, the loader takes one placeholder block and then
// the image from 8 KiB at the address of registers 0x000C and 0x000D.
uint32_t StreamDownload::start_offset(flash::XuLink& link, uint32_t block) {
  if (first_ != 'Q' && first_ != 'R') return 0;
  uint8_t boot = 0;
  discard(link.read_register(camera::reg::kBootBlockSwitch, boot), "a failed read leaves 0, the first boot block");
  if (first_ == 'Q' && second_ == 'R') {
    discard(link.write_register(camera::reg::kBootBlockSwitch, 0),
            "the loader's checksum and the read-back catch a write that went to the wrong block");
    boot = 0;
  }
  if (boot != camera::reg::kKeepsBootBlock) return 0;
  std::vector<uint8_t> placeholder(block, 0);
  discard(link.put_property(protocol::XU_DFU_ACCESS_CONTROL, block, placeholder.data()),
          "the placeholder only keeps the block count; the loader's checksum covers what matters");
  discard(link.write_register(camera::reg::kLoaderStartHigh, 0x20),
          "a start address not taken fails the loader's checksum");
  discard(link.write_register(camera::reg::kLoaderStartLow, 0x00),
          "a start address not taken fails the loader's checksum");
  return kBootBlockSize;
}

Result StreamDownload::send_block(flash::XuLink& link, const std::vector<uint8_t>& data, uint32_t index) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  Status sent = link.put_property(protocol::XU_DFU_ACCESS_CONTROL, size, data.data());
  if (sent == kOk) return kOk;
  const int retries = index < kEarlyBlocks ? kEarlyRetries : kLateRetries;
  for (int retry = 0; retry < retries; ++retry) {
    clock::sleep_ms(kBeforeBlockRetry_ms);
    ++failures_;
    sent = link.put_property(protocol::XU_DFU_ACCESS_CONTROL, size, data.data());
    if (sent == kOk) return kOk;
    clock::sleep_ms(kAfterFailedRetry_ms);
  }
  trace("put_Property XU_DFU_ACCESS_CONTROL fail.");
  return Result(sent).prefixed(format("writing block %u after %d retries", index, retries));
}

Result StreamDownload::read_device_checksum(flash::XuLink& link, uint8_t& device) {
  Status read = kFail;
  for (int attempt = 0; attempt < kChecksumTries && read != kOk; ++attempt) {
    read = flash::get_byte(link, protocol::XU_DFU_CHECKSUM, device);
  }
  return Result(read).prefixed("reading the loader's checksum");
}

Result StreamDownload::leave_loader(flash::XuLink& link) {
  return twice([&] { return flash::put_byte(link, protocol::XU_ISP_ENABLE, flash::kIspLeave); })
      .prefixed("leaving the loader");
}

Result StreamDownload::run() {
  flash::report(job_, flash::kDownloadStarted, flash::kPercentStarted);
  flash::XuLink* link = fc_.link();
  if (job_.image.empty()) return fail(Result(kFail, "the image is empty"));
  if (link == nullptr) return fail(Result(kFail, "the camera has no channel"));
  const uint32_t length = job_.length();
  Result compared;
  for (;;) {
    uint32_t block = 0;
    if (const Result opened = open(*link, block); !opened.ok()) return fail(opened);
    const uint32_t start = start_offset(*link, block);
    const std::span<const uint8_t> sent = start < length ? job_.image.subspan(start) : std::span<uint8_t>();
    const uint8_t checksum = download::ap_checksum(sent, block);
    job_.progress->on_checksum(checksum);
    uint32_t index = 0;
    for (uint32_t offset = start; offset < length; offset += block, ++index) {
      flash::report(job_, flash::kDownloadWriting, stream_percentage(offset, length));
      const Result written = send_block(*link, flash::stream_block(job_.image, offset, block), index);
      if (!written.ok()) return fail(written);
    }
    uint8_t device = 0;
    if (const Result answered = read_device_checksum(*link, device); !answered.ok()) return fail(answered);
    job_.progress->on_device_checksum(device);
    clock::sleep_ms(kAfterChecksum_ms);
    flash::report(job_, flash::kDownloadChecking, flash::kPercentChecking);
    compared = kOk;
    if (device != checksum) {
      trace("FW get checksum (%x) != Code checksum(%x) \r\n", device, checksum);
      compared = Result(kFail, format("the loader's checksum %02X differs from the image's %02X", device, checksum));
      if (++failures_ < kTransfersBeforeGivingUp) continue;
    }
    job_.progress->on_batch_result(static_cast<uint8_t>(failures_));
    break;
  }
  if (length > kBootBlockSize)
    discard(link->write_register(camera::reg::kApplication, 0),
            "the image is in and checked; the register only tells the boot code where to start");
  if (const Result left = leave_loader(*link); !left.ok()) {
    flash::report_bytes(job_, flash::kDownloadFinished, flash::kPercentDone);
    return left.with_status(kFail);
  }
  flash::report(job_, flash::kDownloadFinished, flash::kPercentDone);
  clock::sleep_ms(kAfterLeave_ms);
  if (failures_ != 0) {
    job_.progress->on_status(flash::kDownloadFailed);
    if (!compared.ok()) return compared;
    return Result(kFail, format("blocks or streams sent again: %d", failures_));
  }
  return kOk;
}

}  // namespace

Result download_staged_parallel_flash(flash::FlashCamera& fc, flash::DownloadJob& job, char first_mark,
                                      char second_mark) {
  return StreamDownload(fc, job, first_mark, second_mark).run();
}

}  // namespace burnbox::families::parallel_flash
