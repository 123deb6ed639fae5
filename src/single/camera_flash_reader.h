#pragma once

#include "flash/flash_reader.h"
#include "single/window_camera.h"

namespace burnbox::single {

// What image preparation reads from the selected camera, with the job's
// flash type.
class CameraFlashReader : public flash::FlashReader {
 public:
  CameraFlashReader(WindowCamera& cam, uint8_t flash_type) : cam_(cam), flash_type_(flash_type) {}

  flash::FamilyCode family() const override { return cam_.family(); }
  Status read_flash(uint32_t address, std::span<uint8_t> out) override;
  Status read_window(uint32_t address, std::span<uint8_t> out) override;
  Status read_register(uint16_t address, uint8_t& value) override;
  Status read_register32(uint32_t address, std::array<uint8_t, 4>& value) override;

 private:
  WindowCamera& cam_;
  uint8_t flash_type_;
};

}  // namespace burnbox::single
