#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flash/xu_link.h"

namespace burnbox::flash {
class FlashCamera;
}

namespace burnbox::flash::testing {

// One transfer as a link passed it on.
struct SpiedTransfer {
  char kind;  // 'g' get, 's' size, 'p' put, 'r' register read, 'w' register write
  uint32_t selector_or_register;
  std::vector<uint8_t> bytes;
};

// A link in front of a camera's link that records every transfer and lets a
// test answer or fail chosen ones instead of the camera.
class LinkSpy final : public XuLink {
 public:
  explicit LinkSpy(XuLink& inner, std::shared_ptr<std::vector<SpiedTransfer>> log) : inner_(inner), log_(log) {}

  // Called before a transfer reaches the camera; a value is returned instead.
  std::function<std::optional<Status>(const SpiedTransfer&, uint8_t* buffer, uint32_t* size)> intercept;

  Status get_property(uint8_t selector, uint32_t count, uint8_t* buffer) override;
  Status get_property_size(uint8_t selector, uint32_t& size) override;
  Status put_property(uint8_t selector, uint32_t count, const uint8_t* buffer) override;
  Status read_register(uint16_t address, uint8_t& value) override;
  Status write_register(uint16_t address, uint8_t value) override;
  camera::FamilyCode family() const override { return inner_.family(); }
  uint8_t cs_hold_value() const override { return inner_.cs_hold_value(); }

 private:
  XuLink& inner_;
  std::shared_ptr<std::vector<SpiedTransfer>> log_;
};

// Installs a spy on every link the flash camera hands out; the returned log
// fills as transfers pass.
std::shared_ptr<std::vector<SpiedTransfer>> spy_on(
    FlashCamera& fc, std::function<std::optional<Status>(const SpiedTransfer&, uint8_t*, uint32_t*)> intercept = {});

// The puts on `selector` in the log.
std::vector<SpiedTransfer> puts_on(const std::vector<SpiedTransfer>& log, uint8_t selector);

}  // namespace burnbox::flash::testing
