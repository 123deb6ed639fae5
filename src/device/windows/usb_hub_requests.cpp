#include "device/windows/usb_hub_requests.h"

// windows.h first: the USB headers need its types.
// clang-format off
#include <windows.h>
#include <usbioctl.h>
// clang-format on

#include <algorithm>
#include <cstring>

#include "device/windows/wide_text.h"

namespace burnbox::device::windows_backend {
namespace {

constexpr int kHostControllers = 10;
// Buffer sizes the drivers are asked with: room for a name of the longest
// kind and for a connection's report with its pipes.
constexpr size_t kDriverKeyBytes = 516;
constexpr size_t kNodeNameBytes = 520;
constexpr size_t kConnectionBytes = 388;

// The drivers' structures are packed; these are the sizes they expect.
static_assert(sizeof(USB_NODE_INFORMATION) == 76);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, Data) == 12);

Status from_error(DWORD error) { return static_cast<Status>(0x80070000u | (error & 0xFFFFu)); }

// A name in a driver's answer: wide characters from `offset` to the first
// terminator or the end of what was returned.
std::string name_in(std::span<const uint8_t> answer, size_t offset, DWORD returned) {
  size_t end = std::min<size_t>(returned, answer.size());
  std::wstring name;
  for (size_t at = offset; at + sizeof(wchar_t) <= end; at += sizeof(wchar_t)) {
    wchar_t c = 0;
    std::memcpy(&c, answer.data() + at, sizeof c);
    if (c == L'\0') break;
    name.push_back(c);
  }
  return narrow(name);
}

// Asks a controller for its driver key (to know it is one), then its root hub's name.
Status root_hub_of(HubDriverIo& io, HubDriverIo::Handle controller, std::string& name) {
  std::vector<uint8_t> answer(kDriverKeyBytes);
  DWORD returned = 0;
  DWORD error = 0;
  if (!io.control(controller, IOCTL_GET_HCD_DRIVERKEY_NAME, {}, answer, returned, error)) return from_error(error);
  std::fill(answer.begin(), answer.end(), 0);
  if (!io.control(controller, IOCTL_USB_GET_ROOT_HUB_NAME, {}, answer, returned, error)) return from_error(error);
  name = name_in(answer, offsetof(USB_ROOT_HUB_NAME, RootHubName), returned);
  return kOk;
}

}  // namespace

Status root_hub_names(HubDriverIo& io, std::vector<std::string>& out) {
  out.clear();
  for (int number = 0; number < kHostControllers; ++number) {
    HubDriverIo::Handle controller = io.open(L"\\\\.\\HCD" + std::to_wstring(number));
    if (controller == HubDriverIo::kNoHandle) continue;
    std::string name;
    Status status = root_hub_of(io, controller, name);
    io.close(controller);
    if (status != kOk) return status;
    out.push_back(name);
  }
  return kOk;
}

std::unique_ptr<HubRequests> HubRequests::open(HubDriverIo& io, const std::string& name) {
  HubDriverIo::Handle handle = io.open(L"\\\\.\\" + wide(name));
  if (handle == HubDriverIo::kNoHandle) return nullptr;
  return std::unique_ptr<HubRequests>(new HubRequests(io, handle));
}

HubRequests::~HubRequests() { io_.close(handle_); }

Status HubRequests::request(DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out, DWORD& returned) {
  DWORD error = 0;
  return io_.control(handle_, code, in, out, returned, error) ? kOk : from_error(error);
}

Status HubRequests::port_count(uint32_t& ports) {
  USB_NODE_INFORMATION info{};
  DWORD returned = 0;
  auto bytes = std::span(reinterpret_cast<uint8_t*>(&info), sizeof info);
  Status status = request(IOCTL_USB_GET_NODE_INFORMATION, bytes, bytes, returned);
  if (status != kOk) return status;
  if (returned < sizeof info) return E_FAIL_STATUS;
  ports = info.u.HubInformation.HubDescriptor.bNumberOfPorts;
  return kOk;
}

Status HubRequests::connection(uint32_t port, HubPortReport& out) {
  std::vector<uint8_t> buffer(kConnectionBytes);
  USB_NODE_CONNECTION_INFORMATION info{};
  info.ConnectionIndex = port;
  std::memcpy(buffer.data(), &info, sizeof info);
  DWORD returned = 0;
  Status status = request(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, buffer, buffer, returned);
  if (status != kOk) return status;
  if (returned < sizeof info) return E_FAIL_STATUS;
  std::memcpy(&info, buffer.data(), sizeof info);
  out = {};
  out.connected = info.ConnectionStatus == DeviceConnected;
  out.is_hub = info.DeviceIsHub != FALSE;
  static_assert(sizeof info.DeviceDescriptor == 18);
  std::memcpy(out.device_descriptor.data(), &info.DeviceDescriptor, out.device_descriptor.size());
  return kOk;
}

Status HubRequests::attached_hub_name(uint32_t port, std::string& name) {
  std::vector<uint8_t> buffer(kNodeNameBytes);
  USB_NODE_CONNECTION_NAME ask{};
  ask.ConnectionIndex = port;
  std::memcpy(buffer.data(), &ask, offsetof(USB_NODE_CONNECTION_NAME, NodeName));
  DWORD returned = 0;
  Status status = request(IOCTL_USB_GET_NODE_CONNECTION_NAME, buffer, buffer, returned);
  if (status != kOk) return status;
  name = name_in(buffer, offsetof(USB_NODE_CONNECTION_NAME, NodeName), returned);
  return kOk;
}

Status HubRequests::get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                                   std::vector<uint8_t>& out) {
  out.clear();
  length = std::min(length, kMaxDescriptorBytes);
  const size_t header = offsetof(USB_DESCRIPTOR_REQUEST, Data);
  std::vector<uint8_t> buffer(header + length, 0);
  USB_DESCRIPTOR_REQUEST ask{};
  ask.ConnectionIndex = port;
  ask.SetupPacket.bmRequest = 0x80;
  ask.SetupPacket.bRequest = 6;  // GET_DESCRIPTOR
  ask.SetupPacket.wValue = value;
  ask.SetupPacket.wIndex = index;
  ask.SetupPacket.wLength = length;
  std::memcpy(buffer.data(), &ask, header);
  DWORD returned = 0;
  Status status = request(IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, buffer, buffer, returned);
  if (status != kOk) return status;
  if (returned > header)
    out.assign(buffer.begin() + header, buffer.begin() + std::min<size_t>(returned, buffer.size()));
  return kOk;
}

}  // namespace burnbox::device::windows_backend
