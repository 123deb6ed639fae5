#include "families/parallel_flash/download_staged_parallel_flash.h"

#include <vector>

#include "base/clock.h"
#include "base/discard.h"
#include "base/protocol.h"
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

  [[nodiscard]] Status run();

 private:
  [[nodiscard]] Status fail() {
    flash::report_bytes(job_, flash::kDownloadFailed, flash::kPercentDone);
    return kFail;
  }
  bool open(flash::XuLink& link, uint32_t& block);
  uint32_t start_offset(flash::XuLink& link, uint32_t block);
  bool send_block(flash::XuLink& link, const std::vector<uint8_t>& data, uint32_t index);

  flash::FlashCamera& fc_;
  flash::DownloadJob& job_;
  char first_;
  char second_;
  int failures_ = 0;
};

bool StreamDownload::open(flash::XuLink& link, uint32_t& block) {
  const uint8_t enable = static_cast<uint8_t>(1 + 2 * job_.batch_slot);
  if (flash::put_byte(link, protocol::XU_ISP_ENABLE, enable) != kOk &&
      flash::put_byte(link, protocol::XU_ISP_ENABLE, enable) != kOk) {
    return false;
  }
  // The loader programs with these sequences; without them it would take
  // the stream, match its checksum and leave the flash as it was.
  if (download::send_parallel_sequence(link, flash::kFlashTypeParallel16) != kOk &&
      download::send_parallel_sequence(link, flash::kFlashTypeParallel16) != kOk) {
    trace("put_Property XU_PARALLEL_SEQUENCE fail.");
    return false;
  }
  clock::sleep_ms(kAfterSequence_ms);
  block = 0;
  if (link.get_property_size(protocol::XU_DFU_ACCESS_CONTROL, block) != kOk &&
      link.get_property_size(protocol::XU_DFU_ACCESS_CONTROL, block) != kOk) {
    return false;
  }
  return block != 0;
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

bool StreamDownload::send_block(flash::XuLink& link, const std::vector<uint8_t>& data, uint32_t index) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  if (link.put_property(protocol::XU_DFU_ACCESS_CONTROL, size, data.data()) == kOk) return true;
  const int retries = index < kEarlyBlocks ? kEarlyRetries : kLateRetries;
  for (int retry = 0; retry < retries; ++retry) {
    clock::sleep_ms(kBeforeBlockRetry_ms);
    ++failures_;
    if (link.put_property(protocol::XU_DFU_ACCESS_CONTROL, size, data.data()) == kOk) return true;
    clock::sleep_ms(kAfterFailedRetry_ms);
  }
  trace("put_Property XU_DFU_ACCESS_CONTROL fail.");
  return false;
}

Status StreamDownload::run() {
  flash::report(job_, flash::kDownloadStarted, flash::kPercentStarted);
  flash::XuLink* link = fc_.link();
  if (job_.image.empty() || link == nullptr) return fail();
  const uint32_t length = job_.length();
  for (;;) {
    uint32_t block = 0;
    if (!open(*link, block)) return fail();
    const uint32_t start = start_offset(*link, block);
    const std::span<const uint8_t> sent = start < length ? job_.image.subspan(start) : std::span<uint8_t>();
    const uint8_t checksum = download::ap_checksum(sent, block);
    job_.progress->on_checksum(checksum);
    uint32_t index = 0;
    for (uint32_t offset = start; offset < length; offset += block, ++index) {
      flash::report(job_, flash::kDownloadWriting, stream_percentage(offset, length));
      if (!send_block(*link, flash::stream_block(job_.image, offset, block), index)) return fail();
    }
    uint8_t device = 0;
    bool read = false;
    for (int attempt = 0; attempt < kChecksumTries && !read; ++attempt) {
      read = flash::get_byte(*link, protocol::XU_DFU_CHECKSUM, device) == kOk;
    }
    if (!read) return fail();
    job_.progress->on_device_checksum(device);
    clock::sleep_ms(kAfterChecksum_ms);
    flash::report(job_, flash::kDownloadChecking, flash::kPercentChecking);
    if (device != checksum) {
      trace("FW get checksum (%x) != Code checksum(%x) \r\n", device, checksum);
      if (++failures_ < kTransfersBeforeGivingUp) continue;
    }
    job_.progress->on_batch_result(static_cast<uint8_t>(failures_));
    break;
  }
  if (length > kBootBlockSize)
    discard(link->write_register(camera::reg::kApplication, 0),
            "the image is in and checked; the register only tells the boot code where to start");
  if (flash::put_byte(*link, protocol::XU_ISP_ENABLE, flash::kIspLeave) != kOk &&
      flash::put_byte(*link, protocol::XU_ISP_ENABLE, flash::kIspLeave) != kOk) {
    flash::report_bytes(job_, flash::kDownloadFinished, flash::kPercentDone);
    return kFail;
  }
  flash::report(job_, flash::kDownloadFinished, flash::kPercentDone);
  clock::sleep_ms(kAfterLeave_ms);
  if (failures_ != 0) {
    job_.progress->on_status(flash::kDownloadFailed);
    return kFail;
  }
  return kOk;
}

}  // namespace

Status download_staged_parallel_flash(flash::FlashCamera& fc, flash::DownloadJob& job, char first_mark,
                                      char second_mark) {
  return StreamDownload(fc, job, first_mark, second_mark).run();
}

}  // namespace burnbox::families::parallel_flash
