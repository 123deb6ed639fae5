/*
 * Routes host register accesses to the SPI master, the auxiliary engine or a plain register array,
 * and turns certain writes into restart requests on the sink. The restarts are only requested
 * here, with a target and a delay; the sink carries them out. power_on sets the state that later
 * reads, writes and bank_offset depend on.
 */
#include "sim/controller.h"

#include <algorithm>

#include "sim/chip_registers.h"

namespace burnbox::sim {
namespace {

// Registers the host reads but cannot change: identity and configuration.
constexpr uint16_t kReadOnly[] = {
    reg::kChipIdentity,          reg::kStagedLayout,          reg::kStageRequest,          reg::kBankLayout,
    reg::kBootRequest,           reg::kVariantSignatureA,     reg::kVariantSignatureB,     reg::kFirmwareSignature,
    reg::kFirmwareSignature + 1, reg::kFirmwareSignature + 2, reg::kFirmwareSignature + 3, reg::kProtection};

}  // namespace

Controller::Controller(const ChipProfile& profile, SerialFlash* flash, FlashMemory& memory, DeviceClock& clock,
                       RestartSink& sink)
    : profile_(profile), memory_(memory), sink_(sink), spi_(flash, profile.chip_select_value), aux_(flash, clock) {}

void Controller::power_on(uint8_t chip, std::span<const RegisterValue> plugged) {
  registers_.fill(0);
  spi_.reset();
  aux_.reset();
  registers_[reg::kChipIdentity] = chip;
  registers_[reg::kBurnControl] = reg::kBurnControlAtBoot;
  // Applied last and straight into the array, so a description can replace the chip identity and
  // set registers that write8 refuses to change.
  for (const RegisterValue& r : plugged) registers_[r.address] = r.value;
}

bool Controller::read_only(uint16_t address) const {
  return std::find(std::begin(kReadOnly), std::end(kReadOnly), address) != std::end(kReadOnly);
}

uint8_t Controller::read8(uint16_t address) {
  // The engines are asked first, as in write8; the copy write8 keeps of SPI writes is not what the
  // host reads back.
  if (SpiMaster::handles(address)) return spi_.read(address);
  if (AuxEngine::handles(address)) return aux_.read(address);
  return registers_[address];
}

void Controller::write8(uint16_t address, uint8_t value) {
  if (SpiMaster::handles(address)) {
    registers_[address] = value;
    spi_.write(address, value);
    return;
  }
  if (AuxEngine::handles(address)) {
    aux_.write(address, value);
    return;
  }
  // Must precede the read-only check: this register is on that list, so the request would
  // otherwise be dropped.
  if (profile_.loader_mode_requests && address == reg::kStageRequest && value == 0x78) {
    sink_.request_restart(BootTarget::kFlashLoader, device_times().restart_drop);
    return;
  }
  if (read_only(address)) return;
  registers_[address] = value;
  if (address == reg::kRestartEnable) {
    if (value == 0) {
      sink_.cancel_restart();
    } else if (value == 1) {
      // Count and mode are sampled at this write, so the host must set them before enabling. Bytes
      // 0x10, 0x27, 0x00 give 0x2710, a delay of 10000 ticks; modes other than 2 and 6 start
      // nothing.
      uint32_t count = registers_[reg::kRestartCount] | registers_[reg::kRestartCount + 1] << 8 |
                       registers_[reg::kRestartCount + 2] << 16;
      uint8_t mode = registers_[reg::kRestartMode];
      if (mode == 2 || mode == 6) sink_.request_restart(BootTarget::kNormal, device_times().restart_timer_tick * count);
    }
  } else if (profile_.loader_mode_requests && address == reg::kModeRequest) {
    if (value == 0x5A) sink_.request_restart(BootTarget::kRomLoader, device_times().restart_drop);
    if (value == 0xA5) sink_.request_restart(BootTarget::kNormal, device_times().restart_drop);
  }
}

std::array<uint8_t, 4> Controller::read32(uint32_t address) const {
  constexpr uint32_t kFlashWindow = 0x800000;
  std::array<uint8_t, 4> value{};
  if (address < kFlashWindow || address - kFlashWindow >= memory_.size()) return value;
  uint32_t a = address - kFlashWindow;
  // Bytes come back in reverse: flash holding 11 22 33 44 from this address yields 44 33 22 11.
  for (uint32_t i = 0; i < 4; ++i) value[3 - i] = memory_.at(a + i);
  return value;
}

uint32_t Controller::bank_offset() const {
  if (!two_banks()) return 0;
  // Only bit 0 counts: with a 0x100000-byte flash, a select value of 3 gives 0x80000 and 2 gives
  // 0.
  return (registers_[reg::kBankSelect] & 1) * (memory_.size() / 2);
}

}  // namespace burnbox::sim
