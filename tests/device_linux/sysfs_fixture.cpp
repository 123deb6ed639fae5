/*
 * Writes a fake sysfs USB tree to disk and builds the binary descriptors that go into it.
 * DescriptorBuilder collects one device descriptor and a list of configurations, and its calls
 * must follow the nesting: configuration() first, then the interfaces and units that belong to it.
 * SysfsFixture turns specs into folders of small text files, with devices and interfaces as
 * siblings under bus/usb/devices. add_camera joins the two by building descriptors that match the
 * interfaces it adds.
 */
#include "device_linux/sysfs_fixture.h"

#include <fstream>

#include "base/byte_order.h"
#include "base/text.h"

namespace burnbox::testing {

namespace fs = std::filesystem;

DescriptorBuilder& DescriptorBuilder::device(uint16_t vid, uint16_t pid, uint16_t bcd, uint8_t device_class,
                                             bool manufacturer, bool product, bool serial) {
  // Starting from zeros drops an earlier device descriptor and leaves the fields not set below at
  // 0.
  device_.assign(18, 0);
  device_[0] = 18;
  device_[1] = 1;
  put_le16(&device_[2], 0x0200);
  device_[4] = device_class;
  device_[7] = 64;
  put_le16(&device_[8], vid);
  put_le16(&device_[10], pid);
  put_le16(&device_[12], bcd);
  // A string index of 0 means the device has no such string.
  device_[14] = manufacturer ? 1 : 0;
  device_[15] = product ? 2 : 0;
  device_[16] = serial ? 3 : 0;
  device_[17] = 1;
  return *this;
}

DescriptorBuilder& DescriptorBuilder::configuration(uint8_t value) {
  // The two length bytes start at 0 and are filled in by raw(), so a configuration needs at least
  // one descriptor after it to have a valid total.
  configurations_.push_back({9, 2, 0, 0, 0, value, 0, 0x80, 250});
  // Keeps the device descriptor's configuration count in step. Calling device() after this would
  // set it back to 1.
  device_[17] = static_cast<uint8_t>(configurations_.size());
  return *this;
}

DescriptorBuilder& DescriptorBuilder::interface(uint8_t number, uint8_t interface_class, uint8_t subclass,
                                                uint8_t alternate) {
  // Byte 4 is the configuration's interface count. At least one configuration must exist, since
  // back() on an empty list is undefined.
  configurations_.back()[4]++;
  return raw({9, 4, number, alternate, 0, interface_class, subclass, 0, 0});
}

DescriptorBuilder& DescriptorBuilder::video_control_basics() {
  raw({13, 0x24, 1, 0x00, 0x01, 0x4D, 0x00, 0x00, 0x6C, 0xDC, 0x02, 0x01, 0x01});
  raw({18, 0x24, 2, 1, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0});
  return raw({9, 0x24, 3, 2, 0x01, 0x01, 0, 1, 0});
}

DescriptorBuilder& DescriptorBuilder::extension_unit(uint8_t unit_id, const Guid& guid) {
  // The length of 27 covers these 4 bytes, the 16 of the GUID and the 7 that follow.
  std::vector<uint8_t> unit = {27, 0x24, 6, unit_id};
  unit.insert(unit.end(), guid.bytes.begin(), guid.bytes.end());
  // 24 controls, one source (the input terminal), a 2-byte control bitmap.
  unit.insert(unit.end(), {24, 1, 1, 2, 0xFF, 0xFF, 0});
  return raw(unit);
}

// Appends to the newest configuration without checking the bytes, so tests can plant bad
// descriptors. The total length is rewritten each time: 9 for the header, 18 after an interface,
// 45 after an extension unit.
DescriptorBuilder& DescriptorBuilder::raw(std::vector<uint8_t> descriptor) {
  auto& configuration = configurations_.back();
  configuration.insert(configuration.end(), descriptor.begin(), descriptor.end());
  put_le16(&configuration[2], static_cast<uint16_t>(configuration.size()));
  return *this;
}

// The device descriptor comes first and the configurations follow in the order they were added, as
// in the kernel's descriptors file.
std::vector<uint8_t> DescriptorBuilder::build() const {
  std::vector<uint8_t> out = device_;
  for (const auto& configuration : configurations_) out.insert(out.end(), configuration.begin(), configuration.end());
  return out;
}

SysfsFixture::SysfsFixture(fs::path root) : root_(std::move(root)) {
  fs::create_directories(sysfs_root() / "bus/usb/devices");
  fs::create_directories(dev_root());
}

fs::path SysfsFixture::device_folder(const std::string& name) const { return sysfs_root() / "bus/usb/devices" / name; }

// Creates missing parent folders, so callers can name nested files directly. An existing file is
// replaced.
void SysfsFixture::write(const fs::path& file, const std::string& text) const {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void SysfsFixture::add_root_hub(int bus, int ports) {
  UsbDeviceSpec hub;
  hub.name = "usb" + std::to_string(bus);
  hub.vid = 0x1D6B;
  hub.pid = 0x0002;
  // This class makes add_device write maxchild, without which the port count would be lost.
  hub.device_class = 0x09;
  hub.device_address = 1;
  hub.product = "EHCI Host Controller";
  hub.interface_count = 1;
  hub.max_child = ports;
  add_device(hub);
}

void SysfsFixture::add_hub(const std::string& name, int ports, int device_address) {
  UsbDeviceSpec hub;
  hub.name = name;
  hub.vid = 0x05E3;
  hub.pid = 0x0608;
  hub.device_class = 0x09;
  hub.device_address = device_address;
  hub.product = "USB2.0 Hub";
  hub.interface_count = 1;
  hub.max_child = ports;
  add_device(hub);
}

void SysfsFixture::add_device(const UsbDeviceSpec& spec) {
  fs::path folder = device_folder(spec.name);
  fs::create_directories(folder);
  // IDs are written as the kernel does, in four lower-case hex digits with a newline: 0x046D
  // becomes "046d".
  write(folder / "idVendor", format("%04x\n", static_cast<unsigned>(spec.vid)));
  write(folder / "idProduct", format("%04x\n", static_cast<unsigned>(spec.pid)));
  write(folder / "bcdDevice", format("%04x\n", static_cast<unsigned>(spec.bcd)));
  write(folder / "bDeviceClass", format("%02x\n", static_cast<unsigned>(spec.device_class)));
  // The count is padded to two places, so 1 is written as " 1" and a reader has to accept the
  // leading space.
  write(folder / "bNumInterfaces", format("%2d\n", spec.interface_count));
  // std::stoi stops at the first character that is not a digit, so "1-1.2" gives bus 1, and "usb2"
  // gives 2 once its prefix is cut. A name without a leading number throws.
  int bus = spec.name.starts_with("usb") ? std::stoi(spec.name.substr(3)) : std::stoi(spec.name);
  write(folder / "busnum", format("%d\n", bus));
  write(folder / "devnum", format("%d\n", spec.device_address));
  // An empty string leaves the file out, which is how tests get a device with no product name.
  if (!spec.manufacturer.empty()) write(folder / "manufacturer", spec.manufacturer + "\n");
  if (!spec.product.empty()) write(folder / "product", spec.product + "\n");
  if (!spec.serial.empty()) write(folder / "serial", spec.serial + "\n");
  if (spec.device_class == 0x09) write(folder / "maxchild", format("%d\n", spec.max_child));
  std::vector<uint8_t> descriptors = spec.descriptors;
  // The fallback has a single interface, whatever interface_count says. Its string indexes agree
  // with the files written above.
  if (descriptors.empty()) {
    DescriptorBuilder builder;
    builder
        .device(spec.vid, spec.pid, spec.bcd, spec.device_class, !spec.manufacturer.empty(), !spec.product.empty(),
                !spec.serial.empty())
        .configuration(1)
        .interface(0, spec.device_class == 0x09 ? 0x09 : 0xFF, 0);
    descriptors = builder.build();
  }
  // Built from a range because the bytes include zeros, which would end a C string.
  write(folder / "descriptors", std::string(descriptors.begin(), descriptors.end()));
}

void SysfsFixture::add_interface(const UsbInterfaceSpec& spec) {
  fs::path folder = device_folder(spec.name);
  fs::create_directories(folder);
  write(folder / "bInterfaceClass", format("%02x\n", static_cast<unsigned>(spec.interface_class)));
  write(folder / "bInterfaceSubClass", format("%02x\n", static_cast<unsigned>(spec.subclass)));
  write(folder / "bInterfaceNumber", format("%02x\n", static_cast<unsigned>(spec.number)));
  if (!spec.driver.empty()) {
    fs::path driver = sysfs_root() / "bus/usb/drivers" / spec.driver;
    fs::create_directories(driver);
    // Linking fails with an exception if the link is already there, so an interface with a driver
    // can be added again only after remove().
    fs::create_directory_symlink(driver, folder / "driver");
  }
  // Each node gets the same card name. No nodes means no video4linux folder.
  for (const std::string& node : spec.video_nodes) {
    write(folder / "video4linux" / node / "name", spec.card_name + "\n");
  }
}

// A missing folder is not an error. Interface folders lie beside the device's, so a full unplug
// needs one call for each.
void SysfsFixture::remove(const std::string& name) { fs::remove_all(device_folder(name)); }

void SysfsFixture::add_camera(const UsbDeviceSpec& device, const std::vector<UsbInterfaceSpec>& video_controls,
                              const std::vector<std::pair<uint8_t, Guid>>& units) {
  // Works on a copy because the descriptors are filled in here. Once set, they keep add_device
  // from using its own fallback.
  UsbDeviceSpec spec = device;
  if (spec.descriptors.empty()) {
    DescriptorBuilder builder;
    builder.device(spec.vid, spec.pid, spec.bcd, spec.device_class).configuration(1);
    for (const UsbInterfaceSpec& control : video_controls) {
      builder.interface(control.number, 0x0E, 0x01).video_control_basics();
      for (const auto& [unit_id, guid] : units) builder.extension_unit(unit_id, guid);
      // The streaming interface takes the number after its control interface, so controls at 0 and
      // 2 use up 0 to 3. Two controls with adjacent numbers would clash.
      builder.interface(static_cast<uint8_t>(control.number + 1), 0x0E, 0x02);
    }
    spec.descriptors = builder.build();
  }
  add_device(spec);
  for (const UsbInterfaceSpec& control : video_controls) add_interface(control);
}

}  // namespace burnbox::testing
