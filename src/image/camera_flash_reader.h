#pragma once

#include "flash/flash_type.h"
#include "image/flash_reader.h"

namespace burnbox::flash {
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::image {

// What image preparation and verification read from a camera, through its
// link, with the job's flash type for the flash-service reads.
class CameraFlashReader final : public FlashReader {
 public:
  CameraFlashReader(flash::XuLink& link, flash::FlashType flash_type) : link_(link), flash_type_(flash_type) {}

  FamilyCode family() const override;
  [[nodiscard]] Status read_flash(uint32_t address, std::span<uint8_t> out) override;
  [[nodiscard]] Status read_window(uint32_t address, std::span<uint8_t> out) override;
  [[nodiscard]] Status read_register(uint16_t address, uint8_t& value) override;
  [[nodiscard]] Status read_register32(uint32_t address, std::array<uint8_t, 4>& value) override;

 private:
  flash::XuLink& link_;
  flash::FlashType flash_type_;
};

}  // namespace burnbox::image
