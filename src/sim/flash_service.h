#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/status.h"
#include "sim/chip_profile.h"
#include "sim/controller.h"
#include "sim/device_clock.h"
#include "sim/flash_memory.h"
#include "sim/serial_flash.h"

namespace burnbox::sim {

// The command table the firmware drives the flash with: entries 1 to 12 are
// READ, FAST_READ, RDSR, WREN, WRDI, SECTOR_ERASE, BLOCK_ERASE, CHIP_ERASE,
// PAGE_PROGRAM, AAI_PROGRAM, EWSR, WRSR; entry 13 the program mode.
struct CommandTable {
  enum Entry : size_t {
    kRead = 1,
    kFastRead,
    kReadStatus,
    kWriteEnable,
    kWriteDisable,
    kSectorErase,
    kBlockErase,
    kChipErase,
    kPageProgram,
    kAaiProgram,
    kEnableWriteStatus,
    kWriteStatus,
    kMode
  };
  std::array<uint8_t, 14> entry{};

  static CommandTable power_on();  // the opcodes every part understands
};

// The flash service of the camera's firmware (selectors 7, 8, 13 to 16, 22,
// 23): it erases sectors, programs and reads blocks and a 64-byte window at
// the address the host names, using only the opcodes of the command table it
// was given; a wrong table therefore erases or programs nothing, as on the
// real camera. Program modes: 0 page program in 256-byte pages, 1 word
// programming, 2 32-byte pages. The families that take a 4 KiB block of a
// 32-byte page part as two interleaved transfers do so for such a part in
// any mode: each 64-byte run of a transfer carries one page in its second
// half, to be written at the run's own offset.
class FlashService {
 public:
  FlashService(const ChipProfile& profile, SerialFlash* flash, FlashMemory& memory, Controller& controller,
               DeviceClock& clock);

  [[nodiscard]] Status set(uint8_t selector, std::span<const uint8_t> data);
  [[nodiscard]] Status get(uint8_t selector, std::span<uint8_t> out);

  // Used by the loader as well. False when the part stayed busy.
  bool erase_sector(uint32_t address);
  bool program(uint32_t address, std::span<const uint8_t> data);
  void read(uint32_t address, std::span<uint8_t> out);

  const CommandTable& table() const { return table_; }
  void power_on();

 private:
  bool wait_ready();
  void command(std::span<const uint8_t> out, std::span<uint8_t> in = {});
  bool write_enable();
  bool page_program(uint32_t address, std::span<const uint8_t> data);
  bool program_pages(uint32_t address, std::span<const uint8_t> data, uint32_t page);
  bool program_words(uint32_t address, std::span<const uint8_t> data);
  bool program_interleaved(uint32_t address, std::span<const uint8_t> data);
  void raw_command(uint8_t opcode);
  uint32_t physical(uint32_t address) const;
  void spend_spi(size_t bytes);

  const ChipProfile& profile_;
  SerialFlash* flash_;
  FlashMemory& memory_;
  Controller& controller_;
  DeviceClock& clock_;
  CommandTable table_;
  uint8_t slot_ = 0;
  uint32_t address_ = 0;
  std::optional<std::array<uint8_t, 3>> raw_answer_;
};

}  // namespace burnbox::sim
