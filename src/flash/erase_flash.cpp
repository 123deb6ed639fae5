#include "flash/erase_flash.h"

#include "base/discard.h"
#include "base/protocol.h"
#include "base/text.h"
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

Result erase_all(XuLink& link, uint32_t size) {
  for (uint32_t sector = 0; sector * kSectorSize < size; ++sector) {
    const Status erased = erase_sector(link, sector);
    if (failed(erased)) return Result(erased).prefixed(format("erasing sector %u", sector)).with_status(kFail);
  }
  return kOk;
}

Result erase_both_banks(XuLink& link, uint32_t size) {
  uint8_t kept = 0;
  discard(link.read_register(camera::reg::kBankSelect, kept), "a failed read leaves bank 0 to select again at the end");
  Result erased = kOk;
  for (uint8_t bank : {0, 1}) {
    if (!erased.ok()) break;
    const Status selected = link.write_register(camera::reg::kBankSelect, bank);
    if (selected != kOk) {
      erased = Result(selected).prefixed(format("selecting bank %u", bank)).with_status(kFail);
    } else if (Result in_bank = erase_all(link, size); !in_bank.ok()) {
      erased = in_bank.prefixed(format("bank %u", bank));
    }
  }
  discard(link.write_register(camera::reg::kBankSelect, kept),
          "restoring the bank that was shown is best effort; the erase itself was checked");
  return erased;
}

}  // namespace

Result erase_flash(FlashCamera& fc, FlashType flash_type) {
  XuLink* link = fc.link();
  if (link == nullptr) return Result(kFail, "the camera has no channel");
  const camera::FamilyCode family = link->family();
  const FlashContext flash = fc.flash_context(*link, flash_type);
  if (!camera::runs_flash_loader(family)) {
    const Result set = set_flash_type(flash);
    if (!set.ok()) return set.prefixed("setting the flash type").with_status(kUnsupported);
  }
  discard(unprotect_flash(flash), "a part still protected fails the erase's own check");
  const uint32_t size = flash_size_for_type(flash);
  if (!camera::facts_of(family).may_have_two_banks) return erase_all(*link, size);
  uint8_t layout = 0;
  if (const Status opened = put_byte(*link, protocol::XU_ISP_ENABLE, kIspOpen); opened != kOk) {
    return Result(opened).prefixed("opening the flash service").with_status(kFail);
  }
  if (const Status read = link->read_register(camera::reg::kBankLayout, layout); read != kOk) {
    return Result(read).prefixed("reading the bank layout").with_status(kFail);
  }
  if (layout < camera::reg::kTwoBanks) return erase_all(*link, size);
  return erase_both_banks(*link, size);
}

}  // namespace burnbox::flash
