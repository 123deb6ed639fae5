#include "device/windows/usb_instance_id.h"

#include <charconv>

#include "base/text.h"

namespace burnbox::device::windows_backend {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The number of `digits` digits after `key` ("VID_") in an id's part;
// nullopt without one.
std::optional<uint16_t> number_field(const std::string& part, const std::string& key, size_t digits, int base = 16) {
  const std::string upper = to_upper_ascii(part);
  const size_t at = upper.find(key);
  if (at == std::string::npos || at + key.size() + digits > upper.size()) return std::nullopt;
  unsigned value = 0;
  const char* first = upper.data() + at + key.size();
  auto [end, error] = std::from_chars(first, first + digits, value, base);
  if (error != std::errc() || end != first + digits) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<UsbVideoFunction> function_of_ids(const std::string& instance_id,
                                                const std::vector<std::string>& hardware_ids) {
  const std::vector<std::string> parts = split(instance_id, '\\');
  if (parts.size() != 3 || parts[2].empty()) return std::nullopt;
  UsbVideoFunction f;
  f.function_instance = parts[2];
  if (iequals(parts[0], "ROOT") && iequals(parts[1], "IMAGE")) {
    f.on_usb = false;
    f.composite = false;
    return f;
  }
  if (!iequals(parts[0], "USB")) return std::nullopt;
  std::optional<uint16_t> vendor = number_field(parts[1], "VID_", 4);
  std::optional<uint16_t> product = number_field(parts[1], "PID_", 4);
  if (!vendor || !product) return std::nullopt;
  f.vendor_id = *vendor;
  f.product_id = *product;
  std::optional<uint16_t> interface_number = number_field(parts[1], "&MI_", 2, 10);
  f.composite = interface_number.has_value();
  if (interface_number) f.interface_number = static_cast<uint8_t>(*interface_number);
  if (!hardware_ids.empty()) f.bcd_device = number_field(hardware_ids.front(), "&REV_", 4).value_or(0);
  return f;
}

std::string instance_part(const std::string& instance_id) {
  const size_t at = instance_id.rfind('\\');
  return at == std::string::npos ? instance_id : instance_id.substr(at + 1);
}

std::string hub_instance_id_of_name(const std::string& hub_name) {
  std::vector<std::string> parts = split(hub_name, '#');
  if (parts.size() > 1 && parts.back().starts_with("{")) parts.pop_back();
  std::string id;
  for (const std::string& part : parts) id += (id.empty() ? "" : "\\") + part;
  return id;
}

}  // namespace burnbox::device::windows_backend
