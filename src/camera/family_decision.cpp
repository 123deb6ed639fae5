#include "camera/family_decision.h"

#include "base/protocol.h"
#include "camera/register_map.h"
#include "camera/registers.h"

namespace burnbox::camera {
namespace {

constexpr uint8_t high_nibble(uint8_t identity) { return static_cast<uint8_t>(identity >> 4); }

// Which chips a request accepts, by the high nibble of the chip identity.
// Identities with high nibble 0xE decide 'k' but only 'e' opens them.
struct AcceptedNibble {
  FamilyCode wanted;
  uint8_t high_nibble;
};
constexpr AcceptedNibble kAcceptedNibbles[] = {
    {.wanted = camera::FamilyCode::kF, .high_nibble = 0x6}, {.wanted = camera::FamilyCode::kG, .high_nibble = 0x9},
    {.wanted = camera::FamilyCode::kH, .high_nibble = 0x8}, {.wanted = camera::FamilyCode::kI, .high_nibble = 0xA},
    {.wanted = camera::FamilyCode::kL, .high_nibble = 0xA}, {.wanted = camera::FamilyCode::kJ, .high_nibble = 0xB},
    {.wanted = camera::FamilyCode::kK, .high_nibble = 0xC}, {.wanted = camera::FamilyCode::kM, .high_nibble = 0xD},
    {.wanted = camera::FamilyCode::kN, .high_nibble = 0x0},
};

// Chips of high nibble 0xA are 'l' when register 0x20D0 reads 0x10, else 'i'.
constexpr uint8_t kFamilyLMark = 0x10;

// Families decided by the high nibble of the chip identity, with the value
// that selects the flash on the register SPI master.
struct NibbleFamily {
  uint8_t high_nibble;
  FamilyCode family;
  FamilyCode family_with_l_mark;  // 0: the mark register is not looked at
  uint8_t cs_hold_value;
};
constexpr NibbleFamily kNibbleFamilies[] = {
    {.high_nibble = 0x6,
     .family = camera::FamilyCode::kF,
     .family_with_l_mark = FamilyCode::kUndecided,
     .cs_hold_value = 2},
    {.high_nibble = 0x9,
     .family = camera::FamilyCode::kG,
     .family_with_l_mark = FamilyCode::kUndecided,
     .cs_hold_value = 2},
    {.high_nibble = 0x8,
     .family = camera::FamilyCode::kH,
     .family_with_l_mark = FamilyCode::kUndecided,
     .cs_hold_value = 0},
    {.high_nibble = 0xA,
     .family = camera::FamilyCode::kI,
     .family_with_l_mark = camera::FamilyCode::kL,
     .cs_hold_value = 0},
    {.high_nibble = 0xB,
     .family = camera::FamilyCode::kJ,
     .family_with_l_mark = FamilyCode::kUndecided,
     .cs_hold_value = 0},
    {.high_nibble = 0xC,
     .family = camera::FamilyCode::kK,
     .family_with_l_mark = FamilyCode::kUndecided,
     .cs_hold_value = 0},
    {.high_nibble = 0xE,
     .family = camera::FamilyCode::kK,
     .family_with_l_mark = FamilyCode::kUndecided,
     .cs_hold_value = 0},
    {.high_nibble = 0xD,
     .family = camera::FamilyCode::kM,
     .family_with_l_mark = FamilyCode::kUndecided,
     .cs_hold_value = 0},
};

// Identities of family 'n' besides every even one that no nibble row takes.
constexpr uint8_t kOddFamilyNIdentities[] = {0x0F};

// Family 'o' shows itself by a pair of signature registers, by its identity
// 0x1F, or by a selector-17 control of 4 bytes.
constexpr uint8_t kFamilyOSignatureA = 0x0D;
constexpr uint8_t kFamilyOSignatureB = 0x08;
constexpr uint8_t kFamilyOIdentity = 0x1F;
constexpr uint32_t kFamilyOProbeSize = 4;

void decide_by_identity(uint8_t identity, ExtensionUnitChannel& channel) {
  for (const NibbleFamily& row : kNibbleFamilies) {
    if (row.high_nibble != high_nibble(identity)) continue;
    channel.family = row.family;
    if (row.family_with_l_mark != FamilyCode::kUndecided) {
      uint8_t mark = 0;
      // A failed read leaves no mark: the family without the mark.
      (void)read_register8(channel, camera::reg::kBootRequest, mark);
      if (mark == kFamilyLMark) channel.family = row.family_with_l_mark;
    }
    channel.cs_hold_value = row.cs_hold_value;
    return;
  }
  bool odd_family_n = false;
  for (uint8_t odd : kOddFamilyNIdentities) odd_family_n = odd_family_n || identity == odd;
  if (identity % 2 == 0 || odd_family_n) {
    channel.family = camera::FamilyCode::kN;
    channel.cs_hold_value = 0;
  }
}

bool has_family_o_signature(ExtensionUnitChannel& channel) {
  uint8_t a = 0;
  uint8_t b = 0;
  // A failed read leaves 0, which is no signature.
  (void)read_register8(channel, camera::reg::kVariantSignatureA, a);
  (void)read_register8(channel, camera::reg::kVariantSignatureB, b);
  return a == kFamilyOSignatureA && b == kFamilyOSignatureB;
}

bool has_family_o_probe(uint8_t identity, ExtensionUnitChannel& channel) {
  if (identity == kFamilyOIdentity) return true;
  uint32_t size = 0;
  // An unanswered probe leaves the size 0: not this variant.
  (void)channel.get_PropertySize(protocol::XU_FAMILY_O_PROBE, &size);
  return size == kFamilyOProbeSize;
}

}  // namespace

bool accepts_chip(FamilyCode wanted, uint8_t chip_identity) {
  if (wanted == kFamilyAny) return true;
  for (const AcceptedNibble& row : kAcceptedNibbles) {
    if (row.wanted == wanted && row.high_nibble == high_nibble(chip_identity)) return true;
  }
  return false;
}

// The signature checks come after the identity and override it; they leave
// the chip-select value that the identity decided.
void decide_family(uint8_t chip_identity, ExtensionUnitChannel& channel) {
  decide_by_identity(chip_identity, channel);
  if (has_family_o_signature(channel)) channel.family = FamilyCode::kO;
  if (has_family_o_probe(chip_identity, channel)) channel.family = FamilyCode::kO;
}

}  // namespace burnbox::camera
