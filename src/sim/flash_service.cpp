/*
 * Plays the firmware's part in flash access: requests arriving through set and get become SPI
 * commands to a serial part, or direct memory reads when flash_ is null and the part is parallel.
 * Opcodes come from a slot table the host can rewrite, and the chosen slot, the current address
 * and the last raw answer carry over between requests, so their order matters. An erase or page
 * write waits for the part, enables writing, sends its command and waits again, all on the device
 * clock.
 */
#include "sim/flash_service.h"

#include <algorithm>
#include <vector>

#include "base/byte_order.h"
#include "base/protocol.h"

namespace burnbox::sim {
namespace {

constexpr uint32_t kSector = 4096;
constexpr uint8_t kRawCommandSlot = 13;

bool all_erased(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// The position is the slot number, so slot 3 starts as 0x05 and slot 6 as 0x20; reordering the
// list would send wrong opcodes.
CommandTable CommandTable::power_on() {
  CommandTable t;
  t.entry = {0, 0x03, 0x0B, 0x05, 0x06, 0x04, 0x20, 0xD8, 0xFF, 0x02, 0xFF, 0xFF, 0x01, 0x00};
  return t;
}

FlashService::FlashService(const ChipProfile& profile, SerialFlash* flash, FlashMemory& memory, Controller& controller,
                           DeviceClock& clock)
    : profile_(profile),
      flash_(flash),
      memory_(memory),
      controller_(controller),
      clock_(clock),
      table_(CommandTable::power_on()) {}

void FlashService::power_on() {
  table_ = CommandTable::power_on();
  slot_ = 0;
  address_ = 0;
  raw_answer_.reset();
}

// With two banks only the offset inside one half is kept: on a 128 KiB part 0x12345 becomes 0x2345
// plus the current bank offset.
uint32_t FlashService::physical(uint32_t address) const {
  if (!controller_.two_banks()) return address % memory_.size();
  uint32_t half = memory_.size() / 2;
  return controller_.bank_offset() + address % half;
}

void FlashService::spend_spi(size_t bytes) {
  // A page write of 4 + 256 bytes comes to 182000 ns, spent as 182 us.
  clock_.spend(std::chrono::duration_cast<Micros>(device_times().spi_byte * static_cast<int64_t>(bytes)));
}

// One chip-select frame. The part shifts an answer byte out only while another is shifted in,
// hence the zeros. Needs a serial part.
void FlashService::command(std::span<const uint8_t> out, std::span<uint8_t> in) {
  flash_->select();
  for (uint8_t b : out) flash_->transfer(b);
  for (uint8_t& b : in) b = flash_->transfer(0x00);
  flash_->deselect();
  spend_spi(out.size() + in.size());
}

bool FlashService::wait_ready() {
  if (flash_ == nullptr) return true;
  uint64_t give_up = clock_.now_us() + static_cast<uint64_t>(device_times().firmware_busy_timeout.count());
  for (;;) {
    uint8_t status = 0;
    command(std::array<uint8_t, 1>{table_.entry[CommandTable::kReadStatus]}, std::span<uint8_t>(&status, 1));
    if ((status & SerialFlash::kStatusBusy) == 0) return true;
    uint64_t now = clock_.now_us();
    if (now >= give_up) return false;
    // Jumps to the end of the operation instead of polling through it, but not past the deadline,
    // and by at least 1 us so that each round makes progress.
    clock_.advance_to(std::min(give_up, std::max(flash_->busy_until_us(), now + 1)));
  }
}

// wait_ready also succeeds without a serial part, so callers rule that case out first.
bool FlashService::write_enable() {
  if (!wait_ready()) return false;
  command(std::array<uint8_t, 1>{table_.entry[CommandTable::kWriteEnable]});
  return true;
}

bool FlashService::erase_sector(uint32_t address) {
  if (flash_ == nullptr) return true;
  uint32_t a = physical(address) & ~(kSector - 1);
  if (!write_enable()) return false;
  command(
      std::array<uint8_t, 4>{table_.entry[CommandTable::kSectorErase], uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)});
  return wait_ready();
}

// The data must stay within one page, because the part wraps inside it. Blocks of only 0xFF are
// skipped: programming clears bits, so they would change nothing.
bool FlashService::page_program(uint32_t address, std::span<const uint8_t> data) {
  // A parallel part is written only through the loader.
  if (flash_ == nullptr || all_erased(data)) return true;
  uint32_t a = physical(address);
  if (!write_enable()) return false;
  std::vector<uint8_t> out{table_.entry[CommandTable::kPageProgram], uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
  out.insert(out.end(), data.begin(), data.end());
  command(out);
  return wait_ready();
}

bool FlashService::program_pages(uint32_t address, std::span<const uint8_t> data, uint32_t page) {
  size_t done = 0;
  while (done < data.size()) {
    uint32_t a = address + static_cast<uint32_t>(done);
    // The first piece stops at the page boundary: 64 bytes at 0x1F0 with 256-byte pages go out as
    // 16 and then 48.
    size_t room = page - (a % page);
    size_t n = std::min(room, data.size() - done);
    if (!page_program(a, data.subspan(done, n))) return false;
    done += n;
  }
  return true;
}

bool FlashService::program_words(uint32_t address, std::span<const uint8_t> data) {
  // Word programming: one write enable, the first word with its address,
  // the following words alone, then write disable.
  uint8_t op = table_.entry[CommandTable::kAaiProgram];
  uint32_t a = physical(address);
  if (!write_enable()) return false;
  // Words of 0xFF are sent too, since later words carry no address and skipping one would shift
  // the rest. An odd last byte is paired with 0xFF, which leaves its neighbour unchanged.
  for (size_t i = 0; i < data.size(); i += 2) {
    uint8_t lo = data[i];
    uint8_t hi = i + 1 < data.size() ? data[i + 1] : 0xFF;
    if (i == 0) {
      command(std::array<uint8_t, 6>{op, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a), lo, hi});
    } else {
      command(std::array<uint8_t, 3>{op, lo, hi});
    }
    if (!wait_ready()) return false;
  }
  command(std::array<uint8_t, 1>{table_.entry[CommandTable::kWriteDisable]});
  return wait_ready();
}

// Of every 64 bytes only the second half is programmed, at the start of the run: for address
// 0x1000, data bytes 32 to 63 go to 0x1000 and bytes 96 to 127 to 0x1040. A remainder shorter than
// 64 bytes is ignored.
bool FlashService::program_interleaved(uint32_t address, std::span<const uint8_t> data) {
  for (size_t run = 0; run + 64 <= data.size(); run += 64) {
    if (!page_program(address + static_cast<uint32_t>(run), data.subspan(run + 32, 32))) return false;
  }
  return true;
}

bool FlashService::program(uint32_t address, std::span<const uint8_t> data) {
  if (flash_ == nullptr) return true;
  // These controllers' firmware knows a 32-byte page part when it sees one
  // and takes its blocks in the interleaved form, whatever the table says.
  if (profile_.interleaved_page_mode && command_set(flash_->part().command_class).page_size == 32) {
    return program_interleaved(address, data);
  }
  switch (table_.entry[CommandTable::kMode]) {
    case 1:
      return program_words(address, data);
    case 2:
      return program_pages(address, data, 32);
    default:
      return program_pages(address, data, 256);
  }
}

void FlashService::read(uint32_t address, std::span<uint8_t> out) {
  if (flash_ == nullptr) {
    // A parallel part is mapped; the firmware reads it directly.
    for (size_t i = 0; i < out.size(); ++i) out[i] = memory_.at(physical(address + static_cast<uint32_t>(i)));
    return;
  }
  if (!wait_ready()) {
    // A timeout shows up to the host as erased bytes; get still reports kOk.
    std::fill(out.begin(), out.end(), uint8_t{0xFF});
    return;
  }
  uint32_t a = physical(address);
  command(std::array<uint8_t, 4>{table_.entry[CommandTable::kRead], uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)},
          out);
}

void FlashService::raw_command(uint8_t opcode) {
  std::array<uint8_t, 3> answer{0xFF, 0xFF, 0xFF};
  if (flash_ != nullptr && wait_ready()) {
    // Identification opcodes other than 0x9F expect three address bytes.
    if (opcode == 0x9F) {
      command(std::array<uint8_t, 1>{opcode}, answer);
    } else {
      command(std::array<uint8_t, 4>{opcode, 0, 0, 0}, answer);
    }
  }
  // Stored even if no part answered, in which case the host reads back FF FF FF.
  raw_answer_ = answer;
}

Status FlashService::set(uint8_t selector, std::span<const uint8_t> data) {
  using namespace protocol;
  switch (selector) {
    case XU_FLASH_SLOT:
      slot_ = data[0];
      return kOk;
    case XU_FLASH_SLOT_VALUE:
      // Slots 1 to 12 only store the opcode, while slot 13 runs it at once. Other slot numbers are
      // accepted without effect.
      if (slot_ >= 1 && slot_ <= 12) table_.entry[slot_] = data[0];
      if (slot_ == kRawCommandSlot) raw_command(data[0]);
      return kOk;
    case XU_FLASH_LAST_PARAMETER:
      table_.entry[CommandTable::kMode] = data[0];
      return kOk;
    case XU_SECTOR_ERASE:
      return erase_sector(get_le32(data.data())) ? kOk : E_FAIL_STATUS;
    case XU_FLASH_ADDRESS:
      address_ = get_le32(data.data());
      return kOk;
    case XU_FLASH_BLOCK: {
      bool ok = program(address_, data);
      // Moves on even after a failure, so consecutive blocks need no new address.
      address_ += static_cast<uint32_t>(data.size());
      return ok ? kOk : E_FAIL_STATUS;
    }
    case XU_MEMORY_WINDOW: {
      // The length tells the two uses apart: exactly four bytes set the address, anything else is
      // data. Dropping the raw answer lets the next three-byte window read return flash contents
      // again.
      if (data.size() == 4) {
        address_ = get_le32(data.data());
        raw_answer_.reset();
        return kOk;
      }
      if (profile_.window_count_byte) {
        // The count is capped by what arrived: 200 in a 64-byte request programs 63 bytes.
        size_t count = std::min<size_t>(data[0], data.size() - 1);
        return program_pages(address_, data.subspan(1, count), 256) ? kOk : E_FAIL_STATUS;
      }
      return program_pages(address_, data, 256) ? kOk : E_FAIL_STATUS;
    }
    default:
      return E_FAIL_STATUS;
  }
}

Status FlashService::get(uint8_t selector, std::span<uint8_t> out) {
  using namespace protocol;
  switch (selector) {
    case XU_FLASH_BLOCK:
      read(address_, out);
      address_ += static_cast<uint32_t>(out.size());
      return kOk;
    case XU_MEMORY_WINDOW:
      read(address_, out);
      return kOk;
    case XU_WINDOW_BLOCK:
      // The answer is kept after reading, so asking again returns the same three bytes; other
      // lengths read the flash at the current address, which stays put.
      if (out.size() == 3 && raw_answer_) {
        std::copy(raw_answer_->begin(), raw_answer_->end(), out.begin());
        return kOk;
      }
      read(address_, out);
      return kOk;
    default:
      return E_FAIL_STATUS;
  }
}

}  // namespace burnbox::sim
