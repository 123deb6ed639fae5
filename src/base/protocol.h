#pragma once

#include <cstdint>

#include "base/guid.h"

// Facts of the camera protocol shared by the product and the virtual bench:
// the extension unit's identities, its selectors and the maker's ids.
namespace burnbox::protocol {

// Extension-unit property sets, tried in this order.
inline const Guid kXuPrimaryGuid = Guid::from_string("{63610682-5070-49AB-B8CC-B3855E8D221D}");
inline const Guid kXuAlternateGuid = Guid::from_string("{7D5A1D99-5B32-428B-8CAD-671B8A65F37A}");
// Topology node type of a vendor extension unit (KSNODETYPE_DEV_SPECIFIC).
inline const Guid kNodeTypeDevSpecific = Guid::from_string("{941C7AC0-C559-11D0-8A2B-00A0C9255AC1}");
// Interface id of the maker driver's tunnel.
inline const Guid kDriverXuTunnelIid = Guid::from_string("{755742BA-C3AD-450A-BF7B-8E4F9D20A830}");

constexpr uint32_t kTunnelCode = 35;

// USB Video Class request codes, as the tunnel's command word and raw control
// requests carry them.
constexpr uint8_t kRequestSetCur = 0x01;
constexpr uint8_t kRequestGetCur = 0x81;
constexpr uint8_t kRequestGetLen = 0x85;

// Kernel-streaming property flags of the KSP_NODE request.
constexpr uint32_t kKsPropertyGetTopology = 0x10000001;
constexpr uint32_t kKsPropertySetTopology = 0x10000002;

// Selectors of the primary extension unit.
enum Selector : uint8_t {
  XU_REGISTER_ADDRESS = 2,
  XU_REGISTER_DATA = 3,
  XU_FLASH_SLOT = 7,
  XU_FLASH_SLOT_VALUE = 8,
  XU_ISP_ENABLE = 9,
  XU_DFU_ACCESS_CONTROL = 10,
  XU_DFU_CHECKSUM = 11,
  XU_ISP_FW_DOWNLOAD_OK = 12,
  XU_SECTOR_ERASE = 13,
  XU_FLASH_ADDRESS = 14,
  XU_FLASH_BLOCK = 15,
  XU_FLASH_LAST_PARAMETER = 16,
  XU_FAMILY_O_PROBE = 17,
  XU_ISP_SERIAL_FLASH = 20,
  XU_MEMORY_WINDOW = 22,
  XU_WINDOW_BLOCK = 23,
  XU_PARALLEL_SEQUENCE = 24,
  XU_REGISTER32_ADDRESS = 26,
  XU_REGISTER32_DATA = 27,
};

// Flash-command slot 13 on selector 7 selects the raw-command slot.
constexpr uint8_t kRawCommandSlot = 13;

// The maker's ids. Built-in values of this project, understood by the bench;
// stations with real cameras override them in the settings file.
constexpr uint16_t MakerVid = 0x1B3F;
constexpr uint16_t ReferencePid = 0x2E02;
constexpr uint16_t CustomerVid = 0x1B40;

// Product ids of the controller's boot code, enumerating when the flash holds
// no bootable image.
constexpr uint16_t kBootCodePids[] = {0x0B09, 0x0B10, 0x0B13};
// Loader identity of family 'l'.
constexpr uint16_t kLoaderPid = 0x0B01;
constexpr uint16_t kLoaderBcd = 0x0100;

}  // namespace burnbox::protocol
