/*
 * Converts between the kernel's USB device and interface names and their numeric parts. Parsing
 * splits the text at its separators and passes each piece through small_number, so one bad piece
 * refuses the whole name. An interface name is a device name plus two numbers, and both its
 * directions build on the device's.
 */
#include "device/linux/usb_names.h"

#include <charconv>

namespace burnbox::device::linux_backend {
namespace {

// USB numbers in names are small decimals without sign or leading junk; a
// name that is not exactly one of the kernel's forms is refused, so that no
// outside text can turn into another sysfs path.
std::optional<int> small_number(std::string_view text) {
  // Four digits at most, so the value cannot overflow an int.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "12a", where from_chars stops after 12; the sign check refuses "-1",
  // which it would accept.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::string UsbDeviceName::text() const {
  if (ports.empty()) return "usb" + std::to_string(bus);
  std::string out = std::to_string(bus) + "-";
  for (size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) out += '.';
    out += std::to_string(ports[i]);
  }
  return out;
}

std::optional<UsbDeviceName> UsbDeviceName::parent() const {
  // A device directly on the root hub, such as "1-4", has one port; dropping it leaves the root
  // hub "usb1".
  if (ports.empty()) return std::nullopt;
  UsbDeviceName up = *this;
  up.ports.pop_back();
  return up;
}

UsbDeviceName UsbDeviceName::child(int port) const {
  UsbDeviceName down = *this;
  down.ports.push_back(port);
  return down;
}

std::optional<UsbDeviceName> UsbDeviceName::parse(std::string_view text) {
  UsbDeviceName name;
  if (text.starts_with("usb")) {
    auto bus = small_number(text.substr(3));
    if (!bus || *bus == 0) return std::nullopt;
    name.bus = *bus;
    return name;
  }
  size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto bus = small_number(text.substr(0, dash));
  if (!bus || *bus == 0) return std::nullopt;
  name.bus = *bus;
  std::string_view rest = text.substr(dash + 1);
  while (true) {
    size_t dot = rest.find('.');
    // Without a dot the count is npos and substr takes all that is left. "1-4.2" gives bus 1 and
    // ports 4, 2; "1-4." fails on its empty last piece.
    auto port = small_number(rest.substr(0, dot));
    if (!port || *port == 0) return std::nullopt;
    name.ports.push_back(*port);
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  return name;
}

std::string UsbInterfaceName::text() const {
  return device.text() + ":" + std::to_string(configuration) + "." + std::to_string(interface_number);
}

std::optional<UsbInterfaceName> UsbInterfaceName::parse(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto device = UsbDeviceName::parse(text.substr(0, colon));
  // Interfaces of root hubs are refused: "usb1:1.0" here, and "1-0:1.0" already in the device
  // parse, because port 0 is not accepted.
  if (!device || device->is_root_hub()) return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto configuration = small_number(rest.substr(0, dot));
  auto interface_number = small_number(rest.substr(dot + 1));
  // Interface 0 is valid, and the upper bound is that of the one-byte bInterfaceNumber.
  if (!configuration || !interface_number || *interface_number > 255) return std::nullopt;
  return UsbInterfaceName{*device, *configuration, *interface_number};
}

}  // namespace burnbox::device::linux_backend
