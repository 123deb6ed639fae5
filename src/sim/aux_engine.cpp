/*
 * Simulates a register block that passes queued bytes to a serial flash and hands the answer back.
 * Bytes written to 0x2C24 form the queue, 0x01 at 0x2C25 runs it, and reads of 0x2C24 then drain
 * the answer. The receive count and poll mode must be set before the run. The queue outlives a run
 * until 0x10 is written to 0x2C25 or reset is called.
 */
#include "sim/aux_engine.h"

#include <algorithm>

namespace burnbox::sim {

uint8_t AuxEngine::read(uint16_t address) {
  if (address == 0x2C24) {
    if (received_.empty()) return 0xFF;
    uint8_t b = received_.front();
    received_.pop_front();
    return b;
  }
  if (address == 0x2C25) return running_ ? 0x80 : 0x00;
  return registers_[address - 0x2C24];
}

void AuxEngine::write(uint16_t address, uint8_t value) {
  registers_[address - 0x2C24] = value;
  switch (address) {
    case 0x2C24:
      queue_.push_back(value);
      break;
    case 0x2C25:
      if (value == 0x10) {
        queue_.clear();
        received_.clear();
        running_ = false;
      } else if (value == 0x01) {
        run();
      }
      break;
    case 0x2C26:
      receive_count_ = value;
      break;
    case 0x2C2A:
      poll_after_ = value == 1;
      break;
    default:
      break;
  }
}

void AuxEngine::run() {
  const DeviceTimes& times = device_times();
  received_.clear();
  // Without a flash the answer stays empty, so reads of 0x2C24 give 0xFF.
  if (flash_ == nullptr) return;
  std::vector<uint8_t> command = queue_;
  uint8_t poll_opcode = 0;
  // In poll mode the last queued byte is the poll opcode: 20 00 10 00 05 sends four bytes, then
  // polls with 05.
  if (poll_after_ && !command.empty()) {
    poll_opcode = command.back();
    command.pop_back();
  }
  flash_->select();
  for (uint8_t b : command) flash_->transfer(b);
  for (unsigned i = 0; i < receive_count_ && !poll_after_; ++i) received_.push_back(flash_->transfer(0x00));
  flash_->deselect();
  size_t clocked = command.size() + (poll_after_ ? 0 : receive_count_);
  clock_.spend(std::chrono::duration_cast<Micros>(times.spi_byte * static_cast<int64_t>(clocked)));
  if (!poll_after_) return;
  // Poll the status register until the write in progress bit clears; a part
  // that stays busy keeps the run going for good.
  uint64_t give_up = clock_.now_us() + static_cast<uint64_t>(times.firmware_busy_timeout.count());
  for (;;) {
    flash_->select();
    flash_->transfer(poll_opcode);
    uint8_t status = flash_->transfer(0x00);
    flash_->deselect();
    if ((status & SerialFlash::kStatusBusy) == 0) {
      received_.push_back(status);
      return;
    }
    if (clock_.now_us() >= give_up) {
      // 0x2C25 now reads 0x80 until 0x10 is written there or reset is called.
      running_ = true;
      return;
    }
    // Jumps to the end of the flash's busy time, at least 1 us ahead so the loop progresses, but
    // not past the deadline.
    clock_.advance_to(std::min(give_up, std::max(flash_->busy_until_us(), clock_.now_us() + 1)));
  }
}

void AuxEngine::reset() {
  queue_.clear();
  received_.clear();
  receive_count_ = 0;
  poll_after_ = false;
  running_ = false;
  for (uint8_t& r : registers_) r = 0;
}

}  // namespace burnbox::sim
