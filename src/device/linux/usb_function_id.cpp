#include "device/linux/usb_function_id.h"

#include "base/text.h"

namespace burnbox::device::linux_backend {
namespace {

// The deepest port chain USB allows below a root hub.
constexpr size_t kMaxPortDepth = 7;

std::string function_instance(const UsbFunctionId& id) {
  if (!id.composite) return id.device.text();
  return "6&" + id.device.text() + format("&0&%04u", static_cast<unsigned>(id.interface_number));
}

}  // namespace

UsbVideoFunction usb_video_function(const UsbFunctionId& id, std::string key, std::string friendly_name) {
  UsbVideoFunction f;
  f.key = std::move(key);
  for (int port : id.device.ports) f.ports.push_back(static_cast<uint8_t>(port));
  for (auto hub = id.device.parent(); hub; hub = hub->parent()) f.hubs.push_back(hub->text());
  f.location = location_text(id.device);
  f.address = static_cast<uint32_t>(id.device.port());
  f.vendor_id = id.vendor_id;
  f.product_id = id.product_id;
  f.bcd_device = id.bcd_device;
  f.interface_number = id.interface_number;
  f.composite = id.composite;
  f.friendly_name = std::move(friendly_name);
  f.function_instance = function_instance(id);
  f.device_instance = id.device.text();
  return f;
}

std::string location_text(const UsbDeviceName& device) {
  std::string text = format("%04u", static_cast<unsigned>(device.bus));
  for (size_t i = 0; i < kMaxPortDepth; ++i) {
    unsigned port = i < device.ports.size() ? static_cast<unsigned>(device.ports[i]) : 0;
    text += format(".%03u", port);
  }
  return text;
}

}  // namespace burnbox::device::linux_backend
