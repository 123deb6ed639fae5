#include "definitions/custom_definition.h"

#include "base/hex.h"
#include "definitions/definition_text.h"
#include "platform/profile_document.h"

namespace burnbox::definitions {
namespace {

// Buffers of the reads: one character more than the value may hold.
constexpr size_t kNameBuffer = 260;
constexpr size_t kByteValueBuffer = 4;
constexpr size_t kFlashSizeBuffer = 8;

using platform::ProfileDocument;

uint8_t byte_value(const ProfileDocument& profile, const char* section, const char* key, const char* default_value) {
  // The buffer leaves room for three characters, and the cast keeps the low byte: a parsed 0x123
  // becomes 0x23.
  return static_cast<uint8_t>(parse_hex(profile.get_string(section, key, default_value, kByteValueBuffer)));
}

}  // namespace

flash::CustomDefinition parse_custom_definition(std::string_view text) {
  ProfileDocument profile = ProfileDocument::parse(definition_text(text));
  flash::CustomDefinition definition;
  definition.name = profile.get_string(kSectionExtensionType, kKeyName, "Unknown Flash", kNameBuffer);
  if (profile.get_int(kSectionExtensionType, kKeyCustomFlash, 0) != 1) {
    definition.id = flash::kUnknownFlashId;
    return definition;
  }
  definition.id = {byte_value(profile, kSectionFlashId, kKeyManufacturerId, "30"),
                   byte_value(profile, kSectionFlashId, kKeyInstruction, "64"),
                   byte_value(profile, kSectionFlashId, kKeyDeviceId, "78")};
  for (size_t slot = 0; slot < flash::kCommandTableSize; ++slot) {
    definition.commands[slot] = byte_value(profile, kSectionFlashCommand, kCommandKeys[slot], "0");
  }
  definition.register_status_count = profile.get_int(kSectionOthers, kKeyRegisterStatusCount, 1);
  definition.flash_size = parse_hex(profile.get_string(kSectionOthers, kKeyFlashSize, "20000", kFlashSizeBuffer));
  return definition;
}

}  // namespace burnbox::definitions
