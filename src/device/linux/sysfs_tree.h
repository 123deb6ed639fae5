#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace burnbox::device::linux_backend {

// Read access to the kernel's sysfs below a root ("/sys" on the machine, a
// folder built by a test otherwise). Missing files read as nullopt or empty:
// devices come and go while we look.
class SysfsTree {
 public:
  explicit SysfsTree(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  // The folder of a USB device or interface by its kernel name.
  std::filesystem::path usb_device(const std::string& name) const;
  // Every name under bus/usb/devices; empty when there is no USB at all.
  std::vector<std::string> usb_device_names() const;

  // An attribute's text without its line end (a string attribute keeps any
  // other trailing spaces, which may belong to the string).
  static std::optional<std::string> text(const std::filesystem::path& file);
  static std::optional<uint32_t> hex(const std::filesystem::path& file);
  static std::optional<uint32_t> decimal(const std::filesystem::path& file);
  static std::vector<uint8_t> bytes(const std::filesystem::path& file);
  // Names of the entries of a folder, sorted; empty when it does not exist.
  static std::vector<std::string> entries(const std::filesystem::path& folder);
  // The name of the driver bound to a device or interface; empty when none.
  static std::string driver(const std::filesystem::path& device);

 private:
  std::filesystem::path root_;
};

}  // namespace burnbox::device::linux_backend
