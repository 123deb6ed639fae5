#include "device/windows/setup_class_devices.h"

// windows.h first: the other system headers need its types.
// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include "device/windows/wide_text.h"

namespace burnbox::device::windows_backend {
namespace {

// {6BDD1FC6-810F-11D0-BEC7-08002BE2092F} and {CA3E7AB9-B4C3-4AE6-8251-579EF933890F}
constexpr GUID kImageClass = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};
constexpr GUID kCameraClass = {0xCA3E7AB9, 0xB4C3, 0x4AE6, {0x82, 0x51, 0x57, 0x9E, 0xF9, 0x33, 0x89, 0x0F}};

// A registry property of the node, asked first for its size and then with a
// buffer of that size, and again while it grows; empty when the node has none.
std::wstring property_text(HDEVINFO set, SP_DEVINFO_DATA& node, DWORD property) {
  std::vector<BYTE> buffer;
  DWORD size = 0;
  DWORD type = 0;
  while (!::SetupDiGetDeviceRegistryPropertyW(set, &node, property, &type, buffer.data(),
                                              static_cast<DWORD>(buffer.size()), &size)) {
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return L"";
    buffer.assign(size, 0);
  }
  if (type != REG_SZ && type != REG_MULTI_SZ) return L"";
  return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()), buffer.size() / sizeof(wchar_t));
}

// The strings of a multi-string, each without its terminator.
std::vector<std::string> split_multi_string(const std::wstring& text) {
  std::vector<std::string> out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L'\0', start);
    if (end == std::wstring::npos) end = text.size();
    if (end == start) break;
    out.push_back(narrow(std::wstring_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

std::string single_text(const std::wstring& text) { return narrow(text.substr(0, text.find(L'\0'))); }

DeviceRecord record_of(HDEVINFO set, SP_DEVINFO_DATA& node, DeviceTopology& topology) {
  DeviceRecord record;
  DWORD size = 0;
  ::SetupDiGetDeviceInstanceIdW(set, &node, nullptr, 0, &size);
  std::wstring id(size, L'\0');
  if (::SetupDiGetDeviceInstanceIdW(set, &node, id.data(), size, nullptr)) record.instance_id = single_text(id);
  record.address = topology.address(record.instance_id);
  record.location = single_text(property_text(set, node, SPDRP_LOCATION_INFORMATION));
  record.hardware_ids = split_multi_string(property_text(set, node, SPDRP_HARDWAREID));
  record.friendly_name = single_text(property_text(set, node, SPDRP_FRIENDLYNAME));
  return record;
}

}  // namespace

Status present_devices(SetupClass setup_class, DeviceTopology& topology, std::vector<DeviceRecord>& out) {
  out.clear();
  const GUID& class_guid = setup_class == SetupClass::kImage ? kImageClass : kCameraClass;
  HDEVINFO set = ::SetupDiGetClassDevsW(&class_guid, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return kFail;
  SP_DEVINFO_DATA node{};
  node.cbSize = sizeof node;
  DWORD index = 0;
  for (; ::SetupDiEnumDeviceInfo(set, index, &node); ++index) out.push_back(record_of(set, node, topology));
  const bool ended_normally = ::GetLastError() == ERROR_NO_MORE_ITEMS;
  ::SetupDiDestroyDeviceInfoList(set);
  return ended_normally ? kOk : kFail;
}

}  // namespace burnbox::device::windows_backend
