#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sim/aux_engine.h"
#include "sim/boot_image.h"
#include "sim/chip_profile.h"
#include "sim/chip_registers.h"
#include "sim/device_clock.h"
#include "sim/flash_memory.h"
#include "sim/serial_flash.h"
#include "sim/spi_master.h"

namespace burnbox::sim {

// What the controller asks of the camera around it: to leave the bus and
// boot again after a delay.
class RestartSink {
 public:
  virtual void request_restart(BootTarget target, Micros delay) = 0;
  virtual void cancel_restart() = 0;

 protected:
  ~RestartSink() = default;
};

// The controller's register spaces: 8-bit registers at 16-bit addresses and
// 32-bit reads, in which the flash appears at 0x800000 in big-endian words.
// Most registers simply hold what was written; the SPI master, the auxiliary
// engine, the restart timer and the mode requests act.
class Controller {
 public:
  Controller(const ChipProfile& profile, SerialFlash* flash, FlashMemory& memory, DeviceClock& clock,
             RestartSink& sink);

  // Power-on values: the chip identity, then the registers the camera was
  // plugged with (a family's variant registers among them).
  void power_on(uint8_t chip, std::span<const RegisterValue> plugged);

  uint8_t read8(uint16_t address);
  void write8(uint16_t address, uint8_t value);
  std::array<uint8_t, 4> read32(uint32_t address) const;

  // The camera's own view, without side effects.
  uint8_t reg(uint16_t address) const { return registers_[address]; }
  void set_reg(uint16_t address, uint8_t value) { registers_[address] = value; }

  // Flash bank offset for the firmware's flash accesses on two-bank parts.
  uint32_t bank_offset() const;
  bool two_banks() const { return registers_[reg::kBankLayout] >= reg::kTwoBanksFrom; }

 private:
  bool read_only(uint16_t address) const;

  const ChipProfile& profile_;
  FlashMemory& memory_;
  RestartSink& sink_;
  SpiMaster spi_;
  AuxEngine aux_;
  std::array<uint8_t, 0x10000> registers_{};
};

}  // namespace burnbox::sim
