#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/guid.h"

namespace burnbox::testing {

// Builds USB descriptors as a device reports them.
class DescriptorBuilder {
 public:
  // Device descriptor with string indexes 1, 2, 3 (0 where a string is absent).
  DescriptorBuilder& device(uint16_t vid, uint16_t pid, uint16_t bcd, uint8_t device_class, bool manufacturer = true,
                            bool product = true, bool serial = true);
  // Starts configuration `value`; later interfaces belong to it.
  DescriptorBuilder& configuration(uint8_t value);
  DescriptorBuilder& interface(uint8_t number, uint8_t interface_class, uint8_t subclass, uint8_t alternate = 0);
  // The video-control header, an input terminal and an output terminal.
  DescriptorBuilder& video_control_basics();
  DescriptorBuilder& extension_unit(uint8_t unit_id, const Guid& guid);
  DescriptorBuilder& raw(std::vector<uint8_t> descriptor);
  std::vector<uint8_t> build() const;

 private:
  std::vector<uint8_t> device_;
  std::vector<std::vector<uint8_t>> configurations_;
};

// What one USB device of a fixture looks like.
struct UsbDeviceSpec {
  std::string name{};  // "1-1.2"
  uint16_t vid = 0x1B3F;
  uint16_t pid = 0x2E02;
  uint16_t bcd = 0x0100;
  uint8_t device_class = 0xEF;
  int device_address = 2;
  std::string manufacturer = "Maker";
  std::string product = "Test Camera";
  std::string serial = "SN0001";
  int interface_count = 2;
  std::vector<uint8_t> descriptors{};  // built from the fields above when empty
  int max_child = 0;                   // ports, for hubs
};

struct UsbInterfaceSpec {
  std::string name{};  // "1-1.2:1.0"
  uint8_t interface_class = 0x0E;
  uint8_t subclass = 0x01;
  uint8_t number = 0;
  std::string driver = "uvcvideo";         // empty: no driver bound
  std::vector<std::string> video_nodes{};  // "video0", ...
  std::string card_name = "Test Camera";   // V4L2 name of each node
};

// A sysfs tree in a test folder, laid out as the kernel lays out
// /sys/bus/usb/devices, with a /dev folder beside it.
class SysfsFixture {
 public:
  explicit SysfsFixture(std::filesystem::path root);

  std::filesystem::path sysfs_root() const { return root_ / "sys"; }
  std::string dev_root() const { return (root_ / "dev").string(); }

  void add_root_hub(int bus, int ports);
  void add_hub(const std::string& name, int ports, int device_address);
  void add_device(const UsbDeviceSpec& spec);
  void add_interface(const UsbInterfaceSpec& spec);
  void remove(const std::string& name);

  // A camera: the device, and for each video-control interface number its
  // interface (with a streaming interface after it) and extension units.
  void add_camera(const UsbDeviceSpec& device, const std::vector<UsbInterfaceSpec>& video_controls,
                  const std::vector<std::pair<uint8_t, Guid>>& units);

 private:
  std::filesystem::path device_folder(const std::string& name) const;
  void write(const std::filesystem::path& file, const std::string& text) const;

  std::filesystem::path root_;
};

}  // namespace burnbox::testing
