#include "download/download_staged.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "base/clock.h"
#include "base/discard.h"
#include "base/maker_ids.h"
#include "base/protocol.h"
#include "base/text.h"
#include "base/trace.h"
#include "camera/register_map.h"
#include "flash/block_transfer.h"
#include "flash/busy_wait.h"
#include "flash/flash_detection.h"
#include "flash/flash_service.h"
#include "flash/xu_link.h"
#include "image/flash_reader.h"
#include "image/image_marks.h"
#include "image/image_view.h"
#include "image/stage_marks.h"

namespace burnbox::download {
namespace {

constexpr uint32_t kBeforeErase_ms = 500;
constexpr uint32_t kHandshakePoll_ms = 10;
constexpr flash::BusyBound kHandshakeBound{.min_polls = 100, .min_ms = 3000};
constexpr uint32_t kInfoSector = image::kInfoBlockAddress / flash::kSectorSize;
constexpr uint32_t kStagedImageMinimum = 0x9000;
constexpr uint32_t kLoaderPart = 0x8000;
// Indexed by stage number, 1 or 2, so entry 0 is a filler. Each entry is the place in a full image
// that holds that stage's own offset, high byte first.
constexpr size_t kStageImageOffset[] = {0, 0x7066, 0x70A6};
constexpr size_t kDescriptorSearch = 0x10000;
constexpr size_t kDescriptorChoiceByte = 250;

class StagedDownload {
 public:
  StagedDownload(flash::XuLink& link, flash::EngineState& state, const flash::DownloadJob& job)
      : link_(link), state_(state), job_(job) {}

  Result run();

 private:
  Result fail(std::string cause) {
    flash::report(job_, flash::kDownloadFailed, flash::kPercentDone);
    return Result(kFail, std::move(cause));
  }
  uint32_t sector_count();
  Result plain(uint32_t count);
  Result staged();
  bool erase(uint32_t first, uint32_t end) { return flash::erase_sectors_retried(link_, first, end) == kOk; }
  bool write_data(std::span<const uint8_t> data, uint32_t address);
  bool compare_data(std::span<const uint8_t> data, uint32_t address);
  bool wait_handshake();
  void take_descriptor_ids(std::span<const uint8_t> data);

  flash::XuLink& link_;
  flash::EngineState& state_;
  const flash::DownloadJob& job_;
  uint32_t block_ = 0;
  std::vector<uint8_t> info_;
  image::StageMark image_mark_ = 'S';
};

Result StagedDownload::run() {
  discard(link_.get_property_size(protocol::XU_FLASH_BLOCK, block_),
          "an unanswered query leaves the size as it was, which the next line checks");
  if (block_ < image::kInfoBlockSize)
    return fail(format("a transfer block of %u bytes cannot hold the info block", block_));
  info_.assign(block_, 0);
  if (flash::read_block(link_, image::kInfoBlockAddress, block_, info_.data()) != kOk)
    return fail("the info block was not read");
  uint8_t variant = 0;
  discard(link_.read_register(camera::reg::kStagedLayout, variant),
          "a failed read leaves 0: the layout without the variant bit");
  const image::StageMark camera_mark =
      image::camera_stage_mark(info_, (variant & camera::reg::kStagedLayoutBit) != 0, maker_ids().maker_vid);
  image_mark_ = image::image_stage_mark(job_.image);
  if (camera_mark != 'S' && image_mark_ != 'U') {
    trace("you cannot pass\n");
    return fail("the image would overwrite the loader the camera depends on");
  }
  if (camera_mark == 'S') return plain(sector_count());
  return staged();
}

uint32_t StagedDownload::sector_count() {
  if (job_.size_from_type) return flash::flash_size_for_type({link_, state_, job_.flash_type}) / flash::kSectorSize;
  return (job_.length() + flash::kSectorSize - 1) / flash::kSectorSize;
}

bool StagedDownload::write_data(std::span<const uint8_t> data, uint32_t address) {
  discard(link_.get_property_size(protocol::XU_FLASH_BLOCK, block_),
          "an unanswered query leaves the size as it was, which the next line checks");
  if (block_ == 0) return false;
  const uint32_t length = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> padded((length + block_ - 1) / block_ * block_, 0xFF);
  std::copy(data.begin(), data.end(), padded.begin());
  for (uint32_t offset = 0; offset < length; offset += block_) {
    flash::report(job_, flash::kDownloadWriting, flash::writing_percentage(offset, length));
    if (flash::write_block_retried(link_, address + offset, block_, &padded[offset]) != kOk) return false;
  }
  return true;
}

bool StagedDownload::compare_data(std::span<const uint8_t> data, uint32_t address) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> back(length + block_ + flash::kSectorSize, 0);
  for (uint32_t offset = 0; offset < length; offset += block_) {
    if (flash::read_block_retried(link_, address + offset, block_, &back[offset]) != kOk) return false;
  }
  return std::equal(data.begin(), data.end(), back.begin());
}

Result StagedDownload::plain(uint32_t count) {
  clock::sleep_ms(kBeforeErase_ms);
  if (!erase(0, count)) return fail(format("erasing %u sectors failed", count));
  if (!write_data(job_.image, 0)) return fail("writing the image failed");
  if (!compare_data(job_.image, 0)) return fail("reading the image back failed or showed other bytes");
  return kOk;
}

bool StagedDownload::wait_handshake() {
  flash::BusyPoll poll(kHandshakeBound);
  for (;;) {
    uint8_t value = 0xFF;
    if (link_.read_register(camera::reg::kHandshake, value) != kOk) return false;
    if (value == 0) return true;
    if (!poll.again()) return false;
    clock::sleep_ms(kHandshakePoll_ms);
  }
}

// The loader identifies itself with the ids of the stage's own device
// descriptor.
void StagedDownload::take_descriptor_ids(std::span<const uint8_t> data) {
  const image::ImageView view(data.first(std::min(data.size(), kDescriptorSearch)));
  const int skip = view.is(kDescriptorChoiceByte, 1) ? 0 : 1;
  std::optional<size_t> found;
  int seen = 0;
  for (size_t at = 0; at + sizeof image::kUsb2Descriptor <= view.size(); ++at) {
    const bool usb2 = view.matches(at, {0x12, 0x01}) && (view.is(at + 2, 0x00) || view.is(at + 2, 0x01)) &&
                      view.matches(at + 3, {0x02, 0xEF, 0x02, 0x01, 0x40});
    if (usb2 && seen++ == skip) {
      found = at;
      break;
    }
  }
  if (!found) return;
  const uint16_t vid = view.le16(*found + image::kDescriptorVid).value_or(0);
  const uint16_t pid = view.le16(*found + image::kDescriptorPid).value_or(0);
  const uint16_t bcd = view.le16(*found + image::kDescriptorBcd).value_or(0);
  if (vid == 0 || pid == 0 || bcd == 0) return;
  put_le16(&info_[image::kInfoLoaderVid], vid);
  put_le16(&info_[image::kInfoLoaderPid], pid);
  put_le16(&info_[image::kInfoLoaderBcd], bcd);
}

Result StagedDownload::staged() {
  uint8_t stage = info_[image::kInfoStageSelector];
  if (stage == 0 || stage == 0xFF) stage = 1;
  if (stage > 2) return fail(format("the info block names stage %u", stage));
  const size_t record = stage == 1 ? image::kInfoStage1Record : image::kInfoStage2Record;
  if (info_[record + image::kRecordValid] != 1) return fail(format("the record of stage %u is not valid", stage));

  std::span<const uint8_t> data = job_.image;
  const image::ImageView image(job_.image);
  if (job_.length() > kStagedImageMinimum) {
    const size_t x = image.be16(kStageImageOffset[stage]).value_or(0);
    if (image.matches(x + 0x100, {'D', 'Z'})) {
      const size_t length = std::min<size_t>(job_.length() - kLoaderPart, job_.length() - x);
      data = data.subspan(x, length);
      image_mark_ = 'U';
    }
  }
  const uint32_t w = get_be16(&info_[record + image::kRecordAddress]);
  const uint32_t end = w + static_cast<uint32_t>(data.size());
  clock::sleep_ms(kBeforeErase_ms);
  if (!erase(w / flash::kSectorSize, (end + flash::kSectorSize - 1) / flash::kSectorSize))
    return fail("erasing the stage failed");
  if (image_mark_ == 'U') {
    if (flash::erase_sector(link_, kInfoSector) != kOk) return fail("erasing the info sector failed");
    if (link_.write_register(camera::reg::kHandshake, 1) != kOk) return fail("the handshake was not set");
  }
  if (!write_data(data, w)) return fail("writing the stage failed");
  if (image_mark_ == 'U') {
    if (link_.write_register(camera::reg::kHandshake, 0) != kOk || !wait_handshake()) {
      return fail("the camera did not answer the handshake");
    }
  }
  if (!compare_data(data, w)) return fail("reading the stage back failed or showed other bytes");
  std::vector<uint8_t> fresh(info_.size(), 0);
  if (flash::read_block(link_, image::kInfoBlockAddress, static_cast<uint32_t>(fresh.size()), fresh.data()) != kOk) {
    return fail("the info block was not read again");
  }
  std::copy_n(fresh.begin() + image::kInfoStage1Data, image::kInfoStageDataSize,
              info_.begin() + image::kInfoStage1Data);
  std::copy_n(fresh.begin() + image::kInfoStage2Data, image::kInfoStageDataSize,
              info_.begin() + image::kInfoStage2Data);
  if (image_mark_ == 'U') {
    info_[image::kInfoStageSelector] = stage;
    take_descriptor_ids(data);
  }
  if (flash::erase_sector(link_, kInfoSector) != kOk) return fail("erasing the info sector failed");
  if (flash::write_block(link_, image::kInfoBlockAddress, static_cast<uint32_t>(info_.size()), info_.data()) != kOk) {
    return fail("the new info block was not written");
  }
  return kOk;
}

}  // namespace

Result download_staged(flash::XuLink& link, flash::EngineState& state, const flash::DownloadJob& job) {
  return StagedDownload(link, state, job).run();
}

}  // namespace burnbox::download
