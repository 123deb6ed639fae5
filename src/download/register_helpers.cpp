#include "download/register_helpers.h"

#include <bit>
#include <cstdint>

#include "flash/flash_bytes.h"
#include "flash/flash_camera.h"

namespace burnbox::flash {
namespace {

constexpr uint16_t kBurnBitsRegister = 0x2501;
constexpr uint8_t kBurnBit = 0x02;
constexpr uint16_t kBootBitRegister = 0x20EB;
constexpr uint8_t kBootBit = 0x80;
constexpr uint16_t kExposureRegister = 0x059A;
constexpr uint16_t kExposureHighRegister = 0x059B;
constexpr uint8_t kExposureHighBits = 0xC0;

Status update_register(FlashCamera& fc, uint16_t address, uint8_t clear, uint8_t set) {
  XuLink* link = fc.link();
  if (link == nullptr) return kFail;
  uint8_t value = 0;
  // A value that could not be read is not written back as 0.
  if (Status read = link->read_register(address, value); read != kOk) return read;
  return link->write_register(address, static_cast<uint8_t>((value & ~clear) | set));
}

}  // namespace

Status clear_burn_bits(FlashCamera& fc) { return update_register(fc, kBurnBitsRegister, kBurnBit, 0); }

Status set_boot_bit(FlashCamera& fc) { return update_register(fc, kBootBitRegister, 0, kBootBit); }

Status clear_flash_header(XuLink& link) {
  if (link.family() == 'n') return kOk;
  const uint8_t zeros[2] = {0, 0};
  return write_bytes(link, 0, sizeof zeros, zeros);
}

Status clear_flash_header(FlashCamera& fc) {
  XuLink* link = fc.link();
  return link != nullptr ? clear_flash_header(*link) : kFail;
}

Status prepare_burn(FlashCamera& fc) {
  const char family = fc.family();
  if (family == 'k') clear_flash_header(fc);
  if (family == 'k' || family == 'm') clear_burn_bits(fc);
  return kOk;
}

bool exposure_ok(FlashCamera& fc) {
  XuLink* link = fc.link();
  if (link == nullptr) return false;
  uint8_t low = 0;
  uint8_t high = 0;
  link->read_register(kExposureRegister, low);
  link->read_register(kExposureHighRegister, high);
  return std::popcount(low) + std::popcount(static_cast<uint8_t>(high & kExposureHighBits)) > 1;
}

}  // namespace burnbox::flash
