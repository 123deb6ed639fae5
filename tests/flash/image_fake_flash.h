#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "image/flash_reader.h"

namespace burnbox::testing {

// An in-memory camera for the image preparation code: a flash of 0x20000
// bytes (erased), registers, the controller's 32-bit space, and addresses
// whose reads fail.
class FakeFlash : public image::FlashReader {
 public:
  explicit FakeFlash(image::FamilyCode family, size_t size = 0x20000) : family_(family), flash_(size, 0xFF) {}

  image::FamilyCode family() const override { return family_; }

  Status read_flash(uint32_t address, std::span<uint8_t> out) override { return read(address, out); }
  Status read_window(uint32_t address, std::span<uint8_t> out) override {
    // The limit is tested before counting, so an oversized request is not counted, while a read
    // that fails later is.
    if (out.size() > 64) return kFail;
    ++window_reads;
    return read(address, out);
  }
  Status read_register(uint16_t address, uint8_t& value) override {
    if (failing_registers.count(address) != 0) return kStatusDeviceNotFunctioning;
    // A register that was never set reads as 0 and is added to the map, unlike an unknown
    // controller address, which fails.
    value = registers[address];
    return kOk;
  }
  Status read_register32(uint32_t address, std::array<uint8_t, 4>& value) override {
    auto found = controller.find(address);
    if (found == controller.end()) return kStatusDeviceNotFunctioning;
    value = found->second;
    return kOk;
  }

  // Does not grow the flash, so the caller must keep address plus length within its size.
  void put(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), flash_.begin() + address);
  }
  std::vector<uint8_t>& bytes() { return flash_; }

  std::map<uint16_t, uint8_t> registers;
  std::map<uint32_t, std::array<uint8_t, 4>> controller;
  std::set<uint16_t> failing_registers;
  // A read that touches any of these addresses fails.
  std::set<uint32_t> failing_addresses;
  int window_reads = 0;

 private:
  Status read(uint32_t address, std::span<uint8_t> out) {
    // One failing address anywhere in the range fails the whole read and leaves out untouched.
    for (uint32_t bad : failing_addresses) {
      if (bad >= address && bad < address + out.size()) return kStatusDeviceNotFunctioning;
    }
    // Compares against the space left and so avoids a sum that could wrap. At 0x1FFF0 of 0x20000
    // bytes, 0x10 remain and a read of 0x20 fails.
    if (address > flash_.size() || out.size() > flash_.size() - address) return kFail;
    std::copy_n(flash_.begin() + address, out.size(), out.begin());
    return kOk;
  }

  image::FamilyCode family_;
  std::vector<uint8_t> flash_;
};

}  // namespace burnbox::testing
