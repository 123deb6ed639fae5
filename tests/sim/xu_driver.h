/*
 * Turns register access, SPI transactions, flash commands and restarts into plain set and get
 * requests on numbered selectors, sent through a function supplied by the test. The helpers build
 * on each other: spi() and reset_chip() consist of register writes, and those consist of an
 * address request followed by a data request. The device keeps the selected address, table slot or
 * block position between two requests, so nothing else may be sent in between. Flash commands need
 * load_table() first.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/byte_order.h"
#include "base/status.h"
#include "sim/sim_camera.h"

namespace burnbox::sim::testing {

// Hand-written extension-unit requests, the way the product sends them, over
// any transport the test chooses (a camera directly, or the bench's kernel
// streaming or tunnel objects).
class XuDriver {
 public:
  using Transfer = std::function<Status(XuRequest, uint8_t, std::span<uint8_t>, uint32_t&)>;
  explicit XuDriver(Transfer transfer) : transfer_(std::move(transfer)) {}

  Status set(uint8_t selector, std::vector<uint8_t> data) {
    uint32_t unused = 0;
    return transfer_(XuRequest::kSetCur, selector, data, unused);
  }
  Status get(uint8_t selector, std::vector<uint8_t>& out) {
    uint32_t unused = 0;
    return transfer_(XuRequest::kGetCur, selector, out, unused);
  }
  // The buffer starts as zeros, so a failed request can look like real data. A caller that cares
  // must check last_status.
  std::vector<uint8_t> get(uint8_t selector, size_t n) {
    std::vector<uint8_t> out(n);
    last_status = get(selector, out);
    return out;
  }
  uint32_t size(uint8_t selector) {
    uint32_t length = 0;
    std::vector<uint8_t> none;
    last_status = transfer_(XuRequest::kGetLen, selector, none, length);
    return length;
  }

  static std::vector<uint8_t> le32(uint32_t v) {
    std::vector<uint8_t> b(4);
    put_le32(b.data(), v);
    return b;
  }

  Status write_reg(uint16_t address, uint8_t value) {
    set(2, {uint8_t(address), uint8_t(address >> 8)});
    // The address was sent just before, low byte first, so 0x2034 goes out as 34 20. The status
    // returned is that of the value alone; a failed address request is not reported.
    return set(3, {value});
  }
  uint8_t read_reg(uint16_t address) {
    set(2, {uint8_t(address), uint8_t(address >> 8)});
    return get(3, 1)[0];
  }
  std::vector<uint8_t> read_reg32(uint32_t address) {
    set(26, le32(address));
    return get(27, 4);
  }

  // The register SPI master with the chip select value of the family.
  std::vector<uint8_t> spi(std::vector<uint8_t> out, size_t in_count, uint8_t select = 0) {
    write_reg(0x2020, 0x80);
    write_reg(0x2025, select);
    for (uint8_t b : out) write_reg(0x2022, b);
    std::vector<uint8_t> in;
    for (size_t i = 0; i < in_count; ++i) {
      // This read is made for its effect, clocking in one byte, and its value is dropped. The
      // received byte is then fetched from 0x2024.
      read_reg(0x2023);
      in.push_back(read_reg(0x2024));
    }
    // Releases the chip by writing the opposite value: 2 after a select of 0, and 0 after a select
    // of 2. Other select values do not fit this formula.
    write_reg(0x2025, static_cast<uint8_t>(2 - select));
    write_reg(0x2020, 0x00);
    return in;
  }

  // The firmware's command table: twelve opcodes and the program mode.
  void load_table(std::vector<uint8_t> entries) {
    // Slots are numbered from 1 and the vector from 0. The caller must pass 13 entries, the last
    // one being the program mode sent to selector 16.
    for (uint8_t i = 1; i <= 12; ++i) {
      set(7, {i});
      set(8, {entries[i - 1]});
    }
    set(16, {entries[12]});
    size(15);
  }
  // The sixth entry is the sector erase opcode, 0xD7 in class 2 and 0x20 in the others. Class
  // numbers not listed get the class 0 table.
  static std::vector<uint8_t> class_table(int command_class) {
    switch (command_class) {
      case 1:
        return {0x03, 0xFF, 0x05, 0x06, 0x04, 0x20, 0x52, 0xFF, 0x02, 0xAF, 0x50, 0x01, 0x01};
      case 2:
        return {0x03, 0x0B, 0x05, 0x06, 0x04, 0xD7, 0xD8, 0xFF, 0x02, 0xFF, 0xFF, 0x01, 0x00};
      case 6:
        return {0x03, 0x0B, 0x05, 0x06, 0x04, 0x20, 0xD8, 0xFF, 0x02, 0xFF, 0xFF, 0x01, 0x02};
      default:
        return {0x03, 0x0B, 0x05, 0x06, 0x04, 0x20, 0xD8, 0xFF, 0x02, 0xFF, 0xFF, 0x01, 0x00};
    }
  }

  Status erase(uint32_t address) { return set(13, le32(address)); }
  Status write_block(uint32_t address, std::vector<uint8_t> block) {
    set(14, le32(address));
    // The result is that of the data request, so a failure of the address request before it does
    // not show by itself.
    return set(15, std::move(block));
  }
  std::vector<uint8_t> read_block(uint32_t address, size_t n) {
    set(14, le32(address));
    return get(15, n);
  }
  std::vector<uint8_t> raw_id(uint8_t opcode) {
    set(7, {13});
    set(8, {opcode});
    // Slot 13 lies behind the twelve table entries, so asking for an id leaves the loaded command
    // table unchanged.
    return get(23, 3);
  }
  // The restart sequence: timer stopped, count 0xFF, mode 2, started.
  void reset_chip() {
    // The timer is stopped before its count and mode are changed, and the start comes last because
    // it triggers the restart.
    write_reg(0x2034, 0x00);
    write_reg(0x2030, 0xFF);
    write_reg(0x2031, 0x00);
    write_reg(0x2032, 0x00);
    write_reg(0x2033, 0x02);
    write_reg(0x2034, 0x01);
  }

  // Updated by size() and by the get() that returns a vector, and so by the register reads as
  // well. set() and the writes return their status and leave this value alone.
  Status last_status = kOk;

 private:
  Transfer transfer_;
};

}  // namespace burnbox::sim::testing
