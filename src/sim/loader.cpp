/*
 * Carries one flashing session from the host's selector requests to the flash. Enabling opens the
 * session and clears its state. Each block is then folded into a running XOR, the first one bound
 * for the flash triggers the erase, and the data goes out at an advancing pointer. Erase and write
 * share one choice between the serial and the parallel part, so the host has to make it before
 * sending data.
 */
#include "sim/loader.h"

#include <algorithm>

#include "base/protocol.h"
#include "sim/chip_registers.h"

namespace burnbox::sim {
namespace {

constexpr uint32_t kSector = 4096;
constexpr uint32_t kBootBlock = 0x2000;

}  // namespace

Loader::Loader(const ChipProfile& profile, FlashService& service, ParallelFlash* parallel, FlashMemory& memory,
               bool serial_part, Controller& controller, DeviceClock& clock, LoaderHost& host)
    : profile_(profile),
      service_(service),
      parallel_(parallel),
      memory_(memory),
      serial_part_(serial_part),
      controller_(controller),
      clock_(clock),
      host_(host),
      serial_select_(serial_part ? 1 : 0) {}

// The bad-checksum setting is left alone because the camera arms it before the first boot.
void Loader::power_on() {
  active_ = false;
  reset_session();
  serial_select_ = serial_part_ ? 1 : 0;
  checksum_ready_us_ = 0;
}

// The flash selection is not part of the session, so a choice made before enabling survives this
// reset.
void Loader::reset_session() {
  received_data_ = false;
  erased_ = false;
  keep_boot_block_ = false;
  placeholder_taken_ = false;
  checksum_ = 0;
  pointer_ = 0;
  written_begin_ = 0;
  device_checksum_.reset();
}

Status Loader::enable(uint8_t value) {
  if (value == 0) {
    bool restart = host_.in_loader_mode() && profile_.restarts_after_isp;
    // Family 'm' firmware restarts on its own when register 0x2C00 bit 1 says so.
    if (active_ && received_data_ && (controller_.reg(reg::kRestartOption) & reg::kRestartsItself) != 0) restart = true;
    // Cleared only after the test above, which needs to know whether a session was open.
    active_ = false;
    if (restart) host_.request_restart(BootTarget::kNormal, device_times().restart_drop);
    return kOk;
  }
  // Here enabling opens no session: the camera drops off the bus, and the host has to enable again
  // once the ROM loader is up.
  if (profile_.loader_on_isp_enable && !host_.in_loader_mode()) {
    host_.request_restart(BootTarget::kRomLoader, device_times().restart_drop);
    return kOk;
  }
  active_ = true;
  reset_session();
  return kOk;
}

void Loader::erase_target(uint32_t from) {
  if (target_is_serial()) {
    if (!serial_part_) return;
    for (uint32_t a = from; a < memory_.size(); a += kSector) service_.erase_sector(a);
  } else if (parallel_ != nullptr) {
    // The parallel part has no clock of its own and only returns the duration, so it is spent
    // here.
    clock_.spend(parallel_->erase(from, parallel_->memory().size()));
  }
}

void Loader::write_target(uint32_t address, std::span<const uint8_t> data) {
  if (target_is_serial()) {
    if (serial_part_) service_.program(address, data);
  } else if (parallel_ != nullptr) {
    clock_.spend(parallel_->program(address, data));
  }
}

Status Loader::block(std::span<const uint8_t> data) {
  if (!active_) return E_FAIL_STATUS;
  // Done before the placeholder test, so the placeholder block counts in the checksum although it
  // is never written.
  for (uint8_t b : data) checksum_ ^= b;
  if (!received_data_) {
    received_data_ = true;
    // Decided once per session, so a later register change cannot move a stream that is under way.
    keep_boot_block_ = profile_.loader_on_isp_enable && controller_.reg(reg::kBootBlockSwitch) == reg::kKeepsBootBlock;
  }
  if (keep_boot_block_ && !placeholder_taken_) {
    placeholder_taken_ = true;
    return kOk;
  }
  // The pointer is still 0 only for the first block after the placeholder. Registers holding 0x40
  // and 0x00 give 0x4000.
  if (keep_boot_block_ && pointer_ == 0) {
    uint32_t start =
        static_cast<uint32_t>(controller_.reg(reg::kLoaderStartHigh)) << 8 | controller_.reg(reg::kLoaderStartLow);
    pointer_ = start != 0 ? start : kBootBlock;
  }
  if (!erased_) {
    erased_ = true;
    written_begin_ = pointer_;
    // With a kept boot block, nothing below 0x2000 is erased, even when the start registers name a
    // lower address.
    erase_target(keep_boot_block_ ? std::max(pointer_, kBootBlock) : 0);
  }
  write_target(pointer_, data);
  pointer_ += static_cast<uint32_t>(data.size());
  return kOk;
}

Status Loader::set(uint8_t selector, std::span<const uint8_t> data) {
  using namespace protocol;
  switch (selector) {
    case XU_ISP_ENABLE:
      return enable(data[0]);
    case XU_DFU_ACCESS_CONTROL:
      return block(data);
    case XU_ISP_FW_DOWNLOAD_OK:
      return kOk;
    case XU_ISP_SERIAL_FLASH:
      serial_select_ = data[0];
      return kOk;
    case XU_PARALLEL_SEQUENCE:
      if (parallel_ != nullptr) parallel_->set_sequences(data);
      return kOk;
    case XU_REGISTER32_ADDRESS: {
      // The one-byte form: the device reads back what it wrote and answers
      // the XOR of that on selector 11 once it has finished.
      uint8_t sum = 0;
      // Reads the flash rather than the received bytes, so data that did not stick changes the
      // result. Before any write the range is empty and the sum is 0.
      for (uint32_t a = written_begin_; a < pointer_; ++a) sum ^= memory_.at(a);
      device_checksum_ = sum;
      checksum_ready_us_ = clock_.now_us() + static_cast<uint64_t>(device_times().device_checksum.count());
      return kOk;
    }
    default:
      return E_FAIL_STATUS;
  }
}

Status Loader::get(uint8_t selector, std::span<uint8_t> out) {
  using namespace protocol;
  switch (selector) {
    case XU_DFU_CHECKSUM: {
      // A read-back sum, once requested, replaces the XOR of received bytes until the next
      // session.
      uint8_t value = device_checksum_.value_or(checksum_);
      // Inverting guarantees a mismatch: 0x5A is answered as 0xA5.
      out[0] = bad_checksum_ ? static_cast<uint8_t>(~value) : value;
      return kOk;
    }
    case XU_REGISTER32_ADDRESS:
      out[0] = clock_.now_us() < checksum_ready_us_ ? 1 : 0;
      return kOk;
    default:
      return E_FAIL_STATUS;
  }
}

}  // namespace burnbox::sim
