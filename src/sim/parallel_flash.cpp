/*
 * Compares the host's command sequences with the expected unlock writes once, when they arrive,
 * and keeps two verdicts that gate every later erase and program. Both operations return the time
 * for the caller to spend, zero when nothing was done.
 */
#include "sim/parallel_flash.h"

#include <algorithm>

namespace burnbox::sim {
namespace {

struct Write {
  bool first_unlock;  // the first unlock address, else the second
  uint8_t data;
};

// JEDEC-style chip erase, then the byte-program prefix.
constexpr Write kChipErase[] = {{true, 0xAA}, {false, 0x55}, {true, 0x80}, {true, 0xAA}, {false, 0x55}, {true, 0x10}};
constexpr Write kProgramPrefix[] = {{true, 0xAA}, {false, 0x55}, {true, 0xA0}};

// Addresses are high byte first: 0x55, 0x55, 0xAA means data 0xAA at 0x5555. The caller guarantees
// three bytes per expected write.
bool matches(std::span<const uint8_t> triples, std::span<const Write> expected, uint16_t first, uint16_t second) {
  for (size_t i = 0; i < expected.size(); ++i) {
    uint16_t address = static_cast<uint16_t>(triples[3 * i] << 8 | triples[3 * i + 1]);
    uint16_t wanted = expected[i].first_unlock ? first : second;
    if (address != wanted || triples[3 * i + 2] != expected[i].data) return false;
  }
  return true;
}

}  // namespace

void ParallelFlash::set_sequences(std::span<const uint8_t> bytes) {
  // Cleared first, so a table of the wrong length also revokes an earlier good one.
  erase_valid_ = program_valid_ = false;
  if (bytes.size() != 27) return;
  uint16_t first = bus_ == FlashBus::kParallel16 ? 0x0555 : 0x5555;
  uint16_t second = bus_ == FlashBus::kParallel16 ? 0x02AA : 0x2AAA;
  erase_valid_ = matches(bytes.subspan(0, 18), kChipErase, first, second);
  program_valid_ = matches(bytes.subspan(18, 9), kProgramPrefix, first, second);
}

Micros ParallelFlash::erase(uint32_t begin, uint32_t end) {
  if (!erase_valid_ || begin >= end) return Micros(0);
  memory_.erase(begin, end - begin);
  auto whole = device_times().parallel_chip_erase;
  // A partial erase costs its share of the chip time: half the array, half the time. Multiplying
  // first keeps the integer division precise.
  return Micros(whole.count() * static_cast<int64_t>(end - begin) / std::max<int64_t>(1, memory_.size()));
}

Micros ParallelFlash::program(uint32_t address, std::span<const uint8_t> bytes) {
  if (!program_valid_) return Micros(0);
  for (size_t i = 0; i < bytes.size(); ++i) memory_.program(address + static_cast<uint32_t>(i), bytes[i]);
  return device_times().parallel_byte_program * static_cast<int64_t>(bytes.size());
}

}  // namespace burnbox::sim
