#include "families/paged_service/facts.h"

#include "families/flash_codes.h"

namespace burnbox::families::paged_service {
namespace {

constexpr uint32_t kFlashCodeOffset = 0xC006;
constexpr uint32_t kLoaderMarkOffset = 0x8008;

constexpr uint8_t kFirstChipNibble[] = {0x6};
constexpr uint8_t kSecondChipNibble[] = {0x9};

constexpr camera::FamilyFacts kFirstChip{.family = camera::FamilyCode::kF,
                                         .page_mode = true,
                                         .flash_code = camera::FlashCodePlace{kFlashCodeOffset, kLegacyFlashCodes},
                                         .loader_mark_offset = kLoaderMarkOffset,
                                         .decided_by_high_nibbles = kFirstChipNibble,
                                         .opened_by_high_nibbles = kFirstChipNibble,
                                         .cs_hold_value = 2};

constexpr camera::FamilyFacts kSecondChip{.family = camera::FamilyCode::kG,
                                          .page_mode = true,
                                          .flash_code = camera::FlashCodePlace{kFlashCodeOffset, kLegacyFlashCodes},
                                          .loader_mark_offset = kLoaderMarkOffset,
                                          .decided_by_high_nibbles = kSecondChipNibble,
                                          .opened_by_high_nibbles = kSecondChipNibble,
                                          .cs_hold_value = 2};

}  // namespace

const camera::FamilyFacts& facts() { return kFirstChip; }
const camera::FamilyFacts& second_chip_facts() { return kSecondChip; }

}  // namespace burnbox::families::paged_service
