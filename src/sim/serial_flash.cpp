/*
 * Plays the part's side of an SPI transaction. Bytes collect between select and deselect; reads
 * and identification are answered as they are clocked, while deselect hands the complete command
 * to execute, which changes latches, status or cells. Completion is never an event: a write stores
 * the time at which it ends, and the busy state is worked out by comparing that with the device
 * clock.
 */
#include "sim/serial_flash.h"

#include <algorithm>

namespace burnbox::sim {
namespace {

constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kFastRead = 0x0B;
constexpr uint8_t kEnableWriteStatus = 0x50;
constexpr uint8_t kChipErase60 = 0x60;
constexpr uint8_t kReadId90 = 0x90;
constexpr uint8_t kJedecId = 0x9F;
constexpr uint8_t kReadIdAb = 0xAB;
constexpr uint8_t kAaiProgram = 0xAF;
constexpr uint8_t kChipEraseC7 = 0xC7;

constexpr uint32_t kSector = 4096;

// A part without this identification, or a read past its end, gives 0xFF, the same value as an
// unanswered byte.
uint8_t id_byte(const std::optional<FlashId>& id, size_t index) {
  if (!id || index >= id->size()) return 0xFF;
  return (*id)[index];
}

}  // namespace

SerialFlash::SerialFlash(const FlashPart& part, FlashMemory& memory, DeviceClock& clock)
    : part_(part), commands_(command_set(part.command_class)), memory_(memory), clock_(clock) {}

void SerialFlash::select() {
  if (selected_) return;
  selected_ = true;
  ignored_ = false;
  bytes_.clear();
}

bool SerialFlash::busy() { return stuck_busy_ || clock_.now_us() < busy_until_us_; }

uint8_t SerialFlash::status() {
  uint8_t value = status_;
  if (busy()) value |= kStatusBusy;
  if (write_enabled_) value |= kStatusWriteEnable;
  return value;
}

uint8_t SerialFlash::transfer(uint8_t mosi) {
  if (!selected_) return 0xFF;  // a byte clocked with the part deselected reaches nothing
  // Judged on the opcode byte alone and kept for the whole transaction, so a command begun while
  // busy stays ignored even if the part becomes ready halfway through.
  if (bytes_.empty() && mosi != kReadStatus && busy()) ignored_ = true;
  bytes_.push_back(mosi);
  if (ignored_) return 0xFF;
  return answer(mosi);
}

uint8_t SerialFlash::answer(uint8_t mosi) {
  (void)mosi;
  size_t index = bytes_.size() - 1;  // the byte just clocked
  if (index == 0) return 0xFF;
  switch (bytes_[0]) {
    case kReadStatus:
      return status();
    case kJedecId:
      return id_byte(part_.id_9f, index - 1);
    case kReadId90:
      // Three address bytes follow the opcode here, so the first identification byte comes at
      // index 4; 0x9F has none and starts at index 1.
      return index >= 4 ? id_byte(part_.id_90, index - 4) : 0xFF;
    case kReadIdAb:
      return index >= 4 ? id_byte(part_.id_ab, index - 4) : 0xFF;
    case kRead:
    case kFastRead: {
      size_t first_data = bytes_[0] == kRead ? 4 : 5;
      // At index 3 the address is complete. For 03 00 10 00 the next byte clocked returns cell
      // 0x1000; FAST_READ has one dummy byte more. The address then advances per byte and wraps at
      // the end of the array.
      if (index == 3) read_address_ = address_from_bytes();
      if (index < first_data) return 0xFF;
      return memory_.at(read_address_++ % memory_.size());
    }
    default:
      return 0xFF;
  }
}

void SerialFlash::deselect() {
  if (!selected_) return;
  selected_ = false;
  // Runs before the bytes are cleared, since execute decodes the command from them.
  if (!ignored_ && !bytes_.empty()) execute();
  bytes_.clear();
}

uint32_t SerialFlash::address_from_bytes() const {
  if (bytes_.size() < 4) return 0;
  // Addresses beyond the array wrap: 0x210000 on a 2 MiB part becomes 0x010000.
  return (static_cast<uint32_t>(bytes_[1]) << 16 | static_cast<uint32_t>(bytes_[2]) << 8 | bytes_[3]) % memory_.size();
}

// On a 2 MiB part level 1 guards 32 KiB, from 0x1F8000 up, and level 6 guards 1 MiB, from 0x100000
// up.
bool SerialFlash::is_protected(uint32_t address) const {
  unsigned level = (status_ >> 2) & 7;
  if (level == 0) return false;
  if (level == 7) return true;
  // Levels 1 to 6 guard the top 1/64 up to the top half of the array.
  uint32_t guarded = std::max<uint32_t>(kSector, memory_.size() >> (7 - level));
  return address >= memory_.size() - std::min(guarded, memory_.size());
}

// Dropping the write enable makes the host send a new one before the next write.
void SerialFlash::finish_write(Micros busy_for) {
  write_enabled_ = false;
  busy_until_us_ = clock_.now_us() + static_cast<uint64_t>(busy_for.count());
}

void SerialFlash::execute() {
  const DeviceTimes& times = device_times();
  uint8_t op = bytes_[0];
  if (op == kWriteEnable && bytes_.size() == 1) {
    write_enabled_ = true;
    return;
  }
  if (op == kWriteDisable && bytes_.size() == 1) {
    write_enabled_ = false;
    aai_active_ = false;
    return;
  }
  if (op == kEnableWriteStatus && bytes_.size() == 1) {
    if (commands_.ewsr) status_write_enabled_ = true;
    return;
  }
  if (op == kWriteStatus && bytes_.size() >= 2) {
    bool allowed = write_enabled_ || status_write_enabled_;
    // The EWSR latch lasts for one status write, whether or not that write was allowed.
    status_write_enabled_ = false;
    if (!allowed) return;
    // The mask keeps the busy and write-enable bits out of the stored value; status() adds them
    // from live state.
    status_ = bytes_[1] & kNonVolatileBits;
    if (bytes_.size() >= 3) status2_ = bytes_[2];
    finish_write(times.status_write);
    return;
  }
  // Handled ahead of the general write-enable check because aai_program tests the latch itself,
  // and only for the first word.
  if (op == kAaiProgram && commands_.aai_word_program) {
    aai_program();
    return;
  }
  if (!write_enabled_) return;  // every other write needs a write enable first
  if (op == kPageProgram && bytes_.size() >= 5) {
    page_program(address_from_bytes(), 4);
  } else if (op == commands_.sector_erase && bytes_.size() >= 4) {
    erase(address_from_bytes() & ~(kSector - 1), kSector, times.sector_erase);
  } else if (op == commands_.block_erase && bytes_.size() >= 4) {
    uint32_t size = commands_.block_erase_size;
    // Rounding down by mask needs a power-of-two size: with 64 KiB, 0x012345 selects the block at
    // 0x010000.
    erase(address_from_bytes() & ~(size - 1), size, size > 32 * 1024 ? times.block_erase_64k : times.block_erase_32k);
  } else if ((op == kChipEraseC7 || op == kChipErase60) && bytes_.size() == 1) {
    // A part with any block protected refuses the whole chip erase.
    if (((status_ >> 2) & 7) != 0) {
      write_enabled_ = false;
      return;
    }
    erase(0, memory_.size(), times.chip_erase);
  }
}

void SerialFlash::page_program(uint32_t address, size_t first_data) {
  const DeviceTimes& times = device_times();
  size_t count = bytes_.size() - first_data;
  if (is_protected(address)) {
    write_enabled_ = false;
    return;
  }
  uint32_t page = commands_.page_size;
  if (page <= 1) {
    // A part without a page buffer programs the first byte only.
    memory_.program(address, bytes_[first_data]);
    finish_write(times.byte_program);
    return;
  }
  uint32_t base = address & ~(page - 1);
  uint32_t offset = address & (page - 1);
  // More bytes than a page: the buffer keeps the last page's worth, each byte
  // at its wrapped position.
  size_t skip = count > page ? count - page : 0;
  // With 256-byte pages, 260 bytes sent to 0x1010 skip the first 4: bytes 4 to 255 start at 0x1014
  // and wrap to 0x100F, and bytes 256 to 259 fill 0x1010 to 0x1013.
  for (size_t i = skip; i < count; ++i) {
    uint32_t target = base + static_cast<uint32_t>((offset + i) % page);
    memory_.program(target, bytes_[first_data + i]);
  }
  finish_write(page == 256 ? times.page_program : times.small_page_program);
}

void SerialFlash::aai_program() {
  const DeviceTimes& times = device_times();
  // First word: opcode, address, two data bytes. Further words: opcode and
  // two data bytes, at the next even address. WRDI ends the sequence.
  if (!aai_active_) {
    if (!write_enabled_ || bytes_.size() != 6) return;
    aai_address_ = address_from_bytes() & ~1u;
    if (is_protected(aai_address_)) {
      write_enabled_ = false;
      return;
    }
    aai_active_ = true;
    memory_.program(aai_address_, bytes_[4]);
    memory_.program(aai_address_ + 1, bytes_[5]);
  } else {
    if (bytes_.size() != 3) return;
    if (is_protected(aai_address_)) return;
    memory_.program(aai_address_, bytes_[1]);
    memory_.program(aai_address_ + 1, bytes_[2]);
  }
  aai_address_ = (aai_address_ + 2) % memory_.size();
  // Sets the busy time without finish_write, so the write enable stays on until WRDI ends the
  // sequence.
  busy_until_us_ = clock_.now_us() + static_cast<uint64_t>(times.word_program.count());
}

// Every sector is checked before any is erased, so a range touching protection is refused whole.
void SerialFlash::erase(uint32_t address, uint32_t length, Micros busy_for) {
  for (uint32_t a = address; a < address + length; a += kSector) {
    if (is_protected(a)) {
      write_enabled_ = false;
      return;
    }
  }
  memory_.erase(address, length);
  finish_write(busy_for);
}

// The protection bits, the array and a stuck busy bit outlast the power loss.
void SerialFlash::power_cycle() {
  selected_ = false;
  ignored_ = false;
  bytes_.clear();
  write_enabled_ = false;
  status_write_enabled_ = false;
  aai_active_ = false;
  busy_until_us_ = 0;
  status2_ = 0;
}

}  // namespace burnbox::sim
