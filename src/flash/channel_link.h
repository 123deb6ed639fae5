#pragma once

#include "camera/extension_unit_channel.h"
#include "camera/family_code.h"
#include "flash/xu_link.h"

namespace burnbox::flash {

// A camera's extension-unit channel as the flash layer drives it: transfers
// and register primitives go to the channel, the family and chip-select
// value are the ones camera initialisation decided for this camera.
class ChannelLink : public XuLink {
 public:
  explicit ChannelLink(camera::ExtensionUnitChannel& channel) : channel_(channel) {}

  [[nodiscard]] Status get_property(uint8_t selector, uint32_t count, uint8_t* buffer) override;
  [[nodiscard]] Status get_property_size(uint8_t selector, uint32_t& size) override;
  [[nodiscard]] Status put_property(uint8_t selector, uint32_t count, const uint8_t* buffer) override;
  [[nodiscard]] Status read_register(uint16_t address, uint8_t& value) override;
  [[nodiscard]] Status write_register(uint16_t address, uint8_t value) override;
  camera::FamilyCode family() const override { return channel_.family; }
  uint8_t cs_hold_value() const override { return channel_.cs_hold_value; }

 private:
  camera::ExtensionUnitChannel& channel_;
};

}  // namespace burnbox::flash
