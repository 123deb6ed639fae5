#include "device/windows/device_topology.h"

// windows.h first: the other system headers need its types.
// clang-format off
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>
// clang-format on

#include <array>

#include "device/windows/wide_text.h"

namespace burnbox::device::windows_backend {

std::optional<std::string> ConfigManagerTopology::parent_instance_id(const std::string& instance_id) {
  std::wstring id = wide(instance_id);
  DEVINST node = 0;
  DEVINST parent = 0;
  if (::CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS ||
      ::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) {
    return std::nullopt;
  }
  std::array<wchar_t, MAX_DEVICE_ID_LEN + 1> parent_id{};
  if (::CM_Get_Device_IDW(parent, parent_id.data(), static_cast<ULONG>(parent_id.size()), 0) != CR_SUCCESS) {
    return std::nullopt;
  }
  return narrow(parent_id.data());
}

std::optional<uint32_t> ConfigManagerTopology::address(const std::string& instance_id) {
  HDEVINFO set = ::SetupDiCreateDeviceInfoList(nullptr, nullptr);
  if (set == INVALID_HANDLE_VALUE) return std::nullopt;
  SP_DEVINFO_DATA node{};
  node.cbSize = sizeof node;
  DWORD value = 0;
  DWORD type = 0;
  bool found = ::SetupDiOpenDeviceInfoW(set, wide(instance_id).c_str(), nullptr, 0, &node) &&
               ::SetupDiGetDeviceRegistryPropertyW(set, &node, SPDRP_ADDRESS, &type, reinterpret_cast<BYTE*>(&value),
                                                   sizeof value, nullptr) &&
               type == REG_DWORD;
  ::SetupDiDestroyDeviceInfoList(set);
  if (!found) return std::nullopt;
  return value;
}

}  // namespace burnbox::device::windows_backend
