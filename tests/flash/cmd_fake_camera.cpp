/*
 * Plays a camera controller and its serial flash in memory. Register writes collect SPI or
 * auxiliary-engine commands, which take effect at deselect or at the run value; property calls set
 * the flash service's slots and address or move data. The routes share one flash: memory,
 * status_register and write_enabled. Register accesses, puts and size queries are logged before
 * their fault is applied, so a failed one still appears in the log but changes nothing.
 */
#include "cmd_fake_camera.h"

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "base/text.h"

namespace burnbox::flash::testing {
namespace {

std::string hex_bytes(const uint8_t* data, size_t count, const char* separator = "") {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i == 0 ? "" : separator) + format("%02x", data[i]);
  return text;
}

}  // namespace

FakeCamera::FakeCamera(camera::FamilyCode family, uint8_t revision)
    : family_(family), cs_hold_(family == camera::FamilyCode::kF || family == camera::FamilyCode::kG ? 2 : 0) {
  registers[0x20FF] = revision;
}

std::vector<std::string> FakeCamera::entries(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& entry : log) {
    if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
  }
  return found;
}

bool FakeCamera::logged(const std::string& entry) const {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

FlashId FakeCamera::id_for(uint8_t opcode) const {
  if (opcode == kOpcodeJedecId) return answer_9f;
  if (opcode == kOpcodeManufacturerId) return answer_90;
  if (opcode == kOpcodeDeviceId) return answer_ab;
  // An unknown opcode reads as FF FF FF, the same as an ID answer that the test left unset.
  return {0xFF, 0xFF, 0xFF};
}

Status FakeCamera::get_property(uint8_t selector, uint32_t count, uint8_t* buffer) {
  log.push_back(format("get %u %u", selector, count));
  if (selector == 23 && count == 3) {
    // The ID opcode comes from slot 13, beyond the twelve slots of a command table. For example
    // "put 7 0d" and "put 8 9f" make the next "get 23 3" return answer_9f.
    FlashId id = id_for(slots[13]);
    std::memcpy(buffer, id.data(), 3);
  } else if (selector == 22 || selector == 15) {
    // Addresses wrap at the end of the 64 KiB memory, and address itself does not advance, so
    // repeating the read gives the same bytes.
    for (uint32_t i = 0; i < count; ++i) buffer[i] = memory[(address + i) % memory.size()];
  }
  return kOk;
}

Status FakeCamera::get_property_size(uint8_t selector, uint32_t& size) {
  log.push_back(format("size %u", selector));
  if (selector == 15 && size_status == kOk) size = block_size;
  return size_status;
}

Status FakeCamera::put_property(uint8_t selector, uint32_t count, const uint8_t* buffer) {
  log.push_back(format("put %u ", selector) + hex_bytes(buffer, count));
  if (failing_puts.count(selector) != 0) return kStatusDeviceNotFunctioning;
  switch (selector) {
    case 7:
      slot_index = buffer[0];
      break;
    case 8:
      if (slot_index < slots.size()) slots[slot_index] = buffer[0];
      break;
    case 16:
      program_mode = buffer[0];
      break;
    case 14:
      address = get_le32(buffer);
      break;
    case 22: {
      // Family j puts the data length in the first byte: 02 AA BB programs AA and BB. The other
      // families send data only. Bytes are ANDed in because programming flash can clear bits but
      // not set them.
      bool counted = family_ == camera::FamilyCode::kJ;
      uint32_t n = counted ? buffer[0] : count;
      for (uint32_t i = 0; i < n; ++i) memory[(address + i) % memory.size()] &= buffer[i + (counted ? 1 : 0)];
      break;
    }
    // Sector erase (13) and block writes (15) end here: they succeed but leave memory alone, so
    // tests check them through the log.
    default:
      break;
  }
  return kOk;
}

Status FakeCamera::read_register(uint16_t reg, uint8_t& value) {
  log.push_back(format("rreg %04x", reg));
  if (failing_register_reads.count(reg) != 0) return kStatusDeviceNotFunctioning;
  switch (reg) {
    case 0x2021:
      value = stuck_spi_busy ? 1 : 0;
      return kOk;
    case 0x2023:
      // Reading 2023 clocks one byte out of the flash into a latch and leaves value untouched;
      // 2024 then returns the latch, and reading it again gives the same byte.
      received_byte_ = spi_answer_byte();
      return kOk;
    case 0x2024:
      value = received_byte_;
      return kOk;
    case 0x2C25:
      value = stuck_aux_running ? 0x80 : 0x00;
      return kOk;
    case 0x2C24:
      // Each read takes one byte off the answer. With none left the access fails, so reading more
      // than the engine delivered is noticed.
      if (aux_answer_.empty()) return kStatusDeviceNotFunctioning;
      value = aux_answer_.front();
      aux_answer_.erase(aux_answer_.begin());
      return kOk;
    default:
      value = registers[reg];
      return kOk;
  }
}

Status FakeCamera::write_register(uint16_t reg, uint8_t value) {
  log.push_back(format("wreg %04x %02x", reg, value));
  if (failing_register_writes.count(reg) != 0) return kStatusDeviceNotFunctioning;
  switch (reg) {
    case 0x2025:
      // Selecting starts a fresh command: bytes collected so far are dropped unexecuted and the
      // answer index returns to 0.
      if (value == cs_hold_) {
        selected_ = true;
        command_.clear();
        received_ = 0;
      } else if (value == 2 - cs_hold_) {
        spi_end();
      }
      break;
    case 0x2022:
      spi_transmit(value);
      break;
    case 0x2C25:
      // Running does not empty the queue. Without 0x10 first, a new command would be appended
      // behind the old one, and aux_run would still see the old opcode in front.
      if (value == 0x10) {
        aux_queue_.clear();
        aux_answer_.clear();
      } else if (value == 0x01) {
        aux_run();
      }
      break;
    case 0x2C24:
      aux_queue_.push_back(value);
      break;
    default:
      registers[reg] = value;
      break;
  }
  return kOk;
}

void FakeCamera::spi_transmit(uint8_t byte) {
  if (!selected_) {
    // The controller sends a lone write disable without a select.
    if (byte == 0x04) write_enabled = false;
    spi_log_.push_back(format("(unselected) %02x", byte));
    return;
  }
  command_.push_back(byte);
}

uint8_t FakeCamera::spi_answer_byte() {
  if (!selected_ || command_.empty()) return 0xFF;
  size_t index = received_++;
  uint8_t opcode = command_[0];
  if (opcode == 0x05) {
    // A page program sets the counter to 2, so two polls report busy and the third reports done.
    // Bit 1 mirrors write_enabled, bit 0 is busy, and the upper six bits come from
    // status_register.
    bool busy = stuck_write_in_progress || write_busy_reads > 0;
    if (write_busy_reads > 0) --write_busy_reads;
    return static_cast<uint8_t>((status_register & 0xFC) | (write_enabled ? 2 : 0) | (busy ? 1 : 0));
  }
  if (opcode == 0x03 && command_.size() >= 4) {
    // The address arrives high byte first: 03 00 12 34 starts at 0x1234, and each further answer
    // byte comes from the next address.
    uint32_t at = (command_[1] << 16 | command_[2] << 8 | command_[3]) + static_cast<uint32_t>(index);
    return memory[at % memory.size()];
  }
  if (opcode == 0x9F || opcode == 0x90 || opcode == 0xAB) return index < 3 ? id_for(opcode)[index] : 0xFF;
  return 0xFF;
}

// Executes the collected command, as a serial flash does when its select is released. A release
// without a select is ignored and leaves no transaction in the log.
void FakeCamera::spi_end() {
  if (!selected_) return;
  selected_ = false;
  spi_log_.push_back(hex_bytes(command_.data(), command_.size(), " "));
  if (command_.empty()) return;
  switch (command_[0]) {
    case 0x06:
    case 0x50:
      write_enabled = true;
      break;
    case 0x04:
      write_enabled = false;
      break;
    case 0x01:
      // Without write enable the value is dropped. The enable is used up either way, so each
      // status write or program needs its own.
      if (write_enabled && command_.size() >= 2) status_register = command_[1];
      write_enabled = false;
      break;
    case 0x02:
      if (write_enabled && command_.size() >= 4) {
        uint32_t at = command_[1] << 16 | command_[2] << 8 | command_[3];
        // Data starts after the opcode and three address bytes: 02 00 12 34 56 programs 56 at
        // 0x1234. Addresses run on across page boundaries and wrap only at the end of memory.
        for (size_t i = 4; i < command_.size(); ++i) memory[(at + i - 4) % memory.size()] &= command_[i];
        write_busy_reads = 2;
      }
      write_enabled = false;
      break;
    default:
      break;
  }
}

void FakeCamera::aux_run() {
  if (aux_queue_.empty()) return;
  uint8_t opcode = aux_queue_[0];
  if (opcode == 0x9F || opcode == 0x90 || opcode == 0xAB) {
    FlashId id = id_for(opcode);
    aux_answer_.assign(id.begin(), id.end());
  } else if (opcode == 0x06) {
    write_enabled = true;
  } else if (opcode == 0x01) {
    auto end = std::find(aux_queue_.begin() + 1, aux_queue_.end(), 0x05);
    // Counts the bytes between the 01 and the first 05, or the end of the queue: 01 00 00 05 gives
    // 3 - 0 - 1 = 2. The count is recorded even when write enable is missing and the status stays
    // unchanged.
    aux_status_bytes_written = static_cast<int>(end - aux_queue_.begin() - 1);
    if (write_enabled && aux_status_bytes_written > 0) status_register = aux_queue_[1];
    write_enabled = false;
  }
}

}  // namespace burnbox::flash::testing
