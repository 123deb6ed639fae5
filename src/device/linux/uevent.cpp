/*
 * Turns a raw udev event into an arrival or removal of a video function, or nullopt when it
 * concerns something else or cannot be parsed. It works from the event's own fields alone and
 * never reads sysfs, where a removed interface may already be gone. Both numeric properties pass
 * through one parser that differs only in its base.
 */
#include "device/linux/uevent.h"

#include <charconv>
#include <vector>

#include "device/linux/usb_descriptors.h"
#include "device/linux/usb_names.h"

namespace burnbox::device::linux_backend {
namespace {

// "a/b/c" with numbers in `base`.
std::optional<std::vector<uint32_t>> triple(const std::string& text, int base) {
  // "14/1/0" in base 10 gives {14, 1, 0}; "14/1" ends after two numbers and is refused below.
  std::vector<uint32_t> parts;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (parts.size() < 3) {
    uint32_t value = 0;
    auto [next, error] = std::from_chars(p, end, value, base);
    // The 16-bit limit is what lets the identifiers be narrowed to uint16_t later without loss:
    // "10000/1/0" in hex is refused rather than becoming 0.
    if (error != std::errc() || value > 0xFFFF) return std::nullopt;
    parts.push_back(value);
    if (next == end) break;
    if (*next != '/') return std::nullopt;
    p = next + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  return parts;
}

std::string property(const Uevent& event, const char* key) {
  auto it = event.properties.find(key);
  // A missing property reads as empty, which the number parser then refuses.
  return it == event.properties.end() ? std::string() : it->second;
}

}  // namespace

std::optional<VideoFunctionEvent> video_function_event(const Uevent& event) {
  VideoFunctionEvent out;
  if (event.action == "add") {
    out.kind = DeviceEvent::Kind::kArrival;
  } else if (event.action == "remove") {
    out.kind = DeviceEvent::Kind::kRemoval;
  } else {
    return std::nullopt;
  }
  if (event.subsystem != "usb" || event.devtype != "usb_interface") return std::nullopt;
  // INTERFACE is class/subclass/protocol in decimal, PRODUCT vid/pid/bcd in hex.
  auto interface_class = triple(property(event, "INTERFACE"), 10);
  auto product = triple(property(event, "PRODUCT"), 16);
  auto name = UsbInterfaceName::parse(event.sysname);
  if (!interface_class || !product || !name) return std::nullopt;
  // Only the control interface stands for the function. Streaming interfaces of the same camera
  // raise events of their own and would report it again.
  if ((*interface_class)[0] != kClassVideo || (*interface_class)[1] != kSubclassVideoControl) return std::nullopt;
  out.interface_name = event.sysname;
  // PRODUCT carries no leading zeros: "1234/ab/100" gives vendor 0x1234, product 0x00ab and
  // bcdDevice 0x0100.
  out.id.vendor_id = static_cast<uint16_t>((*product)[0]);
  out.id.product_id = static_cast<uint16_t>((*product)[1]);
  out.id.bcd_device = static_cast<uint16_t>((*product)[2]);
  out.id.device = name->device;
  out.id.interface_number = static_cast<uint8_t>(name->interface_number);
  return out;
}

}  // namespace burnbox::device::linux_backend
