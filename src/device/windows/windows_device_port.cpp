#include "device/windows/windows_device_port.h"

#include <algorithm>
#include <tuple>

#include "base/text.h"
#include "base/trace.h"
#include "device/linux/usb_descriptors.h"
#include "device/windows/directshow_video_source.h"
#include "device/windows/driver_hub.h"
#include "device/windows/setup_class_devices.h"
#include "device/windows/usb_instance_id.h"
#include "device/windows_device_view.h"

namespace burnbox::device::windows_backend {
namespace {

// Deeper than any USB tree (seven tiers) with its controllers above it.
constexpr int kMaxTreeDepth = 16;
constexpr uint16_t kConfigurationDescriptor = 0x0200;

bool is_root_hub(const std::string& instance_id) {
  return to_upper_ascii(instance_id).find("ROOT_HUB") != std::string::npos;
}

const VideoInputEntry* entry_with_path(const std::vector<VideoInputEntry>& entries, const std::string& path) {
  for (const VideoInputEntry& entry : entries) {
    if (iequals(entry.device_path, path)) return &entry;
  }
  return nullptr;
}

// The hub that `ports` (all but the last) lead to from a root hub.
std::unique_ptr<Hub> hub_above(std::unique_ptr<Hub> hub, const std::vector<uint8_t>& ports) {
  for (size_t i = 0; hub && i + 1 < ports.size(); ++i) hub = hub->open_attached_hub(ports[i]);
  return hub;
}

bool device_on_port_is(Hub& hub, uint32_t port, const UsbVideoFunction& f) {
  PortConnection connection;
  if (hub.connection(port, connection) != kOk || !connection.connected) return false;
  const auto& d = connection.device_descriptor;
  return d[8] == (f.vendor_id & 0xFF) && d[9] == (f.vendor_id >> 8) && d[10] == (f.product_id & 0xFF) &&
         d[11] == (f.product_id >> 8);
}

std::vector<ExtensionUnitInfo> units_of(std::span<const uint8_t> configuration, uint8_t interface_number) {
  std::vector<ExtensionUnitInfo> units;
  for (const linux_backend::ExtensionUnit& unit : linux_backend::extension_units(configuration, interface_number)) {
    units.push_back({unit.unit_id, unit.guid});
  }
  return units;
}

}  // namespace

WindowsDevicePort::WindowsDevicePort(std::unique_ptr<DeviceTopology> topology, std::unique_ptr<HubDriverIo> hubs)
    : topology_(std::move(topology)), hubs_(std::move(hubs)) {}

WindowsDevicePort::~WindowsDevicePort() { set_event_listener({}); }

Status WindowsDevicePort::list_video_functions(std::vector<UsbVideoFunction>& out) {
  out.clear();
  ComApartment apartment;
  std::vector<VideoInputEntry> entries;
  // An empty category and one that cannot be enumerated read the same:
  // no capture device to list.
  if (enumerate_video_inputs(entries) != kOk) return kOk;
  for (SetupClass setup_class : {SetupClass::kImage, SetupClass::kCamera}) {
    std::vector<DeviceRecord> records;
    if (present_devices(setup_class, *topology_, records) != kOk) {
      out.clear();
      return kFail;
    }
    for (const DeviceRecord& record : records) {
      std::optional<UsbVideoFunction> f = function_of_ids(record.instance_id, record.hardware_ids);
      if (!f) continue;
      f->setup_class = setup_class;
      f->friendly_name = record.friendly_name;
      f->location = record.location;
      f->address = record.address;
      place_in_tree(*f, record.instance_id);
      const VideoInputEntry* entry = entry_with_path(entries, windows_device_path(*f));
      if (entry == nullptr) continue;  // not a capture device, or not yet listed
      f->key = entry->device_path;
      if (entry->friendly_name != f->friendly_name) f->listed_name = entry->friendly_name;
      read_extension_units(*f);
      out.push_back(std::move(*f));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const UsbVideoFunction& a, const UsbVideoFunction& b) {
    return std::tie(a.ports, a.interface_number) < std::tie(b.ports, b.interface_number);
  });
  return kOk;
}

// The function's USB device (its composite parent), the hubs above that,
// and the port numbers of each on the hub above it, up to the root hub.
void WindowsDevicePort::place_in_tree(UsbVideoFunction& f, const std::string& instance_id) {
  std::string node = instance_id;
  if (f.on_usb && f.composite) {
    std::optional<std::string> device = topology_->parent_instance_id(instance_id);
    if (!device) return;
    f.device_instance = instance_part(*device);
    node = *device;
  }
  std::string below = node;
  bool counting_ports = f.on_usb;
  std::optional<std::string> parent = topology_->parent_instance_id(node);
  for (int depth = 0; parent && depth < kMaxTreeDepth; ++depth) {
    f.hubs.push_back(*parent);
    if (counting_ports) {
      std::optional<uint32_t> port = topology_->address(below);
      if (port) f.ports.insert(f.ports.begin(), static_cast<uint8_t>(*port));
      counting_ports = port.has_value() && !is_root_hub(*parent);
    }
    below = *parent;
    parent = topology_->parent_instance_id(*parent);
  }
}

void WindowsDevicePort::read_extension_units(UsbVideoFunction& f) {
  if (!f.on_usb || f.ports.empty()) return;
  std::lock_guard lock(hubs_mutex_);
  std::vector<std::unique_ptr<Hub>> roots;
  (void)open_driver_root_hubs(*hubs_, roots);
  for (std::unique_ptr<Hub>& root : roots) {
    std::unique_ptr<Hub> hub = hub_above(std::move(root), f.ports);
    if (!hub || (f.ports.size() > 1 && !iequals(hub->instance_id(), f.hubs.front()))) continue;
    if (!device_on_port_is(*hub, f.ports.back(), f)) continue;
    std::vector<uint8_t> configuration;
    if (hub->get_descriptor(f.ports.back(), kConfigurationDescriptor, 0, HubRequests::kMaxDescriptorBytes,
                            configuration) != kOk) {
      continue;
    }
    f.extension_units = units_of(configuration, f.interface_number);
    return;
  }
}

std::shared_ptr<CaptureFilter> WindowsDevicePort::open_controls(const UsbVideoFunction& function) {
  ComApartment apartment;
  std::vector<VideoInputEntry> entries;
  if (enumerate_video_inputs(entries) != kOk) return nullptr;
  const VideoInputEntry* entry = entry_with_path(entries, function.key);
  return entry == nullptr ? nullptr : bind_capture_filter(*entry);
}

std::unique_ptr<VideoSource> WindowsDevicePort::open_preview(const UsbVideoFunction& function) {
  ComApartment apartment;
  std::vector<VideoInputEntry> entries;
  if (enumerate_video_inputs(entries) != kOk) return nullptr;
  const VideoInputEntry* entry = entry_with_path(entries, function.key);
  return entry == nullptr ? nullptr : DirectShowVideoSource::open(*entry);
}

Status WindowsDevicePort::open_root_hubs(std::vector<std::unique_ptr<Hub>>& out) {
  std::lock_guard lock(hubs_mutex_);
  return open_driver_root_hubs(*hubs_, out);
}

void WindowsDevicePort::set_event_listener(DeviceEventListener listener) {
  std::unique_ptr<DeviceChangeNotifier> stopped;
  {
    std::lock_guard lock(events_mutex_);
    listener_ = std::move(listener);
    if (!listener_) {
      stopped = std::move(notifier_);
    } else if (!notifier_) {
      last_seen_.clear();
      std::vector<UsbVideoFunction> now;
      if (list_video_functions(now) == kOk) {
        for (UsbVideoFunction& f : now) last_seen_.emplace(f.key, std::move(f));
      }
      notifier_ = std::make_unique<DeviceChangeNotifier>(
          [this](const CaptureInterfaceChange& change) { on_interface_change(change); });
    }
  }
  // Joined outside the lock: its thread may be waiting for it.
  stopped.reset();
}

// The announcement names an interface; the port lists again and reports
// each function that came or went since the last listing.
void WindowsDevicePort::on_interface_change(const CaptureInterfaceChange& change) {
  trace("device change: %s %s", change.arrival ? "arrival" : "removal", change.interface_path.c_str());
  std::vector<UsbVideoFunction> now;
  if (list_video_functions(now) != kOk) return;
  std::vector<DeviceEvent> events;
  DeviceEventListener listener;
  {
    std::lock_guard lock(events_mutex_);
    if (!listener_) return;
    listener = listener_;
    std::map<std::string, UsbVideoFunction> seen;
    for (UsbVideoFunction& f : now) seen.emplace(f.key, std::move(f));
    for (auto& [key, f] : last_seen_) {
      if (!seen.count(key)) events.push_back({DeviceEvent::Kind::kRemoval, f});
    }
    for (auto& [key, f] : seen) {
      if (!last_seen_.count(key)) events.push_back({DeviceEvent::Kind::kArrival, f});
    }
    last_seen_ = std::move(seen);
  }
  for (const DeviceEvent& event : events) listener(event);
}

}  // namespace burnbox::device::windows_backend
