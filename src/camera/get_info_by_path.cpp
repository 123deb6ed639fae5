#include "camera/get_info_by_path.h"

#include <charconv>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "device/windows_device_view.h"

namespace burnbox::camera {
namespace {

using device::DeviceRecord;
using device::SetupClass;

// Where the ids sit in a hardware id such as "USB\VID_1B3F&PID_2E02&REV_0100&MI_00".
constexpr size_t kVidAt = 8;
constexpr size_t kPidAt = 17;
constexpr size_t kRevAt = 26;

// Reads up to four hex digits and stops at the first other character, so "2E02" gives 0x2E02. Text
// that is too short or has no digit there gives 0; the length test also keeps substr from
// throwing.
uint16_t hex4_at(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  std::string_view digits = text.substr(at, 4);
  unsigned value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  return static_cast<uint16_t>(value);
}

// Keeps empty pieces and returns at least one piece, even for empty text, so callers can check the
// count before indexing.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// Expects lower-case text: "vid_1b3f&pid_2e02&mi_02" gives 2. An id without "mi_" counts as
// interface 0.
uint8_t interface_number_of(std::string_view ids) {
  size_t at = ids.find("mi_");
  if (at == std::string_view::npos) return 0;
  unsigned value = 0;
  std::string_view digits = ids.substr(at + 3);
  std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
  return static_cast<uint8_t>(value);
}

// A record belongs to the path when the path, with "#" read as "\", holds the
// record's instance id and the path names the parent's instance part.
struct RecordMatch {
  std::string instance_id;  // lower case
  uint8_t interface_number = 0;
};

// For the instance id "usb\vid_1b3f&pid_2e02&mi_00\6&1a2b3c&0&0000" the interface is 0 and the
// parent part is "1a2b3c". An id whose last piece has no "&" never matches. The path is compared
// as given, so its id part must already be lower case.
std::optional<RecordMatch> match_record(const DeviceRecord& record, std::string_view device_path) {
  RecordMatch match{to_lower_ascii(record.instance_id)};
  const std::string converted = replace_all(std::string(device_path), '#', '\\');
  if (converted.find(match.instance_id) == std::string::npos) return std::nullopt;
  std::vector<std::string> pieces = split(match.instance_id, '\\');
  if (pieces.size() < 3) return std::nullopt;
  match.interface_number = interface_number_of(pieces[1]);
  std::vector<std::string> parent_parts = split(pieces[2], '&');
  if (parent_parts.size() < 2 || device_path.find(parent_parts[1]) == std::string_view::npos) return std::nullopt;
  return match;
}

std::string grandparent_of(device::DevicePort& port, const std::string& instance_id) {
  std::optional<std::string> parent = device::parent_instance_id(port, instance_id);
  if (!parent) return {};
  return device::parent_instance_id(port, *parent).value_or(std::string());
}

// The record must have an address, which is dereferenced here without a test; search_class skips
// records that lack one. Without a hardware id the vendor, product and revision numbers become 0.
void fill_identity(device::DevicePort& port, const DeviceRecord& record, const RecordMatch& match,
                   CameraIdentity& identity) {
  identity.device_id = match.instance_id;
  identity.interface_number = match.interface_number;
  identity.port = port_from_address(*record.address, match.interface_number);
  identity.location = record.location;
  const std::string hardware_id = record.hardware_ids.empty() ? std::string() : record.hardware_ids.front();
  identity.vid = hex4_at(hardware_id, kVidAt);
  identity.pid = hex4_at(hardware_id, kPidAt);
  identity.bcd_device = hex4_at(hardware_id, kRevAt);
  identity.hub_id = grandparent_of(port, record.instance_id);
  trace("HubName:%s\nDeviceID:%s\nPort:%d\nMI:%d\n", identity.hub_id.c_str(), identity.device_id.c_str(), identity.port,
        identity.interface_number);
}

enum class SearchKind { kByPath, kOpenedCamera };

// 0 matched, 1 the class could not be listed, 2 no record of the class matched.
constexpr Status kNoMatch = 2;

[[nodiscard]] Status search_class(device::DevicePort& port, SetupClass setup_class, std::string_view device_path,
                                  SearchKind kind, CameraIdentity& identity, std::string* engine_friendly_name) {
  std::vector<DeviceRecord> records;
  const Status listed = device::present_devices(port, setup_class, records);
  for (const DeviceRecord& record : records) {
    std::optional<RecordMatch> match = match_record(record, device_path);
    if (!match) continue;
    if (!record.address) {
      if (kind == SearchKind::kOpenedCamera) trace("camera::read_identity() ERROR_INSUFFICIENT_BUFFER!");
      continue;
    }
    if (kind == SearchKind::kByPath) trace("buffer=%d", static_cast<int>(*record.address));
    fill_identity(port, record, *match, identity);
    if (kind == SearchKind::kOpenedCamera && !record.friendly_name.empty()) {
      *engine_friendly_name = record.friendly_name;
      identity.friendly_name = record.friendly_name;
    }
    return kOk;
  }
  return listed == kOk ? kNoMatch : kFail;
}

[[nodiscard]] Status search(device::DevicePort& port, SetupClass setup_class, std::string_view device_path,
                            SearchKind kind, CameraIdentity& identity, std::string* engine_friendly_name) {
  Status status = search_class(port, setup_class, device_path, kind, identity, engine_friendly_name);
  // The camera class is tried as a second choice when the image class was listed but held no
  // match. A failed listing is returned at once.
  if (status == kNoMatch && setup_class == SetupClass::kImage) {
    status = search_class(port, SetupClass::kCamera, device_path, kind, identity, engine_friendly_name);
  }
  return status;
}

}  // namespace

// The port is the low byte of the address. On interface 2 it is lowered by 2, so address 5 gives
// port 3 there and 5 on other interfaces. Ports 0 and 1 stay as they are, which avoids wrapping
// round to 254 or 255.
uint8_t port_from_address(uint32_t address, uint8_t interface_number) {
  auto port = static_cast<uint8_t>(address & 0xFF);
  if (interface_number == 2 && port >= 2) port = static_cast<uint8_t>(port - 2);
  return port;
}

Status get_info_by_path(device::DevicePort& port, CameraIdentity& identity, std::string_view device_path,
                        SetupClass setup_class) {
  trace("--> Get info by path\n");
  const Status status = search(port, setup_class, device_path, SearchKind::kByPath, identity, nullptr);
  // A search without a match also ends in kOk and leaves the identity untouched, so the status
  // alone does not tell a caller that a camera was found.
  if (status == kFail) return kFail;
  trace("Get info by path --> \n");
  return kOk;
}

Status identity_of_opened_camera(device::DevicePort& port, CameraIdentity& identity, std::string_view device_path,
                                 std::string& engine_friendly_name, SetupClass setup_class) {
  // The engine name and the identity's friendly name change together, and just when the matched
  // record has a non-empty name; otherwise both keep their earlier values.
  const Status status =
      search(port, setup_class, device_path, SearchKind::kOpenedCamera, identity, &engine_friendly_name);
  if (status == kFail) {
    trace("camera::read_identity() ERROR or NO ITEM");
    return kFail;
  }
  return kOk;
}

}  // namespace burnbox::camera
