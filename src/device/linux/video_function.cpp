#include "device/linux/video_function.h"

#include <algorithm>

#include "base/text.h"

namespace burnbox::device::linux_backend {
namespace {

namespace fs = std::filesystem;

// The length test matters because all_of() is true for an empty range, so a bare "video" would
// otherwise pass as a node.
std::vector<std::string> video_nodes_of(const fs::path& interface_folder) {
  std::vector<std::string> nodes;
  for (const std::string& entry : SysfsTree::entries(interface_folder / "video4linux")) {
    if (entry.starts_with("video") && entry.size() > 5 &&
        std::all_of(entry.begin() + 5, entry.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      nodes.push_back(entry);
    }
  }
  // Shorter names sort first, which puts "video2" before "video10"; plain text order would reverse
  // them. The first node supplies the card name, so this order decides which one is read.
  std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return nodes;
}

bool is_video_control(const fs::path& interface_folder) {
  return SysfsTree::hex(interface_folder / "bInterfaceClass") == kClassVideo &&
         SysfsTree::hex(interface_folder / "bInterfaceSubClass") == kSubclassVideoControl;
}

}  // namespace

// Text made only of blanks counts as missing, but the chosen name is returned untrimmed.
std::string VideoFunction::friendly_name() const {
  if (!trim(product).empty()) return product;
  if (!trim(card_name).empty()) return card_name;
  return "USB Video Device";
}

UsbVideoFunction VideoFunction::port_view() const {
  UsbVideoFunction view = usb_video_function(id, name.text(), friendly_name());
  for (const ExtensionUnit& unit : extension_units) view.extension_units.push_back({unit.unit_id, unit.guid});
  return view;
}

std::optional<VideoFunction> read_video_function(const SysfsTree& sysfs, const std::string& interface_name) {
  auto name = UsbInterfaceName::parse(interface_name);
  if (!name) return std::nullopt;
  fs::path interface_folder = sysfs.usb_device(interface_name);
  if (!is_video_control(interface_folder)) return std::nullopt;
  fs::path device_folder = sysfs.usb_device(name->device.text());
  auto vendor = SysfsTree::hex(device_folder / "idVendor");
  auto product_id = SysfsTree::hex(device_folder / "idProduct");
  // Both ids are required, since the Windows-style names are built from them. A device unplugged
  // in mid-scan has no readable ids and drops out here, while the attributes read below fall back
  // to defaults.
  if (!vendor || !product_id) return std::nullopt;

  VideoFunction f;
  f.name = *name;
  f.id.vendor_id = static_cast<uint16_t>(*vendor);
  f.id.product_id = static_cast<uint16_t>(*product_id);
  f.id.bcd_device = static_cast<uint16_t>(SysfsTree::hex(device_folder / "bcdDevice").value_or(0));
  f.id.device = name->device;
  // The kernel's interface name carries the same number, so it stands in when the attribute cannot
  // be read.
  f.id.interface_number = static_cast<uint8_t>(
      SysfsTree::hex(interface_folder / "bInterfaceNumber").value_or(static_cast<uint32_t>(name->interface_number)));
  // Windows treats a device as composite, and names its functions "&mi_NN",
  // when its configuration has more than one interface.
  f.id.composite = SysfsTree::decimal(device_folder / "bNumInterfaces").value_or(2) > 1;
  // A missing interface count is taken as 2, so the function is then named as part of a composite
  // device.
  f.bus_number = static_cast<int>(SysfsTree::decimal(device_folder / "busnum").value_or(0));
  f.device_address = static_cast<int>(SysfsTree::decimal(device_folder / "devnum").value_or(0));
  f.product = SysfsTree::text(device_folder / "product").value_or("");
  f.video_nodes = video_nodes_of(interface_folder);
  if (!f.video_nodes.empty()) {
    f.card_name = SysfsTree::text(interface_folder / "video4linux" / f.video_nodes.front() / "name").value_or("");
  }
  f.driver = SysfsTree::driver(interface_folder);
  std::vector<uint8_t> descriptors = SysfsTree::bytes(device_folder / "descriptors");
  // Interface numbers repeat between configurations, so the search for extension units is confined
  // to the configuration given in the interface name.
  auto configuration = configuration_with_value(descriptors, static_cast<unsigned>(name->configuration));
  f.extension_units = extension_units(configuration, f.id.interface_number);
  return f;
}

std::vector<VideoFunction> scan_video_functions(const SysfsTree& sysfs) {
  std::vector<VideoFunction> functions;
  for (const std::string& entry : sysfs.usb_device_names()) {
    if (auto f = read_video_function(sysfs, entry)) functions.push_back(std::move(*f));
  }
  // Sorting makes the result independent of the order in which sysfs lists its entries.
  std::sort(functions.begin(), functions.end(), [](const VideoFunction& a, const VideoFunction& b) {
    if (a.name.device != b.name.device) return a.name.device < b.name.device;
    return a.id.interface_number < b.id.interface_number;
  });
  return functions;
}

}  // namespace burnbox::device::linux_backend
