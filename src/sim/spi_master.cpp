#include "sim/spi_master.h"

namespace burnbox::sim {

uint8_t SpiMaster::read(uint16_t address) {
  switch (address) {
    case 0x2020:
      return taken_ ? 0x80 : 0x00;
    case 0x2021:
      return 0;  // a byte shifts in well under a request's time
    case 0x2023:
      received_ = (taken_ && flash_ != nullptr && flash_->selected()) ? flash_->transfer(0x00) : 0xFF;
      return 0;
    case 0x2024:
      return received_;
    case 0x2025:
      return select_register_;
    default:
      return 0;
  }
}

void SpiMaster::write(uint16_t address, uint8_t value) {
  switch (address) {
    case 0x2020:
      taken_ = (value & 0x80) != 0;
      break;
    case 0x2022:
      if (taken_ && flash_ != nullptr && flash_->selected()) flash_->transfer(value);
      break;
    case 0x2025:
      select_register_ = value;
      if (!taken_ || flash_ == nullptr) break;
      if (value == select_value_) {
        flash_->select();
      } else {
        flash_->deselect();
      }
      break;
    default:
      break;
  }
}

void SpiMaster::reset() {
  taken_ = false;
  received_ = 0xFF;
  select_register_ = 0;
}

}  // namespace burnbox::sim
