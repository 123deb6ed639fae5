#pragma once

#include <cstdint>

#include "sim/chip_registers.h"
#include "sim/serial_flash.h"

namespace burnbox::sim {

// The controller's register-mapped SPI master (0x2020 to 0x2025). The host
// takes it with 0x80 in 0x2020; while taken, 0x2025 drives the flash's chip
// select (the family's select value selects, anything else releases), a
// write of 0x2022 shifts a byte out, a read of 0x2023 clocks one in and 0x2024
// holds it. Bytes sent while the master is not taken or the flash is not
// selected reach nothing.
class SpiMaster {
 public:
  SpiMaster(SerialFlash* flash, uint8_t select_value) : flash_(flash), select_value_(select_value) {}

  static bool handles(uint16_t address) { return address >= reg::kSpiEnable && address <= reg::kSpiChipSelect; }
  uint8_t read(uint16_t address);
  void write(uint16_t address, uint8_t value);
  void reset();

 private:
  SerialFlash* flash_;
  uint8_t select_value_;
  bool taken_ = false;
  uint8_t received_ = 0xFF;
  uint8_t select_register_ = 0;
};

}  // namespace burnbox::sim
