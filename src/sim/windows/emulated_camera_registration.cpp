/*
 * Keeps two sets of machine-wide records in step with a bench listing: DirectShow registry entries
 * for the video inputs, and SetupAPI nodes for the device records. Registering first removes the
 * marked records that the listing no longer names, then writes the entries and makes the nodes
 * that are absent. The mark is a name prefix for entries and the manufacturer text for nodes, and
 * removal goes by it alone. No state is held in memory between calls, so a later process can clear
 * what an earlier one made. The filter's COM server key is written and deleted separately.
 */
#include "sim/windows/emulated_camera_registration.h"

// windows.h first: the other system headers need its types.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <setupapi.h>
// clang-format on

#include <array>
#include <cwchar>
#include <cwctype>
#include <set>

#include "base/text.h"
#include "sim/windows/emulated_capture_filter.h"

namespace burnbox::sim::windows_emulation {
namespace {

constexpr wchar_t kInstanceKey[] = L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance";
// Both the start of each entry's name and its mark: after a change here, entries made under the
// former prefix are no longer found for removal.
constexpr wchar_t kEntryPrefix[] = L"BurnboxBench";
// The manufacturer property of the device nodes made here.
constexpr wchar_t kNodeMark[] = L"Burnbox bench";

// {6BDD1FC6-810F-11D0-BEC7-08002BE2092F} and {CA3E7AB9-B4C3-4AE6-8251-579EF933890F}
constexpr GUID kImageClass = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};
constexpr GUID kCameraClass = {0xCA3E7AB9, 0xB4C3, 0x4AE6, {0x82, 0x51, 0x57, 0x9E, 0xF9, 0x33, 0x89, 0x0F}};

// Copies unit by unit, which holds because wchar_t is 16 bits on Windows, as is char16_t.
std::wstring wide(std::string_view utf8) {
  std::u16string utf16 = utf8_to_utf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

// Instance ids are compared in upper case throughout, since Windows may hand back an id in another
// case than it was given.
std::wstring upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(::towupper(c));
  return text;
}

std::wstring clsid_text(const CLSID& clsid) {
  // The braced text of a GUID takes 38 characters and a terminator, so 40 is enough.
  std::array<wchar_t, 40> text{};
  ::StringFromGUID2(clsid, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// The size is in bytes and counts the terminator, as REG_SZ wants. A null `name` writes the key's
// default value.
bool set_text(HKEY key, const wchar_t* name, const std::wstring& value) {
  return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// An entry's name follows from its device path, so that registering again
// keeps the entries of the cameras that stayed.
std::wstring entry_name(const std::string& device_path) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  // The product wraps at 64 bits, as the hash intends. An empty path leaves the start value, so
  // its entry would be BurnboxBenchcbf29ce484222325.
  for (unsigned char c : device_path) hash = (hash ^ c) * 1099511628211ull;
  // 16 hexadecimal digits and the terminator.
  wchar_t text[17];
  ::swprintf(text, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return kEntryPrefix + std::wstring(text);
}

bool add_entry(const std::wstring& name, const device::VideoInputDevice& input,
               const std::map<std::wstring, std::string>& extra_values) {
  HKEY key = nullptr;
  std::wstring path = std::wstring(kInstanceKey) + L"\\" + name;
  // Opens the key when it exists already, so the entry of a camera that stayed gets its values
  // written again.
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool ok = set_text(key, L"CLSID", clsid_text(kEmulatedFilterClsid)) &&
            set_text(key, L"FriendlyName", wide(input.friendly_name)) &&
            set_text(key, L"DevicePath", wide(input.device_path));
  // After the first failure nothing more is written, but the loop runs on and the key is still
  // closed. The half-written entry bears the prefix, so a later removal finds it.
  for (const auto& [value_name, value] : extra_values) ok = ok && set_text(key, value_name.c_str(), wide(value));
  ::RegCloseKey(key);
  return ok;
}

bool set_node_text(HDEVINFO set, SP_DEVINFO_DATA& node, DWORD property, const std::wstring& value) {
  return ::SetupDiSetDeviceRegistryPropertyW(set, &node, property, reinterpret_cast<const BYTE*>(value.c_str()),
                                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != FALSE;
}

bool add_node(device::SetupClass setup_class, const device::DeviceRecord& record) {
  const GUID& class_guid = setup_class == device::SetupClass::kImage ? kImageClass : kCameraClass;
  HDEVINFO set = ::SetupDiCreateDeviceInfoList(&class_guid, nullptr);
  if (set == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA node{};
  node.cbSize = sizeof node;
  // With no creation flags the id is taken as the full instance id, and the call fails if such a
  // node exists; hence callers pass over the kept ones. The node outlasts the set only once it is
  // registered.
  bool ok = ::SetupDiCreateDeviceInfoW(set, wide(record.instance_id).c_str(), &class_guid, nullptr, nullptr, 0,
                                       &node) != FALSE &&
            ::SetupDiRegisterDeviceInfo(set, &node, 0, nullptr, nullptr, nullptr) != FALSE;
  if (ok) {
    // A multi-string: each id with its terminator, and one more at the end.
    std::wstring ids;
    // set_node_text() counts one terminator beyond size(), which closes the list: ids "A" and "BC"
    // make 5 characters here and 6 are written.
    for (const std::string& id : record.hardware_ids) ids += wide(id) + L'\0';
    // The mark goes first: should a later text fail, the node can already be recognised by
    // remove_marked_nodes().
    ok = set_node_text(set, node, SPDRP_MFG, kNodeMark) &&
         (ids.empty() || set_node_text(set, node, SPDRP_HARDWAREID, ids)) &&
         set_node_text(set, node, SPDRP_LOCATION_INFORMATION, wide(record.location)) &&
         set_node_text(set, node, SPDRP_FRIENDLYNAME, wide(record.friendly_name));
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return ok;
}

std::wstring node_text(HDEVINFO set, SP_DEVINFO_DATA& node, DWORD property) {
  std::array<wchar_t, 256> buffer{};
  DWORD type = 0;
  // One character less than the buffer is offered, so the zeroed last one always ends the text. A
  // property that is absent or too long reads as empty, which never equals the mark.
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &node, property, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                           sizeof buffer - sizeof(wchar_t), nullptr)) {
    return L"";
  }
  return buffer.data();
}

std::wstring instance_id(HDEVINFO set, SP_DEVINFO_DATA& node) {
  std::array<wchar_t, 512> id{};
  if (!::SetupDiGetDeviceInstanceIdW(set, &node, id.data(), static_cast<DWORD>(id.size()), nullptr)) return L"";
  return id.data();
}

// Removes the marked nodes of the class but those in `keep` (upper-case
// instance ids), whose ids it leaves in `kept`.
void remove_marked_nodes(const GUID& class_guid, const std::set<std::wstring>& keep, std::set<std::wstring>& kept) {
  // Without DIGCF_PRESENT the set also holds nodes whose device is not present.
  HDEVINFO set = ::SetupDiGetClassDevsW(&class_guid, nullptr, nullptr, 0);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA node{};
  node.cbSize = sizeof node;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &node); ++i) {
    if (node_text(set, node, SPDRP_MFG) != kNodeMark) continue;
    std::wstring id = upper(instance_id(set, node));
    if (keep.count(id)) {
      kept.insert(id);
      continue;
    }
    // What cannot be removed stays; the next registration tries again.
    (void)::SetupDiRemoveDevice(set, &node);
  }
  ::SetupDiDestroyDeviceInfoList(set);
}

// Removes the entries made here but those named in `keep`.
void remove_marked_entries(const std::set<std::wstring>& keep) {
  HKEY instances = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, kInstanceKey, 0, KEY_ALL_ACCESS, &instances) != ERROR_SUCCESS) return;
  // Names are gathered first and deleted afterwards, because deleting a key while enumerating
  // shifts the indexes and would skip entries.
  std::vector<std::wstring> ours;
  std::array<wchar_t, 256> name{};
  for (DWORD i = 0;; ++i) {
    // The call overwrites the length with that of the name found, so it is set anew each turn.
    DWORD length = static_cast<DWORD>(name.size());
    if (::RegEnumKeyExW(instances, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    std::wstring entry(name.data(), length);
    if (entry.starts_with(kEntryPrefix) && !keep.count(entry)) ours.push_back(entry);
  }
  for (const std::wstring& entry : ours) ::RegDeleteTreeW(instances, entry.c_str());
  ::RegCloseKey(instances);
}

std::wstring server_key() { return L"CLSID\\" + clsid_text(kEmulatedFilterClsid); }

}  // namespace

Status register_bench_cameras(const BenchListing& listing, const std::map<std::wstring, std::string>& extra_values,
                              std::string& error) {
  std::set<std::wstring> entries;
  for (const device::VideoInputDevice& input : listing.inputs) entries.insert(entry_name(input.device_path));
  remove_marked_entries(entries);
  std::set<std::wstring> nodes;
  for (const auto& [setup_class, record] : listing.records) nodes.insert(upper(wide(record.instance_id)));
  // Filled by both calls below, so a node is known as kept whichever class it was found in.
  std::set<std::wstring> kept;
  remove_marked_nodes(kImageClass, nodes, kept);
  remove_marked_nodes(kCameraClass, nodes, kept);

  for (const device::VideoInputDevice& input : listing.inputs) {
    if (!add_entry(entry_name(input.device_path), input, extra_values)) {
      error = "cannot register the video input " + input.device_path + " in HKEY_CLASSES_ROOT";
      return kFail;
    }
  }
  for (const auto& [setup_class, record] : listing.records) {
    // A node that stayed is left as it is, with the texts it was made with; only registry entries
    // are rewritten.
    if (kept.count(upper(wide(record.instance_id)))) continue;
    if (!add_node(setup_class, record)) {
      error = "cannot make the device node " + record.instance_id + " (error " + std::to_string(::GetLastError()) + ")";
      return kFail;
    }
  }
  return kOk;
}

void unregister_bench_cameras() {
  // Empty, so everything marked goes. It can serve as both sets because nothing is inserted into
  // `kept` while `keep` is empty.
  std::set<std::wstring> none;
  remove_marked_entries(none);
  remove_marked_nodes(kImageClass, none, none);
  remove_marked_nodes(kCameraClass, none, none);
}

Status register_filter_server(const std::wstring& dll, std::string& error) {
  HKEY key = nullptr;
  std::wstring path = server_key() + L"\\InprocServer32";
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    error = "cannot register the emulated filter's server in HKEY_CLASSES_ROOT";
    return kFail;
  }
  // The null name is the key's default value, where COM looks for the server's path. "Both" lets
  // COM create the filter directly in the caller's apartment, whatever its kind.
  bool ok = set_text(key, nullptr, dll) && set_text(key, L"ThreadingModel", L"Both");
  ::RegCloseKey(key);
  if (!ok) error = "cannot write the emulated filter's server in HKEY_CLASSES_ROOT";
  return ok ? kOk : kFail;
}

// Deletes the whole class key, not just InprocServer32. A key that is not there is no error to the
// caller.
void unregister_filter_server() { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, server_key().c_str()); }

}  // namespace burnbox::sim::windows_emulation
