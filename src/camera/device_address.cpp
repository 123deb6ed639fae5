/*
 * Looks a device up by its position in a setup class and takes the parent of its parent as the
 * hub.
 */
#include "camera/device_address.h"

#include <vector>

namespace burnbox::camera {
namespace {

bool address_at(device::DevicePort& port, device::SetupClass setup_class, int index, std::string& hub,
                uint16_t& port_number, Status& listed) {
  std::vector<device::DeviceRecord> records;
  listed = port.present_devices(setup_class, records);
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return false;
  const device::DeviceRecord& record = records[static_cast<size_t>(index)];
  // Only the low 16 bits are kept: 0x00010003 gives port 3. A record without an address leaves
  // port_number as it was.
  if (record.address) port_number = static_cast<uint16_t>(*record.address & 0xFFFF);
  std::optional<std::string> parent = port.parent_instance_id(record.instance_id);
  std::optional<std::string> grandparent = parent ? port.parent_instance_id(*parent) : std::nullopt;
  hub = grandparent.value_or(std::string());
  return true;
}

}  // namespace

Status DeviceAddressByIndex(device::DevicePort& port, int index, std::string& hub, uint16_t& port_number) {
  Status listed = kOk;
  if (address_at(port, device::SetupClass::Image, index, hub, port_number, listed)) return kOk;
  // Tried only when the Image class was listed but too short. The index is not reduced: 2 still
  // means the third Camera device.
  if (listed == kOk) address_at(port, device::SetupClass::Camera, index, hub, port_number, listed);
  return kFail;
}

}  // namespace burnbox::camera
