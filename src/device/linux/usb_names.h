#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kernel's names of USB devices and interfaces, which encode where a
// device sits: "usb1" is the root hub of bus 1, "1-4.2" the device on port 2
// of the hub on port 4 of that root hub, "1-4.2:1.0" interface 0 of its
// configuration 1.
namespace burnbox::device::linux_backend {

struct UsbDeviceName {
  int bus = 0;
  std::vector<int> ports;  // empty for a root hub

  bool is_root_hub() const { return ports.empty(); }
  std::string text() const;
  // The hub this device is plugged into; nullopt for a root hub.
  std::optional<UsbDeviceName> parent() const;
  // The device on `port` of this hub.
  UsbDeviceName child(int port) const;
  // The port number on the parent hub (0 for a root hub).
  int port() const { return ports.empty() ? 0 : ports.back(); }

  static std::optional<UsbDeviceName> parse(std::string_view text);
  friend bool operator==(const UsbDeviceName&, const UsbDeviceName&) = default;
  friend auto operator<=>(const UsbDeviceName&, const UsbDeviceName&) = default;
};

struct UsbInterfaceName {
  UsbDeviceName device;
  int configuration = 0;
  int interface_number = 0;

  std::string text() const;
  static std::optional<UsbInterfaceName> parse(std::string_view text);
};

}  // namespace burnbox::device::linux_backend
