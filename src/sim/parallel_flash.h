#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sim/device_time.h"
#include "sim/flash_memory.h"
#include "sim/flash_part.h"

namespace burnbox::sim {

// A parallel NOR part behind the controller's loader. The loader drives it
// with the command sequences the host sent on selector 24: a chip erase and a
// byte-program prefix, each a run of (address, data) writes whose unlock
// addresses depend on the bus width. A sequence that does not match the part
// leaves the array untouched, as the part would ignore it.
class ParallelFlash {
 public:
  ParallelFlash(FlashBus bus, FlashMemory& memory) : bus_(bus), memory_(memory) {}

  // Nine (address high, address low, data) triples.
  void set_sequences(std::span<const uint8_t> bytes);

  // Erases [begin, end) when the erase sequence is right; returns the time.
  Micros erase(uint32_t begin, uint32_t end);
  Micros program(uint32_t address, std::span<const uint8_t> bytes);

  FlashMemory& memory() { return memory_; }

 private:
  FlashBus bus_;
  FlashMemory& memory_;
  bool erase_valid_ = false;
  bool program_valid_ = false;
};

}  // namespace burnbox::sim
