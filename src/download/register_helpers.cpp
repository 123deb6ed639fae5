#include "download/register_helpers.h"

#include <bit>
#include <cstdint>

#include "base/discard.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "flash/flash_bytes.h"
#include "flash/flash_camera.h"

namespace burnbox::download {
namespace {

constexpr uint8_t kExposureHighBits = 0xC0;

[[nodiscard]] Status update_register(flash::FlashCamera& fc, uint16_t address, uint8_t clear, uint8_t set) {
  flash::XuLink* link = fc.link();
  if (link == nullptr) return kFail;
  uint8_t value = 0;
  // A value that could not be read is not written back as 0.
  if (Status read = link->read_register(address, value); read != kOk) return read;
  return link->write_register(address, static_cast<uint8_t>((value & ~clear) | set));
}

}  // namespace

Status clear_burn_bits(flash::FlashCamera& fc) {
  return update_register(fc, camera::reg::kBurnControl, camera::reg::kBurnBit, 0);
}

Status set_boot_bit(flash::FlashCamera& fc) {
  return update_register(fc, camera::reg::kBootBit, 0, camera::reg::kBootBitMask);
}

Status clear_flash_header(flash::XuLink& link) {
  if (camera::runs_flash_loader(link.family())) return kOk;
  const uint8_t zeros[2] = {0, 0};
  return flash::write_bytes(link, 0, sizeof zeros, zeros);
}

Status clear_flash_header(flash::FlashCamera& fc) {
  flash::XuLink* link = fc.link();
  return link != nullptr ? clear_flash_header(*link) : kFail;
}

Status prepare_burn(flash::FlashCamera& fc) {
  const camera::FamilyFacts& facts = camera::facts_of(fc.family());
  constexpr const char* kWhy = "best effort: the download that follows rewrites the header and the bits";
  if (facts.burn_clears_header) discard(clear_flash_header(fc), kWhy);
  if (facts.burn_clears_burn_bits) discard(clear_burn_bits(fc), kWhy);
  return kOk;
}

bool exposure_ok(flash::FlashCamera& fc) {
  flash::XuLink* link = fc.link();
  if (link == nullptr) return false;
  uint8_t low = 0;
  uint8_t high = 0;
  discard(link->read_register(camera::reg::kExposure, low),
          "failed reads leave 0, which reads as no exposure: the cautious answer");
  discard(link->read_register(camera::reg::kExposureHigh, high),
          "failed reads leave 0, which reads as no exposure: the cautious answer");
  return std::popcount(low) + std::popcount(static_cast<uint8_t>(high & kExposureHighBits)) > 1;
}

}  // namespace burnbox::download
