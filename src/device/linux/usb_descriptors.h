#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/guid.h"

// Reading of the standard USB descriptors and of the video-control
// interface's class-specific descriptors, as the kernel keeps them in a
// device's sysfs "descriptors" file: the 18-byte device descriptor followed
// by every configuration descriptor with its whole wTotalLength.
namespace burnbox::device::linux_backend {

constexpr uint8_t kDescriptorDevice = 1;
constexpr uint8_t kDescriptorConfiguration = 2;
constexpr uint8_t kDescriptorString = 3;
constexpr uint8_t kDescriptorInterface = 4;
constexpr uint8_t kDescriptorClassInterface = 0x24;

constexpr uint8_t kClassHub = 0x09;
constexpr uint8_t kClassVideo = 0x0E;
constexpr uint8_t kSubclassVideoControl = 0x01;
constexpr uint8_t kVideoControlExtensionUnit = 0x06;

constexpr size_t kDeviceDescriptorSize = 18;

struct DeviceDescriptor {
  uint8_t device_class = 0;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t bcd_device = 0;
  uint8_t manufacturer_index = 0;
  uint8_t product_index = 0;
  uint8_t serial_index = 0;
  uint8_t configuration_count = 0;

  static std::optional<DeviceDescriptor> parse(std::span<const uint8_t> bytes);
};

// An extension unit of a video-control interface: its unit id (the high byte
// of wIndex in its requests) and its GUID (the property set it answers).
struct ExtensionUnit {
  uint8_t unit_id = 0;
  Guid guid;
  friend bool operator==(const ExtensionUnit&, const ExtensionUnit&) = default;
};

// The configuration descriptor at `index` (0-based, in the device's order)
// of a descriptors file, whole; empty when there is none or it is cut short.
std::span<const uint8_t> configuration_at(std::span<const uint8_t> descriptors, unsigned index);
// The configuration descriptor whose bConfigurationValue is `value`.
std::span<const uint8_t> configuration_with_value(std::span<const uint8_t> descriptors, unsigned value);

// The extension units declared by video-control interface `interface_number`
// of a configuration, in descriptor order. Malformed descriptors end the walk.
std::vector<ExtensionUnit> extension_units(std::span<const uint8_t> configuration, unsigned interface_number);

}  // namespace burnbox::device::linux_backend
