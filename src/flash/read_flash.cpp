#include "flash/read_flash.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/byte_order.h"
#include "base/clock.h"
#include "base/protocol.h"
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

bool valid_read_type(uint8_t type) {
  return type <= 10 || (type >= kFirstBuiltinFlashType && type <= kFlashTypeCustom);
}

// A flash without the two-stage marks is read through the controller's own
// loader.
[[nodiscard]] Status read_through_loader(FlashCamera& fc, std::span<uint8_t> out, uint32_t size) {
  XuLink* link = fc.link();
  camera::CameraIdentity before;
  // A camera without an identity is not found again, and the read fails.
  (void)fc.cam().read_identity(before);
  // A camera that did not restart answers no loader read, and the read fails.
  (void)link->write_register(camera::reg::kModeRequest, camera::reg::kRomLoaderRequest);
  clock::sleep_ms(kAfterRequest_ms);
  // close always succeeds.
  (void)fc.cam().close();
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
  // The loader restarts into the flash's image; the window opens it anew.
  // The data was read already; the settings only shape the restart.
  (void)families::flash_loader::after_download_settings(*link);
  // close always succeeds.
  (void)fc.cam().close();
  fc.rebind();
  return result;
}

[[nodiscard]] Status read_gecko(FlashCamera& fc, std::span<uint8_t> out, uint8_t type, uint32_t size, bool from_start) {
  XuLink* link = fc.link();
  std::vector<uint8_t> first(size, 0xFF);
  if (read_range(*link, first, type, 0, kFirstSectorEnd) != kOk) return kFail;
  std::array<uint8_t, 4> mark{};
  // A failed read leaves no mark: the image's own bytes decide.
  (void)read_register32(*link, kMarkAddress, mark);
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

Status read_flash(FlashCamera& fc, std::span<uint8_t> out, uint8_t flash_type, uint32_t size, bool operator_override) {
  size = std::max(size, kMinimumDump);
  XuLink* link = fc.link();
  if (link == nullptr || out.size() < size) return kFail;
  if (camera::runs_flash_loader(link->family())) return read_gecko(fc, out, flash_type, size, operator_override);
  return read_range(*link, out, flash_type, 0, size);
}

Status read_sector(FlashCamera& fc, std::span<uint8_t> out, uint32_t sector, uint8_t flash_type) {
  XuLink* link = fc.link();
  if (!valid_read_type(flash_type)) return kUnsupported;
  // Selector addresses have 32 bits.
  if (link == nullptr || out.size() < kSectorSize || sector > kLastAddressableSector) return kFail;
  if (set_flash_type(*link, fc.state(), flash_type, fc.definitions) != kOk) return kUnsupported;
  std::vector<uint8_t> scratch(kSectorSize, 0);
  const uint32_t start = sector * kSectorSize;
  if (read_range_at(*link, scratch, flash_type, start, start + kSectorSize) != kOk) return kFail;
  std::copy(scratch.begin(), scratch.end(), out.begin());
  return kOk;
}

}  // namespace burnbox::flash
