/*
 * Builds Windows-style id strings from a function's USB ids and its place on the bus. The public
 * functions share three helpers for the id, interface and instance parts, so the device path and
 * the instance id agree on the same function. The composite flag decides in each whether the
 * interface number appears.
 */
#include "device/linux/windows_ids.h"

#include "base/text.h"

namespace burnbox::device::linux_backend {
namespace {

// The deepest port chain USB allows below a root hub.
constexpr size_t kMaxPortDepth = 7;

std::string ids_part(const UsbFunctionId& id) {
  return format("VID_%04X&PID_%04X", static_cast<unsigned>(id.vendor_id), static_cast<unsigned>(id.product_id));
}

std::string interface_part(const UsbFunctionId& id) {
  return format("&MI_%02u", static_cast<unsigned>(id.interface_number));
}

// The port chain takes the place of a serial number, so two identical cameras on different ports
// get different instances.
std::string instance_part(const UsbFunctionId& id) {
  if (!id.composite) return id.device.text();
  return "6&" + id.device.text() + format("&0&%04u", static_cast<unsigned>(id.interface_number));
}

}  // namespace

std::string device_path(const UsbFunctionId& id) {
  std::string path = "\\\\?\\usb#" + ids_part(id);
  if (id.composite) path += interface_part(id);
  path += "#" + instance_part(id) + "#" + kVideoCaptureClassGuid + "\\global";
  // Lowercasing comes last and covers the whole path, because the helpers write the ids and "MI"
  // in capitals.
  return to_lower_ascii(path);
}

std::string instance_id(const UsbFunctionId& id) {
  std::string text = "USB\\" + ids_part(id);
  if (id.composite) text += interface_part(id);
  return text + "\\" + instance_part(id);
}

// For a function that is not composite this equals instance_id().
std::string usb_device_instance_id(const UsbFunctionId& id) { return "USB\\" + ids_part(id) + "\\" + id.device.text(); }

// Ids 1B3F:2E02 with bcd_device 0x0100 and composite interface 0 give
// "USB\VID_1B3F&PID_2E02&REV_0100&MI_00", then the same without "&REV_0100".
std::vector<std::string> hardware_ids(const UsbFunctionId& id) {
  std::string base = "USB\\" + ids_part(id);
  std::string revision = format("&REV_%04X", static_cast<unsigned>(id.bcd_device));
  std::string tail = id.composite ? interface_part(id) : std::string();
  return {base + revision + tail, base + tail};
}

std::string location_text(const UsbDeviceName& device) {
  std::string text = format("%04u", static_cast<unsigned>(device.bus));
  for (size_t i = 0; i < kMaxPortDepth; ++i) {
    // Unused levels are written as port 0, which no real port has, since USB numbers ports from 1.
    unsigned port = i < device.ports.size() ? static_cast<unsigned>(device.ports[i]) : 0;
    text += format(".%03u", port);
  }
  return text;
}

}  // namespace burnbox::device::linux_backend
