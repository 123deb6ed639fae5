#include "camera/family_decision.h"

#include "base/discard.h"
#include "base/protocol.h"
#include "camera/register_map.h"
#include "camera/registers.h"
#include "families/facts_registry.h"

namespace burnbox::camera {
namespace {

// The mark in the boot request register that tells apart two families
// sharing a chip identity.
constexpr uint8_t kBootRequestMark = 0x10;

// Family 'o' shows itself by a pair of signature registers, by its identity
// 0x1F, or by a selector-17 control of 4 bytes.
constexpr uint8_t kFamilyOSignatureA = 0x0D;
constexpr uint8_t kFamilyOSignatureB = 0x08;
constexpr uint8_t kFamilyOIdentity = 0x1F;
constexpr uint32_t kFamilyOProbeSize = 4;

void decide_by_identity(uint8_t identity, ExtensionUnitChannel& channel) {
  const FamilyFacts* decided = families::family_of_chip(identity, [&channel] {
    uint8_t mark = 0;
    discard(read_register8(channel, camera::reg::kBootRequest, mark),
            "a failed read leaves no mark: the family without the mark");
    return mark == kBootRequestMark;
  });
  if (decided == nullptr) return;
  channel.family = decided->family;
  channel.cs_hold_value = decided->cs_hold_value;
}

bool has_family_o_signature(ExtensionUnitChannel& channel) {
  uint8_t a = 0;
  uint8_t b = 0;
  discard(read_register8(channel, camera::reg::kVariantSignatureA, a), "a failed read leaves 0, which is no signature");
  discard(read_register8(channel, camera::reg::kVariantSignatureB, b), "a failed read leaves 0, which is no signature");
  return a == kFamilyOSignatureA && b == kFamilyOSignatureB;
}

bool has_family_o_probe(uint8_t identity, ExtensionUnitChannel& channel) {
  if (identity == kFamilyOIdentity) return true;
  uint32_t size = 0;
  discard(channel.get_PropertySize(protocol::XU_FAMILY_O_PROBE, &size),
          "an unanswered probe leaves the size 0: not this variant");
  return size == kFamilyOProbeSize;
}

}  // namespace

bool accepts_chip(FamilyCode wanted, uint8_t chip_identity) {
  return families::request_opens_chip(wanted, chip_identity);
}

// The signature checks come after the identity and override it; they leave
// the chip-select value that the identity decided.
void decide_family(uint8_t chip_identity, ExtensionUnitChannel& channel) {
  decide_by_identity(chip_identity, channel);
  if (has_family_o_signature(channel)) channel.family = families::family_by_signature();
  if (has_family_o_probe(chip_identity, channel)) channel.family = families::family_by_signature();
}

}  // namespace burnbox::camera
