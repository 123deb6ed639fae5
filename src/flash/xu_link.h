#pragma once

#include <cstdint>

#include "base/status.h"
#include "camera/family_code.h"

namespace burnbox::flash {

// One camera as the flash layer drives it: the three extension-unit transfers
// of its channel, the 8-bit register primitives built on them, the chip family
// decided for it and the chip-select value that holds its flash selected.
//
// The chip-select value belongs to the camera, not to the process: the
// multi-camera tool drives cameras of different families at once, and a
// single shared value would select the wrong chip on some of them.
class XuLink {
 public:
  virtual ~XuLink() = default;

  // Channel transfers; statuses as the channel returns them (0 success,
  // negative failure, 1 nothing sent).
  [[nodiscard]] virtual Status get_property(uint8_t selector, uint32_t count, uint8_t* buffer) = 0;
  // Leaves `size` untouched unless the length was answered.
  [[nodiscard]] virtual Status get_property_size(uint8_t selector, uint32_t& size) = 0;
  [[nodiscard]] virtual Status put_property(uint8_t selector, uint32_t count, const uint8_t* buffer) = 0;

  // Register primitives; a failed read leaves `value` as it was.
  [[nodiscard]] virtual Status read_register(uint16_t address, uint8_t& value) = 0;
  [[nodiscard]] virtual Status write_register(uint16_t address, uint8_t value) = 0;

  // The camera's chip family code ('d' when none was decided).
  virtual camera::FamilyCode family() const = 0;
  // 2 for families 'f' and 'g', 0 for the others.
  virtual uint8_t cs_hold_value() const = 0;
};

}  // namespace burnbox::flash
