#include "device/windows_device_view.h"

#include "base/discard.h"
#include "base/text.h"

namespace burnbox::device {
namespace {

// Interface class of video capture devices, as device paths end.
constexpr const char* kVideoCaptureClassGuid = "{65e8773d-8f56-11d0-a3b9-00a0c9223196}";

std::string ids_part(const UsbVideoFunction& f) {
  return format("VID_%04X&PID_%04X", static_cast<unsigned>(f.vendor_id), static_cast<unsigned>(f.product_id));
}

std::string interface_part(const UsbVideoFunction& f) {
  return f.composite ? format("&MI_%02u", static_cast<unsigned>(f.interface_number)) : std::string();
}

[[nodiscard]] Status list(DevicePort& port, std::vector<UsbVideoFunction>& functions) {
  functions.clear();
  const Status status = port.list_video_functions(functions);
  if (status != kOk) functions.clear();
  return status;
}

// The hub above the function or its device; nullopt at the top.
std::optional<std::string> nearest_hub(const UsbVideoFunction& f) {
  if (f.hubs.empty()) return std::nullopt;
  return f.hubs.front();
}

std::optional<std::string> parent_within(const UsbVideoFunction& f, const std::string& id, bool& known) {
  known = true;
  if (iequals(id, windows_instance_id(f))) {
    return f.on_usb && f.composite ? std::optional<std::string>(windows_usb_device_id(f)) : nearest_hub(f);
  }
  if (f.on_usb && f.composite && iequals(id, windows_usb_device_id(f))) return nearest_hub(f);
  for (size_t i = 0; i < f.hubs.size(); ++i) {
    if (!iequals(id, f.hubs[i])) continue;
    if (i + 1 < f.hubs.size()) return f.hubs[i + 1];
    return std::nullopt;
  }
  known = false;
  return std::nullopt;
}

}  // namespace

std::string windows_device_path(const UsbVideoFunction& f) {
  if (!f.on_usb) return "\\\\?\\root#image#" + f.function_instance + "#" + kVideoCaptureClassGuid + "\\global";
  return to_lower_ascii("\\\\?\\usb#" + ids_part(f) + interface_part(f) + "#" + f.function_instance + "#" +
                        kVideoCaptureClassGuid + "\\global");
}

std::string windows_instance_id(const UsbVideoFunction& f) {
  if (!f.on_usb) return "ROOT\\IMAGE\\" + f.function_instance;
  return "USB\\" + ids_part(f) + interface_part(f) + "\\" + f.function_instance;
}

std::string windows_usb_device_id(const UsbVideoFunction& f) {
  if (!f.on_usb || !f.composite) return {};
  return "USB\\" + ids_part(f) + "\\" + f.device_instance;
}

std::vector<std::string> windows_hardware_ids(const UsbVideoFunction& f) {
  if (!f.on_usb) return {"ROOT\\IMAGE"};
  const std::string base = "USB\\" + ids_part(f);
  const std::string revision = format("&REV_%04X", static_cast<unsigned>(f.bcd_device));
  return {base + revision + interface_part(f), base + interface_part(f)};
}

DeviceRecord windows_device_record(const UsbVideoFunction& f) {
  DeviceRecord record;
  record.instance_id = windows_instance_id(f);
  record.address = f.address;
  record.location = f.location;
  record.hardware_ids = windows_hardware_ids(f);
  record.friendly_name = f.friendly_name;
  return record;
}

Status enumerate_video_inputs(DevicePort& port, std::vector<VideoInputDevice>& out) {
  out.clear();
  std::vector<UsbVideoFunction> functions;
  if (list(port, functions) != kOk) return kFail;
  for (const UsbVideoFunction& f : functions) {
    out.push_back({windows_device_path(f), f.listed_name.empty() ? f.friendly_name : f.listed_name});
  }
  return out.empty() ? kFail : kOk;
}

Status present_devices(DevicePort& port, SetupClass setup_class, std::vector<DeviceRecord>& out) {
  out.clear();
  std::vector<UsbVideoFunction> functions;
  const Status status = list(port, functions);
  for (const UsbVideoFunction& f : functions) {
    if (f.setup_class == setup_class) out.push_back(windows_device_record(f));
  }
  return status;
}

std::optional<std::string> parent_instance_id(DevicePort& port, const std::string& instance_id) {
  std::vector<UsbVideoFunction> functions;
  discard(list(port, functions), "a failed listing leaves no function: nothing is found");
  for (const UsbVideoFunction& f : functions) {
    bool known = false;
    std::optional<std::string> parent = parent_within(f, instance_id, known);
    if (known) return parent;
  }
  return std::nullopt;
}

std::optional<UsbVideoFunction> function_by_device_path(DevicePort& port, const std::string& device_path) {
  std::vector<UsbVideoFunction> functions;
  discard(list(port, functions), "a failed listing leaves no function: nothing is found");
  for (UsbVideoFunction& f : functions) {
    if (iequals(windows_device_path(f), device_path)) return std::move(f);
  }
  return std::nullopt;
}

std::shared_ptr<CaptureFilter> bind_capture_filter(DevicePort& port, const VideoInputDevice& device) {
  std::optional<UsbVideoFunction> function = function_by_device_path(port, device.device_path);
  return function ? port.open_controls(*function) : nullptr;
}

std::unique_ptr<VideoSource> open_video_source(DevicePort& port, const VideoInputDevice& device) {
  std::optional<UsbVideoFunction> function = function_by_device_path(port, device.device_path);
  return function ? port.open_preview(*function) : nullptr;
}

}  // namespace burnbox::device
