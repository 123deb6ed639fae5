/*
 * Turns byte-wide register reads and writes into select changes and byte exchanges on the attached
 * serial flash. A flash command goes in steps: take the master, write the select value, strobe
 * bytes out or in, then write another value to release the chip.
 */
#include "sim/spi_master.h"

namespace burnbox::sim {

uint8_t SpiMaster::read(uint16_t address) {
  switch (address) {
    case reg::kSpiEnable:
      return taken_ ? reg::kSpiTaken : 0x00;
    case reg::kSpiBusy:
      return 0;  // a byte shifts in well under a request's time
    case reg::kSpiReceiveStrobe:
      // The strobe read itself returns 0. The byte it clocked in stays in received_ until the next
      // strobe or a reset.
      received_ = (taken_ && flash_ != nullptr && flash_->selected()) ? flash_->transfer(0x00) : 0xFF;
      return 0;
    case reg::kSpiReceiveData:
      return received_;
    case reg::kSpiChipSelect:
      return select_register_;
    default:
      return 0;
  }
}

void SpiMaster::write(uint16_t address, uint8_t value) {
  switch (address) {
    case reg::kSpiEnable:
      taken_ = (value & reg::kSpiTaken) != 0;
      break;
    case reg::kSpiTransmit:
      if (taken_ && flash_ != nullptr && flash_->selected()) flash_->transfer(value);
      break;
    case reg::kSpiChipSelect:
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
