#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_clock.h"
#include "sim/flash_memory.h"
#include "sim/flash_part.h"

namespace burnbox::sim {

// A serial NOR flash on the SPI bus, as its datasheet describes it: a
// transaction runs from select to deselect; reads answer while the bytes are
// clocked, while erase, program and status writes take effect at deselect,
// only after a write enable, and keep the part busy for their datasheet time
// (commands other than a status read are ignored meanwhile). Programming only
// clears bits and a page program wraps inside its page. The block protection
// bits of the status register make writes into the protected upper part of
// the array fail silently.
class SerialFlash {
 public:
  SerialFlash(const FlashPart& part, FlashMemory& memory, DeviceClock& clock);

  void select();
  uint8_t transfer(uint8_t mosi);
  void deselect();
  bool selected() const { return selected_; }

  // The status register as RDSR answers it now.
  uint8_t status();
  bool busy();
  // Block protection and SRWD, the bits a part keeps without power.
  uint8_t protection_bits() const { return status_ & kNonVolatileBits; }
  void set_protection_bits(uint8_t bits) { status_ = bits & kNonVolatileBits; }
  uint64_t busy_until_us() const { return busy_until_us_; }
  // A busy bit that never clears (a damaged part).
  void set_stuck_busy(bool stuck) { stuck_busy_ = stuck; }
  // Cycles through a power loss: volatile state is gone.
  void power_cycle();

  const FlashPart& part() const { return part_; }
  FlashMemory& memory() { return memory_; }
  // True when `address` lies in the range the protection bits guard.
  bool is_protected(uint32_t address) const;

  static constexpr uint8_t kStatusBusy = 0x01;
  static constexpr uint8_t kStatusWriteEnable = 0x02;
  static constexpr uint8_t kNonVolatileBits = 0x9C;  // BP0..BP2 and SRWD

 private:
  uint8_t answer(uint8_t mosi);
  void execute();
  void finish_write(Micros busy_for);
  uint32_t address_from_bytes() const;
  void page_program(uint32_t address, size_t first_data);
  void aai_program();
  void erase(uint32_t address, uint32_t length, Micros busy_for);

  FlashPart part_;
  const CommandSet& commands_;
  FlashMemory& memory_;
  DeviceClock& clock_;

  bool selected_ = false;
  bool ignored_ = false;
  std::vector<uint8_t> bytes_;
  uint32_t read_address_ = 0;

  uint8_t status_ = 0;  // non-volatile bits only; busy and WEL are kept apart
  uint8_t status2_ = 0;
  bool write_enabled_ = false;
  bool status_write_enabled_ = false;  // after EWSR, on parts that have it
  bool aai_active_ = false;
  uint32_t aai_address_ = 0;
  uint64_t busy_until_us_ = 0;
  bool stuck_busy_ = false;
};

}  // namespace burnbox::sim
