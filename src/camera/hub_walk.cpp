#include "camera/hub_walk.h"

#include <memory>
#include <optional>
#include <vector>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/extension_unit_descriptor.h"

namespace burnbox::camera {
namespace {

constexpr uint16_t kStringDescriptor = 0x0300;
constexpr uint16_t kLanguageRequestLength = 4;
constexpr uint16_t kStringRequestLength = 255;
// A string read from a device keeps at most this many characters.
constexpr size_t kDeviceStringChars = 63;

// Device descriptor fields.
constexpr size_t kIdVendorAt = 8;
constexpr size_t kIdProductAt = 10;
constexpr size_t kBcdDeviceAt = 12;
constexpr size_t kStringIndexesAt = 14;  // iManufacturer, iProduct, iSerialNumber

// The walk's parameters and its result; one per walk, so walks may run on
// several threads at once.
struct Walk {
  uint32_t wanted_port;
  uint16_t wanted_vid;
  uint16_t wanted_pid;
  std::string wanted_hub;  // lower case; empty accepts any hub
  bool found = false;
  HubWalkResult result = {};
};

// UTF-16 text in the 8-bit code page: characters outside it become '?'.
std::string string_from_descriptor(const std::vector<uint8_t>& data) {
  if (data.size() < 2) return {};
  // The first byte is the descriptor's own length, so bytes beyond it are ignored even if the
  // transfer returned more. A length of 8 gives the units at 2, 4 and 6: three characters.
  const size_t end = std::min<size_t>(data[0], data.size());
  std::string latin1;
  for (size_t at = 2; at + 1 < end && latin1.size() < kDeviceStringChars; at += 2) {
    const uint16_t unit = get_le16(&data[at]);
    latin1.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
  }
  return latin1_to_utf8(latin1);
}

// Takes the ids from the connection's device descriptor but asks the device for each string. A
// string that cannot be read stays as it was and does not stop the others.
void read_strings(device::Hub& hub, uint32_t port, const device::PortConnection& connection, HubWalkResult& out) {
  const uint8_t* descriptor = connection.device_descriptor.data();
  out.vid = get_le16(descriptor + kIdVendorAt);
  out.pid = get_le16(descriptor + kIdProductAt);
  out.bcd_device = get_le16(descriptor + kBcdDeviceAt);
  std::string* strings[] = {&out.manufacturer, &out.product, &out.serial};
  std::optional<uint16_t> language;
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t index = descriptor[kStringIndexesAt + i];
    // Index 0 means the device has no such string.
    if (index == 0) continue;
    // The language is asked for once, when the first string needs it, and again for the next
    // string only if that failed. Without one the request goes out with language 0.
    if (!language) {
      std::vector<uint8_t> languages;
      if (!failed(hub.get_descriptor(port, kStringDescriptor, 0, kLanguageRequestLength, languages)) &&
          languages.size() >= 4) {
        language = get_le16(&languages[2]);
      }
    }
    std::vector<uint8_t> text;
    // The string index goes into the low byte: index 2 asks for 0x0302.
    if (failed(hub.get_descriptor(port, static_cast<uint16_t>(kStringDescriptor + index), language.value_or(0),
                                  kStringRequestLength, text))) {
      continue;
    }
    *strings[i] = string_from_descriptor(text);
  }
}

bool ids_wanted(const Walk& walk) {
  return (walk.wanted_vid == 0 && walk.wanted_pid == 0) ||
         (walk.wanted_vid == walk.result.vid && walk.wanted_pid == walk.result.pid);
}

// Declared ahead because it and walk_child_hub are mutually recursive.
void walk_hub(Walk& walk, device::Hub& hub, uint32_t ports, bool is_root);

void walk_child_hub(Walk& walk, device::Hub& parent, uint32_t port) {
  std::unique_ptr<device::Hub> child = parent.open_attached_hub(port);
  uint32_t ports = 0;
  if (!child || failed(child->port_count(ports))) return;
  walk_hub(walk, *child, ports, false);
}

void look_at_device(Walk& walk, device::Hub& hub, uint32_t port, const device::PortConnection& connection,
                    bool is_root) {
  // Leaves before anything is read, so the result still holds just the wanted port.
  if (!is_root && !walk.wanted_hub.empty() && to_lower_ascii(hub.instance_id()) != walk.wanted_hub) return;
  read_strings(hub, port, connection, walk.result);
  // ids_wanted compares against walk.result, so read_strings must have run first.
  if (has_tool_extension_unit(hub, port) && ids_wanted(walk)) {
    walk.found = true;
    return;
  }
  // Clears what the rejected device left, so that its ids and strings cannot reach the caller when
  // nothing matches.
  walk.result = HubWalkResult();
  walk.result.port = walk.wanted_port;
}

void walk_hub(Walk& walk, device::Hub& hub, uint32_t ports, bool is_root) {
  // Hub ports count from 1.
  for (uint32_t i = 1; i <= ports && !walk.found; ++i) {
    device::PortConnection connection;
    if (failed(hub.connection(i, connection)) || !connection.connected) continue;
    // Hubs are entered on every port, since the wanted port number applies to the device on its
    // own hub and not to the path leading there.
    if (connection.is_hub) {
      walk_child_hub(walk, hub, i);
    } else if (i == walk.wanted_port) {
      look_at_device(walk, hub, i, connection, is_root);
    }
  }
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx) and cuts where the first
// surplus character starts. With `chars` 2, "aéb" is cut at byte 3, after the two-byte é.
std::string first_chars(const std::string& utf8, size_t chars) {
  size_t count = 0;
  for (size_t at = 0; at < utf8.size(); ++at) {
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) continue;
    if (count++ == chars) return utf8.substr(0, at);
  }
  return utf8;
}

}  // namespace

Status read_device_strings_via_hub(device::DevicePort& port, uint32_t port_number, uint16_t wanted_vid,
                                   uint16_t wanted_pid, std::string_view hub_id, HubWalkResult& result) {
  Walk walk{port_number, wanted_vid, wanted_pid, to_lower_ascii(hub_id)};
  walk.result.port = port_number;
  std::vector<std::unique_ptr<device::Hub>> roots;
  const Status status = port.open_root_hubs(roots);
  for (const std::unique_ptr<device::Hub>& root : roots) {
    uint32_t ports = 0;
    if (failed(root->port_count(ports))) continue;
    walk_hub(walk, *root, ports, true);
  }
  result = walk.result;
  result.manufacturer = first_chars(walk.result.manufacturer, kHubStringChars);
  result.product = first_chars(walk.result.product, kHubStringChars);
  result.serial = first_chars(walk.result.serial, kHubStringChars);
  return status;
}

}  // namespace burnbox::camera
