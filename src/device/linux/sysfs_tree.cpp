/*
 * Reads sysfs attributes, listings and driver links without throwing on file system errors,
 * turning those into nullopt or empty results. Numeric reads go through the text read and then a
 * strict parse, so a caller gets either a whole valid number or nothing. The readers keep no
 * state; the root is used only to build paths under bus/usb/devices.
 */
#include "device/linux/sysfs_tree.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/text.h"

namespace burnbox::device::linux_backend {

namespace fs = std::filesystem;

namespace {

std::optional<uint32_t> number(const fs::path& file, int base) {
  auto value = SysfsTree::text(file);
  if (!value) return std::nullopt;
  std::string digits = trim(*value);
  uint32_t out = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out, base);
  // The whole text must be one number that fits 32 bits. In base 16 "1d6b" gives 7531, but
  // "0x1d6b" stops at the x and is refused, as is "12 ports" in base 10.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return out;
}

}  // namespace

fs::path SysfsTree::usb_device(const std::string& name) const { return root_ / "bus/usb/devices" / name; }

std::vector<std::string> SysfsTree::usb_device_names() const { return entries(root_ / "bus/usb/devices"); }

std::optional<std::string> SysfsTree::text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string value((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::optional<uint32_t> SysfsTree::hex(const fs::path& file) { return number(file, 16); }

std::optional<uint32_t> SysfsTree::decimal(const fs::path& file) { return number(file, 10); }

std::vector<uint8_t> SysfsTree::bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> SysfsTree::entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code forms keep a folder that disappears during the walk from throwing; the names
  // gathered so far are still returned.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified, so sorting makes results repeatable. The order is by
  // character, not by number: "1-10" comes before "1-2".
  std::sort(names.begin(), names.end());
  return names;
}

std::string SysfsTree::driver(const fs::path& device) {
  std::error_code error;
  // Only the link's target is read, and its last component is the driver's name. An unbound device
  // has no such link, which arrives here as an error.
  fs::path target = fs::read_symlink(device / "driver", error);
  return error ? std::string() : target.filename().string();
}

}  // namespace burnbox::device::linux_backend
