#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/status.h"
#include "sim/chip_profile.h"
#include "sim/controller.h"
#include "sim/device_clock.h"
#include "sim/flash_service.h"
#include "sim/parallel_flash.h"

namespace burnbox::sim {

// What the loader needs to know of the camera around it.
class LoaderHost {
 public:
  virtual bool in_loader_mode() const = 0;
  virtual void request_restart(BootTarget target, Micros delay) = 0;

 protected:
  ~LoaderHost() = default;
};

// The in-system-programming loader (selectors 9, 10, 11, 12, 20, 24 and the
// one-byte form of 26). Selector 9 opens a session; every block that follows
// on selector 10 goes into its checksum, the XOR of every byte received, and
// into the flash chosen with selector 20 (serial or parallel): the loader
// erases that flash when the first data arrives and writes the stream from
// address 0. A family 'l' loader whose register 0x004F reads 0x20 keeps its
// boot block: it takes the first block as a placeholder and writes the rest
// from the address in registers 0x000C (high) and 0x000D (low), 8 KiB when
// they hold nothing.
class Loader {
 public:
  Loader(const ChipProfile& profile, FlashService& service, ParallelFlash* parallel, FlashMemory& memory,
         bool serial_part, Controller& controller, DeviceClock& clock, LoaderHost& host);

  [[nodiscard]] Status set(uint8_t selector, std::span<const uint8_t> data);
  [[nodiscard]] Status get(uint8_t selector, std::span<uint8_t> out);
  void power_on();
  void set_bad_checksum(bool bad) { bad_checksum_ = bad; }

  uint8_t checksum() const { return checksum_; }

 private:
  // A new loader session starts with nothing received.
  void reset_session();

  [[nodiscard]] Status enable(uint8_t value);
  [[nodiscard]] Status block(std::span<const uint8_t> data);
  void erase_target(uint32_t from);
  void write_target(uint32_t address, std::span<const uint8_t> data);
  bool target_is_serial() const { return serial_select_ != 0; }

  const ChipProfile& profile_;
  FlashService& service_;
  ParallelFlash* parallel_;
  FlashMemory& memory_;
  bool serial_part_;
  Controller& controller_;
  DeviceClock& clock_;
  LoaderHost& host_;

  bool active_ = false;
  bool received_data_ = false;
  bool erased_ = false;
  bool keep_boot_block_ = false;
  bool placeholder_taken_ = false;
  uint8_t checksum_ = 0;
  uint32_t pointer_ = 0;
  uint32_t written_begin_ = 0;
  uint8_t serial_select_ = 1;
  std::optional<uint8_t> device_checksum_;
  uint64_t checksum_ready_us_ = 0;
  bool bad_checksum_ = false;
};

}  // namespace burnbox::sim
