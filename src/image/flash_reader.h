#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/status.h"
#include "image/fw_image.h"

namespace burnbox::image {

// What image preparation reads from the camera it prepares an image for: the
// flash, a few registers and the controller's 32-bit address space. The flash
// engine implements it for one opened camera and the job's flash type.
// Every read returns kOk when `out` was filled, anything else when it was not.
class FlashReader {
 public:
  virtual ~FlashReader() = default;

  // The camera's chip family.
  virtual FamilyCode family() const = 0;
  // Flash bytes from `address` through the firmware's flash service.
  [[nodiscard]] virtual Status read_flash(uint32_t address, std::span<uint8_t> out) = 0;
  // At most 64 flash bytes through the 64-byte memory window, the route of
  // the families that keep their header behind it ('j', 'k', 'm').
  [[nodiscard]] virtual Status read_window(uint32_t address, std::span<uint8_t> out) = 0;
  // A chip register.
  [[nodiscard]] virtual Status read_register(uint16_t address, uint8_t& value) = 0;
  // Four bytes at a 32-bit controller address, low byte first.
  [[nodiscard]] virtual Status read_register32(uint32_t address, std::array<uint8_t, 4>& value) = 0;
};

}  // namespace burnbox::image
