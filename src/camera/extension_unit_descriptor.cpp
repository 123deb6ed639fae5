/*
 * Looks for the tool's extension unit in a USB configuration descriptor. The hub request fetches
 * the raw bytes, which are copied into a zeroed buffer and walked descriptor by descriptor. The
 * walk stops at the first class-specific extension unit whose GUID is one of the two known ones,
 * and it keeps no state between calls.
 */
#include "camera/extension_unit_descriptor.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/guid.h"
#include "base/protocol.h"

namespace burnbox::camera {
namespace {

constexpr uint16_t kConfigurationDescriptor = 0x0200;
constexpr uint16_t kConfigurationRequestLength = 2048;

constexpr uint8_t kTypeConfiguration = 0x02;
constexpr uint8_t kTypeInterface = 0x04;
constexpr uint8_t kTypeEndpoint = 0x05;
constexpr uint8_t kTypeHidOrFunctional = 0x21;
constexpr uint8_t kTypeClassInterface = 0x24;
constexpr uint8_t kSubtypeExtensionUnit = 0x06;
// guidExtensionCode follows bLength, bDescriptorType, bDescriptorSubtype and bUnitID.
constexpr size_t kGuidAt = 4;

// Standard descriptors are stepped over by their fixed sizes, whatever their
// length byte says; everything else by its length byte.
struct FixedStep {
  uint8_t type;
  size_t bytes;
};
constexpr FixedStep kFixedSteps[] = {
    {.type = kTypeConfiguration, .bytes = 9},
    {.type = kTypeHidOrFunctional, .bytes = 9},
    {.type = kTypeInterface, .bytes = 9},
    {.type = kTypeEndpoint, .bytes = 7},
};

// Copies without a length check, so the caller must pass exactly the 16 bytes of a GUID.
bool is_tool_guid(std::span<const uint8_t> bytes) {
  Guid guid;
  std::copy(bytes.begin(), bytes.end(), guid.bytes.begin());
  return guid == protocol::kXuPrimaryGuid || guid == protocol::kXuAlternateGuid;
}

}  // namespace

bool config_has_tool_extension_unit(std::span<const uint8_t> configuration) {
  size_t at = 0;
  // A zero length byte ends the walk even for a type with a fixed step, because it is tested
  // before the type is looked up. A step that lands past the end also just ends the loop.
  while (at + 1 < configuration.size() && configuration[at] != 0) {
    const uint8_t length = configuration[at];
    const uint8_t type = configuration[at + 1];
    const FixedStep* fixed = std::find_if(std::begin(kFixedSteps), std::end(kFixedSteps),
                                          [&](const FixedStep& s) { return s.type == type; });
    if (fixed != std::end(kFixedSteps)) {
      at += fixed->bytes;
      continue;
    }
    // The GUID takes bytes at + 4 to at + 19, so a unit at offset 18 needs a buffer of at least 38
    // bytes. The size tests must stay ahead of subspan, which does no checking itself.
    if (type == kTypeClassInterface && at + 2 < configuration.size() &&
        configuration[at + 2] == kSubtypeExtensionUnit && at + kGuidAt + 16 <= configuration.size() &&
        is_tool_guid(configuration.subspan(at + kGuidAt, 16))) {
      return true;
    }
    at += length;
  }
  return false;
}

bool has_tool_extension_unit(device::Hub& hub, uint32_t port) {
  std::vector<uint8_t> answer;
  if (failed(hub.get_descriptor(port, kConfigurationDescriptor, 0, kConfigurationRequestLength, answer))) return 0;
  // The walk runs over a zeroed request buffer, so it ends where the answer does.
  std::vector<uint8_t> buffer(kConfigurationRequestLength, 0);
  // An answer longer than the buffer is cut to 2048 bytes.
  std::copy_n(answer.begin(), std::min(answer.size(), buffer.size()), buffer.begin());
  return config_has_tool_extension_unit(buffer);
}

}  // namespace burnbox::camera
