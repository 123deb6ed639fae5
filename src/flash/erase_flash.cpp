#include "flash/erase_flash.h"

#include "base/discard.h"
#include "base/protocol.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "flash/command_table_loader.h"
#include "flash/dfu_stream.h"
#include "flash/flash_camera.h"
#include "flash/flash_detection.h"
#include "flash/flash_protection.h"
#include "flash/flash_service.h"

namespace burnbox::flash {
namespace {

bool erase_all(XuLink& link, uint32_t size) {
  for (uint32_t sector = 0; sector * kSectorSize < size; ++sector) {
    if (failed(erase_sector(link, sector))) return false;
  }
  return true;
}

Status erase_both_banks(XuLink& link, uint32_t size) {
  uint8_t kept = 0;
  discard(link.read_register(camera::reg::kBankSelect, kept), "a failed read leaves bank 0 to select again at the end");
  bool erased = true;
  for (uint8_t bank : {0, 1}) {
    if (!erased) break;
    erased = link.write_register(camera::reg::kBankSelect, bank) == kOk && erase_all(link, size);
  }
  discard(link.write_register(camera::reg::kBankSelect, kept),
          "restoring the bank that was shown is best effort; the erase itself was checked");
  return erased ? kOk : kFail;
}

}  // namespace

Status erase_flash(FlashCamera& fc, FlashType flash_type) {
  XuLink* link = fc.link();
  if (link == nullptr) return kFail;
  const camera::FamilyCode family = link->family();
  const FlashContext flash = fc.flash_context(*link, flash_type);
  if (!camera::runs_flash_loader(family) && set_flash_type(flash) != kOk) return kUnsupported;
  discard(unprotect_flash(flash), "a part still protected fails the erase's own check");
  const uint32_t size = flash_size_for_type(flash);
  if (!camera::facts_of(family).may_have_two_banks) return erase_all(*link, size) ? kOk : kFail;
  uint8_t layout = 0;
  if (put_byte(*link, protocol::XU_ISP_ENABLE, kIspOpen) != kOk ||
      link->read_register(camera::reg::kBankLayout, layout) != kOk) {
    return kFail;
  }
  if (layout < camera::reg::kTwoBanks) return erase_all(*link, size) ? kOk : kFail;
  return erase_both_banks(*link, size);
}

}  // namespace burnbox::flash
