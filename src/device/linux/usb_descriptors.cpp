/*
 * Finds configurations and extension units in raw USB descriptor bytes by stepping over each
 * descriptor's own length field. Both configuration lookups share one walker and differ only in
 * the test they pass to it. The span they return points into the caller's bytes, which must
 * outlive it, and is the input that extension_units expects. Malformed input gives an empty
 * result, or the units found before the bad descriptor.
 */
#include "device/linux/usb_descriptors.h"

#include <algorithm>

#include "base/byte_order.h"

namespace burnbox::device::linux_backend {
namespace {

constexpr size_t kConfigurationHeaderSize = 9;
constexpr size_t kInterfaceDescriptorSize = 9;
// bLength, bDescriptorType, bDescriptorSubtype, bUnitID, guidExtensionCode,
// bNumControls, bNrInPins, bControlSize, iExtension: the shortest extension
// unit (no source pins, no control bitmap).
constexpr size_t kExtensionUnitMinimumSize = 24;
constexpr size_t kExtensionUnitGuidOffset = 4;

}  // namespace

// The size test runs first, so the type byte and the fixed offsets up to 17 are in range.
std::optional<DeviceDescriptor> DeviceDescriptor::parse(std::span<const uint8_t> bytes) {
  if (bytes.size() < kDeviceDescriptorSize || bytes[1] != kDescriptorDevice) return std::nullopt;
  DeviceDescriptor d;
  d.device_class = bytes[4];
  d.vendor_id = get_le16(&bytes[8]);
  d.product_id = get_le16(&bytes[10]);
  d.bcd_device = get_le16(&bytes[12]);
  d.manufacturer_index = bytes[14];
  d.product_index = bytes[15];
  d.serial_index = bytes[16];
  d.configuration_count = bytes[17];
  return d;
}

namespace {

// Calls `visit` with each whole configuration descriptor until it answers true.
template <typename Visit>
std::span<const uint8_t> find_configuration(std::span<const uint8_t> descriptors, Visit visit) {
  if (descriptors.size() < kDeviceDescriptorSize) return {};
  size_t offset = kDeviceDescriptorSize;
  // The condition guarantees nine header bytes. `index` counts configurations walked and is
  // unrelated to bConfigurationValue.
  for (unsigned index = 0; offset + kConfigurationHeaderSize <= descriptors.size(); ++index) {
    const uint8_t* header = &descriptors[offset];
    uint16_t total = get_le16(header + 2);
    // A total of 0 would leave the offset in place forever, and one below nine could make the read
    // of c[5] overrun. After a bad header the next one cannot be located, so the search ends.
    if (header[1] != kDescriptorConfiguration || total < kConfigurationHeaderSize ||
        offset + total > descriptors.size()) {
      return {};
    }
    auto whole = descriptors.subspan(offset, total);
    if (visit(index, whole)) return whole;
    offset += total;
  }
  return {};
}

}  // namespace

std::span<const uint8_t> configuration_at(std::span<const uint8_t> descriptors, unsigned index) {
  return find_configuration(descriptors, [&](unsigned i, std::span<const uint8_t>) { return i == index; });
}

std::span<const uint8_t> configuration_with_value(std::span<const uint8_t> descriptors, unsigned value) {
  // Byte 5 is bConfigurationValue.
  return find_configuration(descriptors, [&](unsigned, std::span<const uint8_t> c) { return c[5] == value; });
}

std::vector<ExtensionUnit> extension_units(std::span<const uint8_t> configuration, unsigned interface_number) {
  std::vector<ExtensionUnit> units;
  bool in_video_control = false;
  size_t offset = 0;
  while (offset + 2 <= configuration.size()) {
    uint8_t length = configuration[offset];
    uint8_t type = configuration[offset + 1];
    // Lengths 0 and 1 cannot cover the two bytes just read, and 0 would stall the walk.
    if (length < 2 || offset + length > configuration.size()) break;
    const uint8_t* d = &configuration[offset];
    // Each full interface descriptor decides the flag afresh, so the next interface or alternate
    // setting switches collection off again.
    if (type == kDescriptorInterface && length >= kInterfaceDescriptorSize) {
      // Class-specific descriptors belong to the interface before them;
      // alternate settings of the video-control interface carry none.
      in_video_control = d[2] == interface_number && d[3] == 0 && d[5] == kClassVideo && d[6] == kSubclassVideoControl;
    } else if (in_video_control && type == kDescriptorClassInterface && length >= kExtensionUnitMinimumSize &&
               d[2] == kVideoControlExtensionUnit) {
      ExtensionUnit unit;
      unit.unit_id = d[3];
      std::copy_n(d + kExtensionUnitGuidOffset, unit.guid.bytes.size(), unit.guid.bytes.begin());
      units.push_back(unit);
    }
    offset += length;
  }
  return units;
}

}  // namespace burnbox::device::linux_backend
