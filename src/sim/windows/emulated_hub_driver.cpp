#include "sim/windows/emulated_hub_driver.h"

// windows.h first: the USB headers need its types.
// clang-format off
#include <windows.h>
#include <usbioctl.h>
// clang-format on

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "device/windows/wide_text.h"

namespace burnbox::sim::windows_emulation {
namespace {

using device::windows_backend::narrow;
using device::windows_backend::wide;

// The device interface class of hubs, which ends a hub's name, and the
// setup class of USB controllers, which their driver keys name.
constexpr char kHubInterfaceClass[] = "{F18A0E88-C30C-11D0-8815-00A0C906BED8}";
constexpr char kUsbSetupClass[] = "{36FC9E60-C465-11CF-8056-444553540000}";
constexpr size_t kDescriptorRequestHeader = offsetof(USB_DESCRIPTOR_REQUEST, Data);

DWORD error_of(Status status) {
  const auto value = static_cast<uint32_t>(status);
  return (value & 0xFFFF0000u) == 0x80070000u ? value & 0xFFFFu : ERROR_GEN_FAILURE;
}

bool fail(DWORD code, DWORD& error) {
  error = code;
  return false;
}

// A name answer: the structure's length with the name (ActualLength, the
// word before the name), then as much of the name as the buffer holds.
bool put_name(std::span<uint8_t> out, size_t name_at, const std::string& name, DWORD& returned, DWORD& error) {
  if (out.size() < name_at + sizeof(WCHAR)) return fail(ERROR_INSUFFICIENT_BUFFER, error);
  const std::wstring text = wide(name);
  const size_t needed = name_at + (text.size() + 1) * sizeof(WCHAR);
  const auto actual = static_cast<ULONG>(needed);
  std::memcpy(out.data() + name_at - sizeof actual, &actual, sizeof actual);
  const size_t bytes = std::min(out.size(), needed) - name_at;
  std::memset(out.data() + name_at, 0, bytes);
  std::memcpy(out.data() + name_at, text.c_str(), std::min(bytes, text.size() * sizeof(WCHAR)));
  returned = static_cast<DWORD>(name_at + bytes);
  return true;
}

// A hub's name as its driver gives it: the instance id of its node with
// '#' for '\', and the hub interface class.
std::string hub_name(const std::string& instance_id) {
  std::string name = instance_id;
  std::replace(name.begin(), name.end(), '\\', '#');
  return name + "#" + kHubInterfaceClass;
}

std::string root_hub_name(size_t root) { return format("USB#ROOT_HUB20#4&BENCH&%zu#%s", root, kHubInterfaceClass); }

std::optional<size_t> controller_number(const std::string& target) {
  if (!target.starts_with("HCD") || target.size() == 3 || target.size() > 5) return std::nullopt;
  size_t number = 0;
  for (char c : target.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<size_t>(c - '0');
  }
  return number;
}

}  // namespace

std::unique_ptr<device::Hub> EmulatedHubDriverIo::open_hub(const Place& place) {
  std::vector<std::unique_ptr<device::Hub>> roots;
  // An error that ends the tree's walk leaves the roots opened before it.
  (void)open_roots_(roots);
  if (place.root >= roots.size()) return nullptr;
  std::unique_ptr<device::Hub> hub = std::move(roots[place.root]);
  for (size_t i = 0; hub && i < place.ports.size(); ++i) hub = hub->open_attached_hub(place.ports[i]);
  return hub;
}

EmulatedHubDriverIo::Handle EmulatedHubDriverIo::keep(Target target) {
  std::lock_guard lock(mutex_);
  open_[++next_] = std::make_shared<Target>(std::move(target));
  return next_;
}

std::string EmulatedHubDriverIo::remember(const std::string& name, Place place) {
  std::lock_guard lock(mutex_);
  names_[to_upper_ascii(name)] = std::move(place);
  return name;
}

EmulatedHubDriverIo::Handle EmulatedHubDriverIo::open(const std::wstring& name) {
  const std::string text = to_upper_ascii(narrow(name));
  if (!text.starts_with("\\\\.\\")) return kNoHandle;
  const std::string target = text.substr(4);
  if (std::optional<size_t> controller = controller_number(target)) {
    std::vector<std::unique_ptr<device::Hub>> roots;
    (void)open_roots_(roots);
    return *controller < roots.size() ? keep({.controller = controller, .place = {}, .hub = nullptr}) : kNoHandle;
  }
  Place place;
  {
    std::lock_guard lock(mutex_);
    auto found = names_.find(target);
    if (found == names_.end()) return kNoHandle;
    place = found->second;
  }
  std::unique_ptr<device::Hub> hub = open_hub(place);
  if (!hub) return kNoHandle;
  return keep({.controller = std::nullopt, .place = std::move(place), .hub = std::move(hub)});
}

void EmulatedHubDriverIo::close(Handle handle) {
  std::lock_guard lock(mutex_);
  open_.erase(handle);
}

bool EmulatedHubDriverIo::control(Handle handle, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                  DWORD& returned, DWORD& error) {
  returned = 0;
  error = ERROR_SUCCESS;
  std::shared_ptr<Target> target;
  {
    std::lock_guard lock(mutex_);
    auto found = open_.find(handle);
    if (found != open_.end()) target = found->second;
  }
  if (!target) return fail(ERROR_INVALID_HANDLE, error);
  if (target->controller) return controller_request(*target->controller, code, out, returned, error);
  return hub_request(*target, code, in, out, returned, error);
}

bool EmulatedHubDriverIo::controller_request(size_t controller, DWORD code, std::span<uint8_t> out, DWORD& returned,
                                             DWORD& error) {
  switch (code) {
    case IOCTL_GET_HCD_DRIVERKEY_NAME:
      return put_name(out, offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName),
                      format("%s\\%04zu", kUsbSetupClass, controller), returned, error);
    case IOCTL_USB_GET_ROOT_HUB_NAME:
      return put_name(out, offsetof(USB_ROOT_HUB_NAME, RootHubName),
                      remember(root_hub_name(controller), {.root = controller, .ports = {}}), returned, error);
    default:
      return fail(ERROR_INVALID_FUNCTION, error);
  }
}

bool EmulatedHubDriverIo::hub_request(Target& target, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                      DWORD& returned, DWORD& error) {
  device::Hub& hub = *target.hub;
  if (code == IOCTL_USB_GET_NODE_INFORMATION) {
    USB_NODE_INFORMATION info{};
    if (out.size() < sizeof info) return fail(ERROR_INSUFFICIENT_BUFFER, error);
    uint32_t ports = 0;
    if (const Status status = hub.port_count(ports); status != kOk) return fail(error_of(status), error);
    info.NodeType = UsbHub;
    info.u.HubInformation.HubDescriptor.bDescriptorLength = 9;
    info.u.HubInformation.HubDescriptor.bDescriptorType = 0x29;
    info.u.HubInformation.HubDescriptor.bNumberOfPorts = static_cast<UCHAR>(std::min<uint32_t>(ports, 255));
    std::memcpy(out.data(), &info, sizeof info);
    returned = sizeof info;
    return true;
  }
  ULONG port = 0;
  if (in.size() < sizeof port) return fail(ERROR_INVALID_PARAMETER, error);
  std::memcpy(&port, in.data(), sizeof port);
  if (port == 0) return fail(ERROR_INVALID_PARAMETER, error);
  switch (code) {
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION: {
      USB_NODE_CONNECTION_INFORMATION info{};
      if (out.size() < sizeof info) return fail(ERROR_INSUFFICIENT_BUFFER, error);
      device::PortConnection connection;
      if (const Status status = hub.connection(port, connection); status != kOk) return fail(error_of(status), error);
      info.ConnectionIndex = port;
      std::memcpy(&info.DeviceDescriptor, connection.device_descriptor.data(), sizeof info.DeviceDescriptor);
      info.CurrentConfigurationValue = connection.connected ? 1 : 0;
      info.DeviceIsHub = connection.is_hub ? TRUE : FALSE;
      info.DeviceAddress = static_cast<USHORT>(connection.connected ? port : 0);
      info.ConnectionStatus = connection.connected ? DeviceConnected : NoDeviceConnected;
      std::memcpy(out.data(), &info, sizeof info);
      returned = sizeof info;
      return true;
    }
    case IOCTL_USB_GET_NODE_CONNECTION_NAME:
      return attached_hub_name(target, port, out, returned, error);
    case IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION: {
      USB_DESCRIPTOR_REQUEST ask{};
      if (in.size() < kDescriptorRequestHeader || out.size() < kDescriptorRequestHeader) {
        return fail(ERROR_INVALID_PARAMETER, error);
      }
      std::memcpy(&ask, in.data(), kDescriptorRequestHeader);
      if (ask.SetupPacket.bmRequest != 0x80 || ask.SetupPacket.bRequest != 6) return fail(ERROR_NOT_SUPPORTED, error);
      const auto room = static_cast<uint16_t>(std::min<size_t>(out.size() - kDescriptorRequestHeader, 0xFFFF));
      std::vector<uint8_t> data;
      const Status status = hub.get_descriptor(port, ask.SetupPacket.wValue, ask.SetupPacket.wIndex,
                                               std::min(ask.SetupPacket.wLength, room), data);
      if (status != kOk) return fail(error_of(status), error);
      data.resize(std::min<size_t>(data.size(), room));
      std::memcpy(out.data(), &ask, kDescriptorRequestHeader);
      std::copy(data.begin(), data.end(), out.begin() + kDescriptorRequestHeader);
      returned = static_cast<DWORD>(kDescriptorRequestHeader + data.size());
      return true;
    }
    default:
      return fail(ERROR_INVALID_FUNCTION, error);
  }
}

// The name of the hub on `port`, empty when none is attached, as the
// driver answers; the name opens that hub from then on.
bool EmulatedHubDriverIo::attached_hub_name(Target& target, uint32_t port, std::span<uint8_t> out, DWORD& returned,
                                            DWORD& error) {
  const size_t name_at = offsetof(USB_NODE_CONNECTION_NAME, NodeName);
  if (out.size() < name_at) return fail(ERROR_INSUFFICIENT_BUFFER, error);
  std::unique_ptr<device::Hub> attached = target.hub->open_attached_hub(port);
  std::string name;
  if (attached && port <= 0xFF) {
    Place place = target.place;
    place.ports.push_back(static_cast<uint8_t>(port));
    const std::string id = attached->instance_id();
    // A hub without an instance id is named by its place.
    std::string place_text = format("%zu", place.root);
    for (uint8_t p : place.ports) place_text += format("&%u", p);
    name = remember(hub_name(id.empty() ? "USB\\HUB\\" + place_text : id), std::move(place));
  }
  const auto index = static_cast<ULONG>(port);
  std::memcpy(out.data(), &index, sizeof index);
  return put_name(out, name_at, name, returned, error);
}

}  // namespace burnbox::sim::windows_emulation
