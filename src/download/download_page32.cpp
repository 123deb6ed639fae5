#include "download/download_page32.h"

#include <algorithm>
#include <vector>

#include "base/byte_order.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/text.h"
#include "base/trace.h"
#include "download/ap_checksum.h"
#include "flash/command_table_loader.h"
#include "flash/flash_protection.h"
#include "flash/flash_service.h"
#include "flash/read_range.h"
#include "flash/spi_register_route.h"
#include "flash/xu_link.h"

namespace burnbox::download {
namespace {

constexpr uint32_t kPage = 32;
constexpr uint32_t kRun = 64;
constexpr uint32_t kBufferSize = 128 * 1024;
constexpr uint32_t kSizeFromTypeEnd = 32 * flash::kSectorSize;
constexpr uint32_t kCompareMinimum = 0x10000;

// Confirms the valid marker through the same register route that wrote it.
bool marker_programmed(flash::XuLink& link) {
  flash::SpiRecord record{.address = 0, .data = {}, .count = 1};
  record.data[0] = kPage32ValidMarker;
  if (flash::program_record(link, record) != kOk) return false;
  flash::SpiRecord back{.address = 0, .data = {}, .count = 1};
  return flash::read_record(link, back) == kOk && back.data[0] == kPage32ValidMarker;
}

}  // namespace

Result write_pages32(flash::XuLink& link, std::span<const uint8_t> data, uint32_t start, uint32_t end,
                     flash::ProgressSink& progress) {
  uint32_t done = 0;
  int failures = 0;
  for (uint32_t o = start; o < end; o += flash::kSectorSize, ++done) {
    progress.on_status(flash::kDownloadWriting);
    progress.on_percentage(
        static_cast<uint8_t>(flash::kPercentStarted + uint64_t{done} * 90 * flash::kSectorSize / (end - start)));
    std::vector<uint8_t> a(flash::kSectorSize, 0xFF);
    std::vector<uint8_t> b(flash::kSectorSize, 0xFF);
    for (uint32_t run = 0; run < flash::kSectorSize; run += kRun) {
      for (uint32_t i = 0; i < kPage; ++i) {
        const size_t first = size_t{o} + run + i;
        const size_t second = first + kPage;
        a[run + kPage + i] = first < data.size() ? data[first] : 0xFF;
        b[run + kPage + i] = second < data.size() ? data[second] : 0xFF;
      }
    }
    // Every sector is written even after a failed transfer, as a download
    // that reads the whole range back afterwards expects.
    if (flash::put_address(link, protocol::XU_SECTOR_ERASE, o) != kOk) ++failures;
    uint32_t unused = 0;
    discard(link.get_property_size(protocol::XU_FLASH_BLOCK, unused),
            "only asked so that the service takes the blocks that follow; its answer is not needed");
    if (flash::put_address(link, protocol::XU_FLASH_ADDRESS, o) != kOk) ++failures;
    if (link.put_property(protocol::XU_FLASH_BLOCK, flash::kSectorSize, a.data()) != kOk) ++failures;
    if (flash::put_address(link, protocol::XU_FLASH_ADDRESS, o + kPage) != kOk) ++failures;
    if (link.put_property(protocol::XU_FLASH_BLOCK, flash::kSectorSize, b.data()) != kOk) ++failures;
  }
  if (failures == 0) return kOk;
  return Result(kFail, format("%d page transfers failed", failures));
}

Result download_page32(flash::XuLink& link, const flash::DownloadJob& job) {
  const uint8_t checksum = ap_checksum(job.image);
  job.progress->on_checksum(checksum);
  discard(flash::load_command_table(link, flash::FlashType{0}),
          "a part left in its old state fails the read-back below");
  discard(flash::write_status(link, flash::kStatusUnprotected, false),
          "a part left in its old state fails the read-back below");

  const uint32_t length = job.length();
  std::vector<uint8_t> buffer(std::max(kBufferSize, length), 0x00);
  std::copy(job.image.begin(), job.image.end(), buffer.begin());
  buffer[0] = kPage32InvalidMarker;
  const uint32_t end = job.size_from_type ? kSizeFromTypeEnd
                                          : (length + flash::kSectorSize - 1) / flash::kSectorSize * flash::kSectorSize;
  discard(write_pages32(link, buffer, 0, end, *job.progress),
          "the read-back below decides, also after a failed transfer");

  flash::report_bytes(job, flash::kDownloadChecking, flash::kPercentChecking);
  const uint32_t read_end = std::max(kCompareMinimum, length);
  std::vector<uint8_t> flash(read_end, 0x00);
  const Result read = flash::read_range(link, flash, job.flash_type, 0, read_end);
  const bool equal = read.ok() && std::equal(buffer.begin(), buffer.begin() + length, flash.begin());
  const bool marked = equal && marker_programmed(link);
  if (marked) {
    job.image[0] = kPage32ValidMarker;
    discard(flash::write_status(link, flash::kStatusProtected, false),
            "the image is in and checked; a part that stays unprotected still boots it");
    job.progress->on_device_checksum(checksum);
    flash::report_bytes(job, flash::kDownloadFinished, flash::kPercentDone);
    return kOk;
  }
  trace("page download compare fail\n");
  job.progress->on_device_checksum(static_cast<uint8_t>(~checksum));
  flash::report_bytes(job, flash::kDownloadFailed, flash::kPercentDone);
  if (!read.ok()) return read.prefixed("reading the pages back").with_status(kFail);
  if (!equal) return Result(kFail, "the pages read back differ from the image");
  return Result(kFail, "the image's marker was not programmed");
}

}  // namespace burnbox::download
