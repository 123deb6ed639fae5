#include "flash/read_flash.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/byte_order.h"
#include "base/clock.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "families/facts_registry.h"
#include "families/flash_loader/after_download_settings.h"
#include "flash/block_transfer.h"
#include "flash/camera_refind.h"
#include "flash/command_table_loader.h"
#include "flash/flash_camera.h"
#include "flash/flash_service.h"
#include "flash/flash_type_table.h"
#include "flash/read_range.h"
#include "flash/register32.h"

namespace burnbox::flash {
namespace {

constexpr uint32_t kMinimumDump = 0x10000;
constexpr uint32_t kFirstSectorEnd = 0x1000;
constexpr uint32_t kMarkAddress = kFlashInControllerSpace + 0x100;
constexpr uint32_t kInfoAddress = kFlashInControllerSpace + 0x7000;
constexpr uint32_t kLoaderLengthAddress = kFlashInControllerSpace + 0x7064;
constexpr uint32_t kAfterRequest_ms = 1000;
constexpr uint32_t kBetweenRounds_ms = 1000;
constexpr int kRefindRounds = 2;
constexpr uint32_t kAfterRefind_ms = 300;
constexpr uint32_t kLastAddressableSector = 0xFFFFF;

bool carries_cy(const std::array<uint8_t, 4>& value) { return value[3] == 'C' && value[2] == 'Y'; }

bool valid_read_type(FlashType type) {
  return type <= FlashType{10} || (type >= kFirstBuiltinFlashType && type <= kFlashTypeCustom);
}

// A flash without the two-stage marks is read through the controller's own
// loader.
[[nodiscard]] Status read_through_loader(FlashCamera& fc, std::span<uint8_t> out, uint32_t size) {
  XuLink* link = fc.link();
  camera::CameraIdentity before;
  discard(fc.cam().read_identity(before), "a camera without an identity is not found again, and the read fails");
  discard(link->write_register(camera::reg::kModeRequest, camera::reg::kRomLoaderRequest),
          "a camera that did not restart answers no loader read, and the read fails");
  clock::sleep_ms(kAfterRequest_ms);
  discard(fc.cam().close(), "close always succeeds");
  fc.rebind();
  if (refind_by_port(fc, before, families::flash_loader_family(), kRefindRounds, kBetweenRounds_ms) != kOk)
    return kFail;
  clock::sleep_ms(kAfterRefind_ms);
  link = fc.link();
  uint32_t block = 0;
  if (query_length_twice(*link, protocol::XU_FLASH_BLOCK, block) != kOk || block == 0) return kFail;
  std::vector<uint8_t> data(block);
  Status result = kOk;
  for (uint32_t address = 0; address < size && result == kOk; address += block) {
    result = read_block_retried(*link, address, block, data.data()) == kOk ? kOk : kFail;
    if (result == kOk) std::copy_n(data.begin(), std::min<size_t>(block, size - address), out.begin() + address);
  }
  discard(families::flash_loader::after_download_settings(*link),
          "the loader restarts into the flash's image; the window opens it anew. The data was read already; the "
          "settings only shape the restart");
  discard(fc.cam().close(), "close always succeeds");
  fc.rebind();
  return result;
}

[[nodiscard]] Status read_gecko(FlashCamera& fc, std::span<uint8_t> out, FlashType type, uint32_t size,
                                bool from_start) {
  XuLink* link = fc.link();
  std::vector<uint8_t> first(size, 0xFF);
  if (read_range(*link, first, type, 0, kFirstSectorEnd) != kOk) return kFail;
  std::array<uint8_t, 4> mark{};
  discard(read_register32(*link, kMarkAddress, mark), "a failed read leaves no mark: the image's own bytes decide");
  const bool two_stage = (first[0x100] == 'C' && first[0x101] == 'Y') || carries_cy(mark);
  if (!two_stage) return read_through_loader(fc, out, size);
  uint32_t loader = 0;
  std::array<uint8_t, 4> info{};
  if (read_register32(*link, kInfoAddress, info) == kOk && carries_cy(info)) {
    std::array<uint8_t, 4> length{};
    if (read_register32(*link, kLoaderLengthAddress, length) == kOk) loader = get_le32(length.data());
  }
  // A loader length that leaves nothing to read is not one.
  if (loader >= size) loader = 0;
  const uint32_t rest = size - loader;
  const uint32_t start = from_start ? 0 : loader;
  std::vector<uint8_t> scratch(rest, 0xFF);
  if (read_range_at(*link, scratch, type, start, start + rest) != kOk) return kFail;
  std::copy(scratch.begin(), scratch.end(), out.begin());
  return kOk;
}

}  // namespace

Result read_flash(FlashCamera& fc, std::span<uint8_t> out, FlashType flash_type, uint32_t size,
                  bool operator_override) {
  size = std::max(size, kMinimumDump);
  XuLink* link = fc.link();
  if (link == nullptr) return Result(kFail, "the camera has no channel");
  if (out.size() < size) return Result(kFail, format("a buffer of %zu bytes cannot hold %u", out.size(), size));
  if (camera::runs_flash_loader(link->family())) return read_gecko(fc, out, flash_type, size, operator_override);
  return read_range(*link, out, flash_type, 0, size);
}

Result read_sector(FlashCamera& fc, std::span<uint8_t> out, uint32_t sector, FlashType flash_type) {
  XuLink* link = fc.link();
  if (!valid_read_type(flash_type))
    return Result(kUnsupported, format("flash type %u is not read", flash_type.number()));
  // Selector addresses have 32 bits.
  if (link == nullptr || out.size() < kSectorSize || sector > kLastAddressableSector) return kFail;
  const Result set = set_flash_type(fc.flash_context(*link, flash_type));
  if (!set.ok()) return set.prefixed("setting the flash type").with_status(kUnsupported);
  std::vector<uint8_t> scratch(kSectorSize, 0);
  const uint32_t start = sector * kSectorSize;
  const Result read = read_range_at(*link, scratch, flash_type, start, start + kSectorSize);
  if (!read.ok()) return read.prefixed(format("reading sector %u", sector));
  std::copy(scratch.begin(), scratch.end(), out.begin());
  return kOk;
}

}  // namespace burnbox::flash
