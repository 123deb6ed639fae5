#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "flash/flash_id.h"
#include "flash/xu_link.h"

namespace burnbox::flash::testing {

// A camera at the level the flash layer drives it: plain registers, the
// controller's register SPI master and auxiliary engine in front of a small
// serial flash, and the flash service's selectors. Every access is logged as
// text ("wreg 2025 02", "rreg 2021", "put 13 00100000", "get 23 3",
// "size 15") so tests can assert on exactly what was sent.
class FakeCamera : public XuLink {
 public:
  explicit FakeCamera(camera::FamilyCode family = camera::FamilyCode::kF, uint8_t revision = 0x63);

  Status get_property(uint8_t selector, uint32_t count, uint8_t* buffer) override;
  Status get_property_size(uint8_t selector, uint32_t& size) override;
  Status put_property(uint8_t selector, uint32_t count, const uint8_t* buffer) override;
  Status read_register(uint16_t address, uint8_t& value) override;
  Status write_register(uint16_t address, uint8_t value) override;
  camera::FamilyCode family() const override { return family_; }
  uint8_t cs_hold_value() const override { return cs_hold_; }

  // The log entries that start with `prefix`.
  std::vector<std::string> entries(const std::string& prefix) const;
  bool logged(const std::string& entry) const;
  // The bytes sent to the flash over the SPI master, one string per
  // transaction between select and deselect ("06", "02 00 12 34 aa").
  std::vector<std::string> spi_transactions() const { return spi_log_; }

  camera::FamilyCode family_;
  uint8_t cs_hold_;
  std::map<uint16_t, uint8_t> registers;
  std::vector<std::string> log;

  // The flash behind the controller.
  FlashId answer_9f{0xFF, 0xFF, 0xFF};
  FlashId answer_90{0xFF, 0xFF, 0xFF};
  FlashId answer_ab{0xFF, 0xFF, 0xFF};
  uint8_t status_register = 0;
  bool write_enabled = false;
  int write_busy_reads = 0;  // RDSR reads that still show write in progress
  std::vector<uint8_t> memory = std::vector<uint8_t>(64 * 1024, 0xFF);

  // Faults.
  bool stuck_spi_busy = false;
  bool stuck_write_in_progress = false;
  bool stuck_aux_running = false;
  std::set<uint16_t> failing_register_writes;
  std::set<uint16_t> failing_register_reads;
  std::set<uint8_t> failing_puts;
  Status size_status = kOk;

  // Flash service state.
  uint8_t slot_index = 0;
  std::array<uint8_t, 14> slots{};
  uint8_t program_mode = 0xEE;
  uint32_t address = 0;
  uint32_t block_size = 1024;
  int aux_status_bytes_written = -1;  // zero bytes of the last aux status write

 private:
  void spi_transmit(uint8_t byte);
  void spi_end();
  uint8_t spi_answer_byte();
  FlashId id_for(uint8_t opcode) const;
  void aux_run();

  bool selected_ = false;
  std::vector<uint8_t> command_;
  size_t received_ = 0;
  uint8_t received_byte_ = 0;
  std::vector<std::string> spi_log_;
  std::vector<uint8_t> aux_queue_;
  std::vector<uint8_t> aux_answer_;
};

}  // namespace burnbox::flash::testing
