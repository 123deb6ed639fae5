#include "device/linux/sysfs_hub.h"

#include <algorithm>
#include <cerrno>

#include "base/text.h"
#include "device/linux/status_mapping.h"

namespace burnbox::device::linux_backend {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kRequestTypeStandardDeviceIn = 0x80;
constexpr uint8_t kRequestGetDescriptor = 6;
// The language of the strings the kernel shows (US English, as it announces).
constexpr uint8_t kLanguageDescriptor[] = {4, kDescriptorString, 0x09, 0x04};
// A string descriptor's bLength is one byte: at most 126 UTF-16 units.
constexpr size_t kMaxStringUnits = 126;

// Builds bLength, the type byte and the text in UTF-16LE. "AB" gives a length of 2 + 2 * 2 = 6.
// The longest text, 126 units, gives 254; one unit more would make 256 and wrap the length byte to
// 0.
std::vector<uint8_t> string_descriptor(std::string_view utf8) {
  std::u16string units = utf8_to_utf16(utf8);
  if (units.size() > kMaxStringUnits) units.resize(kMaxStringUnits);
  std::vector<uint8_t> out{static_cast<uint8_t>(2 + 2 * units.size()), kDescriptorString};
  std::vector<uint8_t> text = utf16le_bytes(units);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// The sysfs file holding the string at `index`, when the device descriptor
// names that index.
std::optional<fs::path> string_file(const fs::path& device_folder, const DeviceDescriptor& d, uint8_t index) {
  // Zero in a device descriptor means "no string". Without this test a device lacking a serial
  // number, whose serial_index is 0, would match a request for index 0.
  if (index == 0) return std::nullopt;
  if (index == d.manufacturer_index) return device_folder / "manufacturer";
  if (index == d.product_index) return device_folder / "product";
  if (index == d.serial_index) return device_folder / "serial";
  return std::nullopt;
}

}  // namespace

bool is_present_hub(const SysfsTree& sysfs, const UsbDeviceName& name) {
  fs::path folder = sysfs.usb_device(name.text());
  // A root hub counts as present when its port count can be read. For other devices a missing
  // bDeviceClass gives nullopt, which never equals kClassHub, so an absent device is not a hub.
  if (name.is_root_hub()) return SysfsTree::decimal(folder / "maxchild").has_value();
  return SysfsTree::hex(folder / "bDeviceClass") == kClassHub;
}

std::string SysfsHub::instance_id() const { return name_.is_root_hub() ? std::string() : name_.text(); }

Status SysfsHub::port_count(uint32_t& ports) {
  auto count = SysfsTree::decimal(sysfs_.usb_device(name_.text()) / "maxchild");
  // The hub's folder has gone or has no readable port count; `ports` keeps the caller's value.
  if (!count) return kStatusDeviceNotFunctioning;
  ports = *count;
  return kOk;
}

// The status separates the two empty results: kStatusInvalidArgument for a port outside 1 to
// maxchild, E_FAIL_STATUS for a valid port with nothing on it. A hub that has left reads as having
// 0 ports, so any port number is then invalid.
std::optional<UsbDeviceName> SysfsHub::device_on(uint32_t port, Status& status) const {
  uint32_t ports = SysfsTree::decimal(sysfs_.usb_device(name_.text()) / "maxchild").value_or(0);
  if (port < 1 || port > ports) {
    status = kStatusInvalidArgument;
    return std::nullopt;
  }
  UsbDeviceName child = name_.child(static_cast<int>(port));
  if (!SysfsTree::hex(sysfs_.usb_device(child.text()) / "idVendor")) {
    status = E_FAIL_STATUS;
    return std::nullopt;
  }
  status = kOk;
  return child;
}

Status SysfsHub::connection(uint32_t port, PortConnection& out) {
  out = PortConnection{};
  Status status = kOk;
  auto child = device_on(port, status);
  // An empty port is a normal answer here, kOk with `connected` still false; only a port number
  // out of range is an error.
  if (!child) return status == kStatusInvalidArgument ? status : kOk;
  out.connected = true;
  std::vector<uint8_t> descriptors = SysfsTree::bytes(sysfs_.usb_device(child->text()) / "descriptors");
  // A short or missing file leaves the descriptor as PortConnection{} set it, while the port still
  // counts as connected.
  if (descriptors.size() >= kDeviceDescriptorSize) {
    std::copy_n(descriptors.begin(), kDeviceDescriptorSize, out.device_descriptor.begin());
  }
  out.is_hub = is_present_hub(sysfs_, *child);
  return kOk;
}

std::unique_ptr<Hub> SysfsHub::open_attached_hub(uint32_t port) {
  Status status = kOk;
  auto child = device_on(port, status);
  if (!child || !is_present_hub(sysfs_, *child)) return nullptr;
  return std::make_unique<SysfsHub>(sysfs_, *child, dev_root_, open_pipe_);
}

Status SysfsHub::get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                                std::vector<uint8_t>& out) {
  out.clear();
  Status status = kOk;
  auto child = device_on(port, status);
  if (!child) return status;
  fs::path folder = sysfs_.usb_device(child->text());
  std::vector<uint8_t> descriptors = SysfsTree::bytes(folder / "descriptors");
  auto device = DeviceDescriptor::parse(descriptors);
  // `value` is laid out as in the USB request, type in the high byte and index in the low one:
  // 0x0302 asks for type 3, index 2.
  auto type = static_cast<uint8_t>(value >> 8);
  auto descriptor_index = static_cast<uint8_t>(value);

  std::vector<uint8_t> answer;
  if (type == kDescriptorDevice && device) {
    answer.assign(descriptors.begin(), descriptors.begin() + kDeviceDescriptorSize);
  } else if (type == kDescriptorConfiguration) {
    auto configuration = configuration_at(descriptors, descriptor_index);
    answer.assign(configuration.begin(), configuration.end());
  } else if (type == kDescriptorString && descriptor_index == 0) {
    answer.assign(std::begin(kLanguageDescriptor), std::end(kLanguageDescriptor));
  } else if (type == kDescriptorString && device) {
    if (auto file = string_file(folder, *device, descriptor_index)) {
      if (auto text = SysfsTree::text(*file)) answer = string_descriptor(*text);
    }
  }
  // Empty means sysfs had nothing: another descriptor type, an unknown configuration, a string
  // index the device descriptor does not name, or a missing file. An empty string attribute does
  // not come here, since its descriptor still has two header bytes.
  if (answer.empty()) return ask_device(*child, value, index, length, out);
  // Cuts the answer to the requested length, as a device would, and never pads it: asking for 9
  // bytes of a 32-byte configuration gives 9, asking for 255 gives 32.
  answer.resize(std::min<size_t>(answer.size(), length));
  out = std::move(answer);
  return kOk;
}

Status SysfsHub::ask_device(const UsbDeviceName& device, uint16_t value, uint16_t index, uint16_t length,
                            std::vector<uint8_t>& out) const {
  fs::path folder = sysfs_.usb_device(device.text());
  auto bus = SysfsTree::decimal(folder / "busnum");
  auto address = SysfsTree::decimal(folder / "devnum");
  // Without bus number, address or a pipe opener there is no node to ask, so the request ends as a
  // generic failure.
  if (!bus || !address || !open_pipe_) return E_FAIL_STATUS;
  int error = 0;
  auto pipe = open_pipe_(usb_device_node(dev_root_, static_cast<int>(*bus), static_cast<int>(*address)), -1, error);
  if (!pipe) return status_from_errno(error);
  std::vector<uint8_t> buffer(length);
  // The result is a negative errno or the number of bytes received. The buffer is cut to that
  // number, so `out` holds no unfilled tail, and on failure `out` stays empty.
  int result = pipe->transfer({kRequestTypeStandardDeviceIn, kRequestGetDescriptor, value, index}, buffer);
  if (result < 0) return status_from_errno(-result);
  buffer.resize(static_cast<size_t>(result));
  out = std::move(buffer);
  return kOk;
}

}  // namespace burnbox::device::linux_backend
