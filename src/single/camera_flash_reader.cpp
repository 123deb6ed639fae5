/*
 * Serves flash, window and register reads from the selected camera, each refused with kFail while
 * that camera is not opened. Flash reads go through the engine in whole sectors and are then cut
 * to the bytes asked for; the others go straight to the flash and camera layers.
 */
#include "single/camera_flash_reader.h"

#include <algorithm>
#include <vector>

#include "camera/registers.h"
#include "flash/window_route.h"
#include "single/engine_calls.h"

namespace burnbox::single {
namespace {
constexpr uint32_t kSector = 0x1000;
}

Status CameraFlashReader::read_flash(uint32_t address, std::span<uint8_t> out) {
  if (!cam_.opened()) return kFail;
  // Range reads work in whole sectors on a buffer indexed by flash address.
  const uint32_t start = address / kSector * kSector;
  // Rounded up in 64 bits, so that a sum past 32 bits cannot wrap and pass the limit below. For
  // address 0x1234 and 0x10 bytes, start is 0x1000 and the end 0x2000.
  const uint64_t end64 = (uint64_t{address} + out.size() + kSector - 1) / kSector * kSector;
  if (end64 > 0x1000000) return kFail;
  const auto end = static_cast<uint32_t>(end64);
  std::vector<uint8_t> buffer(end, 0xFF);
  if (engine::read_range(cam_, buffer, flash_type_, start, end) != 1) return kFail;
  std::copy_n(buffer.begin() + address, out.size(), out.begin());
  return kOk;
}

Status CameraFlashReader::read_window(uint32_t address, std::span<uint8_t> out) {
  if (!cam_.opened()) return kFail;
  flash::XuLink& link = cam_.link();
  return flash::read_window(link, address, static_cast<uint32_t>(out.size()), out.data());
}

Status CameraFlashReader::read_register(uint16_t address, uint8_t& value) {
  if (!cam_.opened()) return kFail;
  return camera::ReadRegister8(cam_.channel(), address, value);
}

Status CameraFlashReader::read_register32(uint32_t address, std::array<uint8_t, 4>& value) {
  if (!cam_.opened()) return kFail;
  return camera::ReadRegister32(cam_.channel(), address, std::span<uint8_t, 4>(value));
}

}  // namespace burnbox::single
