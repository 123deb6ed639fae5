/*
 * Mirrors the bench's live cameras into a umockdev testbed, so that programs using sysfs, uevents
 * and usbfs nodes find them as USB devices behind emulated hubs. create() lays down the controller
 * and root hub; sync() then compares the cameras that should be there with attached_, and removes
 * and adds devices until both agree. A follower thread calls sync() when a camera's next change
 * falls due, and each answered request wakes it to look at the due times again. sync() works under
 * mutex_, while the follower's flags and the sysfs folders have mutexes of their own.
 */
#include "sim/usb/emulated_bus.h"

#include <umockdev.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>

#include "base/text.h"
#include "base/trace.h"

namespace burnbox::sim::usb {
namespace {

namespace fs = std::filesystem;

constexpr int kBus = 1;
constexpr int kUsbDeviceMajor = 189;
constexpr int kMinRootPorts = 4;
constexpr const char* kControllerName = "0000:00:14.0";
constexpr const char* kClassDriverName = "uvcvideo";
constexpr const char* kUsbfsDriverName = "usbfs";
constexpr uint8_t kClassVideo = 0x0E;
constexpr uint8_t kSubclassVideoControl = 0x01;
// Device numbers run from 1 to 127 on a bus, then start over.
constexpr int kMaxDeviceNumber = 127;

// Attributes and properties in umockdev's form: name, value, ..., null.
class Pairs {
 public:
  Pairs& add(const std::string& name, const std::string& value) {
    texts_.push_back(name);
    texts_.push_back(value);
    return *this;
  }
  // The array points into texts_, so it is rebuilt on every call and holds only until the next
  // add() or the end of this object. A temporary such as Pairs().get() lasts just long enough for
  // the call it is passed to.
  gchar** get() {
    pointers_.clear();
    for (std::string& t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> texts_;
  std::vector<gchar*> pointers_;
};

// Sysfs shows every value with a line end.
std::string line(const std::string& value) { return value + "\n"; }

// The 16-bit ids go low byte first, so 0x1d6b becomes 6B 1D. The configuration's total length of
// 25 is the sum of its parts: 9 for the configuration, 9 for the interface and 7 for the endpoint.
std::vector<uint8_t> hub_descriptors(uint16_t vid, uint16_t pid, uint16_t bcd) {
  // The device descriptor, then one configuration with the hub interface and
  // its status endpoint.
  return {0x12,
          0x01,
          0x00,
          0x02,
          0x09,
          0x00,
          0x01,
          0x40,
          static_cast<uint8_t>(vid),
          static_cast<uint8_t>(vid >> 8),
          static_cast<uint8_t>(pid),
          static_cast<uint8_t>(pid >> 8),
          static_cast<uint8_t>(bcd),
          static_cast<uint8_t>(bcd >> 8),
          0,
          0,
          0,
          1,
          9,
          0x02,
          25,
          0,
          1,
          1,
          0,
          0xE0,
          0,
          9,
          0x04,
          0,
          0,
          1,
          0x09,
          0,
          0,
          0,
          7,
          0x05,
          0x81,
          0x03,
          1,
          0,
          0x0C};
}

// Device 5 gives "bus/usb/001/005". The name has no leading slash, so it serves as DEVNAME and can
// also be appended to a folder.
std::string node_name(int device_number) { return format("bus/usb/%03d/%03d", kBus, device_number); }

void set_binary(UMockdevTestbed* testbed, const std::string& syspath, const char* name, std::vector<uint8_t> bytes) {
  umockdev_testbed_set_attribute_binary(testbed, syspath.c_str(), name, bytes.data(),
                                        static_cast<gssize>(bytes.size()));
}

// Shows in sysfs who holds an interface: the driver link, and the video
// nodes that the class driver makes for a video function.
void show_holder(const fs::path& interface_dir, const fs::path& drivers_dir, const std::string& card_name,
                 int video_number, Holder holder) {
  // The old holder's traces go first, so one call covers every change of holder, also from one
  // driver to another. Errors are ignored because there may be nothing to remove.
  std::error_code ignored;
  fs::remove(interface_dir / "driver", ignored);
  fs::remove_all(interface_dir / "video4linux", ignored);
  // The folder is missing once the camera has been removed; stopping here keeps
  // create_directories() below from bringing part of it back.
  if (holder == Holder::kNone || !fs::is_directory(interface_dir, ignored)) return;
  fs::path driver = drivers_dir / (holder == Holder::kClassDriver ? kClassDriverName : kUsbfsDriverName);
  // A relative link leads to the driver whether the tree is reached through the testbed's folder
  // or as /sys.
  fs::create_directory_symlink(fs::relative(driver, interface_dir), interface_dir / "driver", ignored);
  if (holder != Holder::kClassDriver || video_number < 0) return;
  // The capture node and the metadata node, as the class driver makes them.
  for (int n : {video_number, video_number + 1}) {
    fs::path node = interface_dir / "video4linux" / ("video" + std::to_string(n));
    fs::create_directories(node, ignored);
    std::ofstream(node / "name") << card_name << "\n";
  }
}

// Interface 0 of device "1-2.3" is "1-2.3:1.0": the device, the configuration, the interface.
std::string interface_name(const std::string& device_name, const UsbInterface& i) {
  return format("%s:1.%u", device_name.c_str(), i.number);
}

// Hexadecimal without leading zeros, as in "1d6b/2/606", unlike the four-digit idVendor and
// idProduct attributes.
std::string product_key(const UsbIdentity& id) { return format("%x/%x/%x", id.vid, id.pid, id.bcd); }

// The sysfs attributes of a camera's device: what libusb and udev read.
Pairs camera_attributes(const UsbIdentity& id, const UsbCameraDevice& device, const std::string& name, int number) {
  Pairs attributes;
  // devpath is the name after the dash: "1-2.3" gives "2.3". The minor number in dev counts from 0
  // with 128 places a bus, so device 5 on bus 1 is 189:4.
  attributes.add("busnum", line(std::to_string(kBus)))
      .add("devnum", line(std::to_string(number)))
      .add("idVendor", line(format("%04x", id.vid)))
      .add("idProduct", line(format("%04x", id.pid)))
      .add("bcdDevice", line(format("%04x", id.bcd)))
      .add("bDeviceClass", line("ef"))
      .add("bDeviceSubClass", line("02"))
      .add("bDeviceProtocol", line("01"))
      .add("bNumConfigurations", line("1"))
      .add("bConfigurationValue", line("1"))
      .add("bNumInterfaces", line(format("%2zu", device.interfaces().size())))
      .add("maxchild", line("0"))
      .add("speed", line("480"))
      .add("devpath", line(name.substr(name.find('-') + 1)))
      .add("dev", line(format("%d:%d", kUsbDeviceMajor, (kBus - 1) * 128 + number - 1)));
  const char* string_names[] = {"manufacturer", "product", "serial"};
  for (size_t i = 0; i < 3; ++i) {
    // An empty string gets no attribute at all, as sysfs has no file for a string that a device
    // does not supply.
    if (!id.strings[i].empty()) attributes.add(string_names[i], line(id.string_text(i)));
  }
  return attributes;
}

// The uevent properties of a camera's device.
Pairs camera_properties(const UsbIdentity& id, int number) {
  Pairs properties;
  // TYPE is the device class in decimal: 239/2/1 here is the ef, 02, 01 of the attributes.
  properties.add("DEVTYPE", "usb_device")
      .add("DEVNAME", node_name(number))
      .add("BUSNUM", format("%03d", kBus))
      .add("DEVNUM", format("%03d", number))
      .add("PRODUCT", product_key(id))
      .add("TYPE", "239/2/1");
  return properties;
}

Pairs interface_attributes(const UsbInterface& i) {
  Pairs attributes;
  attributes.add("bInterfaceNumber", line(format("%02x", i.number)))
      .add("bAlternateSetting", line(" 0"))
      .add("bInterfaceClass", line(format("%02x", kClassVideo)))
      .add("bInterfaceSubClass", line(format("%02x", i.subclass)))
      .add("bInterfaceProtocol", line("00"))
      .add("bNumEndpoints", line("01"));
  return attributes;
}

Pairs interface_properties(const UsbIdentity& id, const UsbInterface& i) {
  Pairs properties;
  // INTERFACE is decimal too, so class 0x0E with subclass 1 reads "14/1/0", while bInterfaceClass
  // shows "0e".
  properties.add("DEVTYPE", "usb_interface")
      .add("PRODUCT", product_key(id))
      .add("TYPE", "239/2/1")
      .add("INTERFACE", format("%u/%u/0", kClassVideo, i.subclass))
      .add("MODALIAS", format("usb:v%04Xp%04Xd%04Xdc EFdsc02dp01ic0Eisc%02Xip00in%02X", id.vid, id.pid, id.bcd,
                              i.subclass, i.number));
  return properties;
}

}  // namespace

// One camera instance that belongs on the bus, copied while the bench state is locked so that
// sync() can build its device after letting that lock go. The shared pointer keeps the camera
// alive meanwhile.
struct EmulatedBus::Wanted {
  uint32_t camera_id = 0;
  uint64_t generation = 0;
  std::string hub;
  uint32_t port = 0;
  CameraConfig config;
  UsbIdentity identity;
  std::shared_ptr<SimCamera> camera;
};

// Returns null with `error` set if the log cannot be opened, before a testbed exists; an empty
// log_file means no log. The order matters from there: the driver folders must exist for the
// driver links to lead somewhere, the root hub before sync() hangs hubs on it, and the follower
// starts last because it calls sync() itself.
std::unique_ptr<EmulatedBus> EmulatedBus::create(std::shared_ptr<BenchState> state, const fs::path& bench,
                                                 const fs::path& log_file, std::string& error) {
  FILE* log = nullptr;
  if (!log_file.empty()) {
    log = std::fopen(log_file.c_str(), "a");
    if (log == nullptr) {
      error = log_file.string() + ": cannot write the log";
      return nullptr;
    }
  }
  UMockdevTestbed* testbed = umockdev_testbed_new();
  std::unique_ptr<EmulatedBus> bus(new EmulatedBus(std::move(state), testbed, log));
  std::ofstream(bus->root_ / kEmulatedBusMarker) << bench.string() << "\n";
  std::error_code ignored;
  for (const char* driver : {kClassDriverName, kUsbfsDriverName}) {
    fs::create_directories(bus->root_ / "sys/bus/usb/drivers" / driver, ignored);
  }
  bus->add_controller();
  bus->sync();
  bus->follower_ = std::thread([b = bus.get()] { b->follow_restarts(); });
  return bus;
}

EmulatedBus::EmulatedBus(std::shared_ptr<BenchState> state, UMockdevTestbed* testbed, FILE* log)
    : state_(std::move(state)), testbed_(testbed), log_(log) {
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  root_ = root;
  g_free(root);
}

// The follower is joined first, since it could still attach devices through sync(). The flag is
// set under the mutex, so the thread cannot miss it between its check and its wait.
EmulatedBus::~EmulatedBus() {
  {
    std::lock_guard lock(follower_mutex_);
    stopping_ = true;
  }
  follower_wake_.notify_all();
  if (follower_.joinable()) follower_.join();
  {
    std::lock_guard lock(mutex_);
    for (Attached& camera : attached_) camera.node->mark_gone();
  }
  // The testbed stops serving the nodes and removes its folder.
  g_object_unref(testbed_);
  // The nodes go only after the testbed that served them, and the log is closed last because their
  // hooks write into it.
  attached_.clear();
  retired_.clear();
  // What the emulation itself cost: the time spent answering control
  // requests (the bench camera's own work included).
  log(format("requests %llu answered in %.3f ms", static_cast<unsigned long long>(requests_.load()),
             static_cast<double>(answer_ns_.load()) / 1e6));
  if (log_ != nullptr) std::fclose(log_);
}

// The leading slash has to go: appending an absolute path such as "/sys/devices/x" would replace
// root_ instead of extending it.
fs::path EmulatedBus::real_path(const std::string& syspath) const { return root_ / fs::path(syspath).relative_path(); }

void EmulatedBus::log(const std::string& text) {
  if (log_ == nullptr) return;
  std::lock_guard lock(log_mutex_);
  // Real milliseconds since the bus was made: how long changes took.
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
  std::fprintf(log_, "%.3f %s\n", ms, text.c_str());
  std::fflush(log_);
}

// After 127 the count resumes at 2, because 1 belongs to the root hub.
int EmulatedBus::next_device_number() {
  last_device_number_ = last_device_number_ >= kMaxDeviceNumber ? 2 : last_device_number_ + 1;
  return last_device_number_;
}

void EmulatedBus::add_controller() {
  Pairs controller_attributes;
  controller_attributes.add("vendor", line("0x8086")).add("device", line("0xa36d")).add("class", line("0x0c0330"));
  gchar* controller = umockdev_testbed_add_devicev(testbed_, "pci", kControllerName, nullptr,
                                                   controller_attributes.get(), Pairs().get());
  uint32_t ports = kMinRootPorts;
  {
    std::lock_guard lock(state_->mutex);
    // The root hub shows at least four ports, and more if a hub is plugged in further up: root
    // port 6 gives a maxchild of 6.
    for (const HubConfig& hub : state_->description.hubs) ports = std::max(ports, hub.root_port);
  }
  Pairs attributes;
  attributes.add("busnum", line(std::to_string(kBus)))
      .add("devnum", line("1"))
      .add("maxchild", line(std::to_string(ports)))
      .add("bDeviceClass", line("09"))
      .add("idVendor", line("1d6b"))
      .add("idProduct", line("0002"))
      .add("bcdDevice", line("0606"))
      .add("product", line("xHCI Host Controller"))
      .add("speed", line("480"))
      .add("dev", line(format("%d:%d", kUsbDeviceMajor, 0)));
  Pairs properties;
  properties.add("DEVTYPE", "usb_device").add("DEVNAME", node_name(1)).add("PRODUCT", "1d6b/2/606");
  gchar* root_hub =
      umockdev_testbed_add_devicev(testbed_, "usb", "usb1", controller, attributes.get(), properties.get());
  root_hub_path_ = root_hub;
  set_binary(testbed_, root_hub_path_, "descriptors", hub_descriptors(0x1d6b, 0x0002, 0x0606));
  g_free(root_hub);
  g_free(controller);
}

// A hub on root port 3 becomes "1-3". Its path is recorded only once the device exists, so after a
// failure the next sync() tries again, and until then add_camera() skips the cameras behind it.
void EmulatedBus::add_hub(const HubConfig& hub) {
  std::string name = format("%d-%u", kBus, hub.root_port);
  int number = next_device_number();
  Pairs attributes;
  attributes.add("busnum", line(std::to_string(kBus)))
      .add("devnum", line(std::to_string(number)))
      .add("maxchild", line(std::to_string(hub.ports)))
      .add("bDeviceClass", line("09"))
      .add("idVendor", line(format("%04x", kBenchHubVid)))
      .add("idProduct", line(format("%04x", kBenchHubPid)))
      .add("bcdDevice", line("0100"))
      .add("bNumInterfaces", line(" 1"))
      .add("speed", line("480"))
      .add("dev", line(format("%d:%d", kUsbDeviceMajor, (kBus - 1) * 128 + number - 1)));
  Pairs properties;
  properties.add("DEVTYPE", "usb_device")
      .add("DEVNAME", node_name(number))
      .add("PRODUCT", format("%x/%x/100", kBenchHubVid, kBenchHubPid));
  gchar* path = umockdev_testbed_add_devicev(testbed_, "usb", name.c_str(), root_hub_path_.c_str(), attributes.get(),
                                             properties.get());
  if (path == nullptr) return;
  set_binary(testbed_, path, "descriptors", hub_descriptors(kBenchHubVid, kBenchHubPid, 0x0100));
  hub_paths_[hub.name] = path;
  log(name + " hub " + hub.name + " devnum " + std::to_string(number));
  g_free(path);
}

void EmulatedBus::add_camera(const Wanted& wanted) {
  auto hub_path = hub_paths_.find(wanted.hub);
  if (hub_path == hub_paths_.end()) return;
  // Port 3 of hub "1-2" gives "1-2.3". The name follows from the place alone, so a restarted
  // camera comes back under the same name with a new device number.
  const std::string name = fs::path(hub_path->second).filename().string() + "." + std::to_string(wanted.port);
  auto device = std::make_shared<UsbCameraDevice>(wanted.camera, wanted.generation, wanted.config, wanted.identity);
  const UsbIdentity& id = wanted.identity;
  const int number = next_device_number();

  Pairs attributes = camera_attributes(id, *device, name, number);
  Pairs properties = camera_properties(id, number);
  gchar* created = umockdev_testbed_add_devicev(testbed_, "usb", name.c_str(), hub_path->second.c_str(),
                                                attributes.get(), properties.get());
  // Leaving before attached_ is extended means that the next sync() finds the camera still lacking
  // and tries again.
  if (created == nullptr) return;
  Attached camera;
  camera.camera_id = wanted.camera_id;
  camera.generation = wanted.generation;
  camera.name = name;
  camera.device_number = number;
  camera.syspath = created;
  g_free(created);
  set_binary(testbed_, camera.syspath, "descriptors", device->descriptors());

  // The node answers before the interfaces are announced: a program that
  // hears of them may open it at once.
  const UsbdevfsNode::Hooks hooks = node_hooks(camera, *device, id.string_text(1));
  attach_node(camera, device, hooks);
  log(format("%s arrived devnum %d id %04x:%04x", name.c_str(), number, id.vid, id.pid));
  add_interfaces(camera, *device, id, hooks);
  attached_.push_back(std::move(camera));
}

// What a program learns of a camera's interfaces changes with who holds
// them: the class driver, the usbfs of a program, or nobody.
UsbdevfsNode::Hooks EmulatedBus::node_hooks(const Attached& camera, const UsbCameraDevice& device,
                                            const std::string& product) {
  std::map<uint8_t, fs::path> interface_dirs;
  std::map<uint8_t, int> video_numbers;
  for (const UsbInterface& i : device.interfaces()) {
    interface_dirs[i.number] = real_path(camera.syspath) / interface_name(camera.name, i);
    if (i.subclass == kSubclassVideoControl) {
      // Each video control interface takes two numbers, for the capture and the metadata node:
      // after 3 it gets 4 and 5, and the next camera starts at 6. Other interfaces get none and
      // are shown with a driver link only.
      video_numbers[i.number] = last_video_number_ + 1;
      last_video_number_ += 2;
    }
  }
  UsbdevfsNode::Hooks hooks;
  hooks.log = [this](const std::string& text) { log(text); };
  hooks.after_request = [this](std::chrono::nanoseconds answered_in) {
    requests_.fetch_add(1);
    answer_ns_.fetch_add(static_cast<uint64_t>(answered_in.count()));
    // A request may have scheduled a restart, so the follower has to work out its due time anew.
    wake();
  };
  // This hook holds copies of the paths and numbers, since the Attached record they come from is
  // moved later. It shares its mutex with remove_camera(), so a change of holder and a removal
  // never work on the same folders at once.
  hooks.holder_changed = [sysfs_mutex = sysfs_mutex_, drivers = root_ / "sys/bus/usb/drivers", product, interface_dirs,
                          video_numbers](uint8_t interface_number, Holder holder) {
    std::lock_guard lock(*sysfs_mutex);
    auto dir = interface_dirs.find(interface_number);
    if (dir == interface_dirs.end()) return;
    auto video = video_numbers.find(interface_number);
    show_holder(dir->second, drivers, product, video == video_numbers.end() ? -1 : video->second, holder);
  };
  return hooks;
}

void EmulatedBus::attach_node(Attached& camera, std::shared_ptr<UsbCameraDevice> device,
                              const UsbdevfsNode::Hooks& hooks) {
  const int number = camera.device_number;
  const fs::path node_file = root_ / "dev" / node_name(number);
  std::error_code ignored;
  fs::create_directories(node_file.parent_path(), ignored);
  std::ofstream{node_file};
  camera.node = std::make_shared<UsbdevfsNode>(std::move(device), camera.name, number, hooks);
  // A device number comes round again after 126 arrivals.
  if (fs::exists(root_ / "ioctl/dev" / node_name(number), ignored)) {
    // remove_camera() leaves the handler of a departed device attached, so the previous one under
    // this number is detached before the new node takes its place.
    umockdev_testbed_detach_ioctl(testbed_, ("/dev/" + node_name(number)).c_str(), nullptr);
  }
  std::string error;
  if (!camera.node->attach(testbed_, "/dev/" + node_name(number), error)) trace("usb bus: %s\n", error.c_str());
}

void EmulatedBus::add_interfaces(Attached& camera, const UsbCameraDevice& device, const UsbIdentity& id,
                                 const UsbdevfsNode::Hooks& hooks) {
  // The paths are kept in the order of announcement, because remove_camera() goes through them
  // backwards. An interface that umockdev refuses is left out and the others still appear.
  for (const UsbInterface& i : device.interfaces()) {
    Pairs attributes = interface_attributes(i);
    Pairs properties = interface_properties(id, i);
    gchar* path = umockdev_testbed_add_devicev(testbed_, "usb", interface_name(camera.name, i).c_str(),
                                               camera.syspath.c_str(), attributes.get(), properties.get());
    if (path == nullptr) continue;
    camera.interface_paths.push_back(path);
    g_free(path);
    // The class driver binds after the interface is announced, as it probes.
    if (device.class_driver_binds()) hooks.holder_changed(i.number, Holder::kClassDriver);
  }
}

// The node is marked gone before any removal is announced, so a program that reacts to the event
// already finds the device dead. The interfaces are announced in reverse order, then the device
// they belong to.
void EmulatedBus::remove_camera(Attached& camera) {
  camera.node->mark_gone();
  // Programs hear of the removal while sysfs still shows the device, as the
  // kernel announces it.
  for (auto it = camera.interface_paths.rbegin(); it != camera.interface_paths.rend(); ++it) {
    umockdev_testbed_uevent(testbed_, it->c_str(), "remove");
  }
  umockdev_testbed_uevent(testbed_, camera.syspath.c_str(), "remove");
  // What umockdev made for the device, taken away at once: its own removal
  // takes tens of milliseconds a device, during which a program would still
  // find a device that has left.
  std::error_code ignored;
  {
    std::lock_guard lock(*sysfs_mutex_);
    // The entries in the bus folder go first, so that a program listing devices does not follow
    // one into a half-removed folder. The interfaces' own folders lie inside the device's and go
    // with it.
    for (const std::string& path : camera.interface_paths) {
      fs::remove(root_ / "sys/bus/usb/devices" / fs::path(path).filename(), ignored);
    }
    fs::remove(root_ / "sys/bus/usb/devices" / camera.name, ignored);
    fs::remove_all(real_path(camera.syspath), ignored);
  }
  // The file under dev/.node has the same name with underscores: "bus/usb/001/005" becomes
  // "bus_usb_001_005".
  std::string node = node_name(camera.device_number);
  std::replace(node.begin(), node.end(), '/', '_');
  fs::remove(root_ / "dev/.node" / node, ignored);
  fs::remove(root_ / "dev" / node_name(camera.device_number), ignored);
  log(camera.name + " left");
  // The testbed may still refer to the node, so it is kept until the destructor has released the
  // testbed.
  retired_.push_back(camera.node);
}

// The flag outlasts the notification: a wake that comes while the follower is busy elsewhere is
// found at its next check.
void EmulatedBus::wake() {
  {
    std::lock_guard lock(follower_mutex_);
    woken_ = true;
  }
  follower_wake_.notify_all();
}

// The earliest due time among all cameras, or nothing if none has a change ahead. Cameras without
// a simulation are passed over.
std::optional<clock::TimePoint> EmulatedBus::next_change() {
  std::optional<clock::TimePoint> soonest;
  std::lock_guard lock(state_->mutex);
  for (auto& [id, camera] : state_->cameras) {
    if (!camera.sim) continue;
    auto next = camera.sim->next_change();
    if (next && (!soonest || *next < *soonest)) soonest = next;
  }
  return soonest;
}

void EmulatedBus::follow_restarts() {
  // Without news, the cameras are looked at now and then all the same.
  constexpr auto kLongestWait = std::chrono::milliseconds(100);
  std::unique_lock lock(follower_mutex_);
  while (!stopping_) {
    // The mutex is released around next_change() and sync(), so that wake(), called after each
    // request, does not have to wait for their work.
    lock.unlock();
    std::optional<clock::TimePoint> due = next_change();
    lock.lock();
    // A wake during next_change() may have made `due` out of date, so it is worked out again
    // before waiting.
    if (woken_) {
      woken_ = false;
      continue;
    }
    // The wait ends at the due time or after 100 ms, whichever is sooner. A change due in 30 ms is
    // met after 30 ms; one due in 250 ms is met on the third wait, after looks at 100 and 200 ms.
    clock::TimePoint until = clock::now() + kLongestWait;
    if (due && *due < until) until = *due;
    bool news = follower_wake_.wait_until(lock, until, [this] { return stopping_ || woken_; });
    // News only leads to a new due time or to the end of the loop; sync() runs when the wait times
    // out.
    if (news) continue;
    lock.unlock();
    sync();
    lock.lock();
  }
}

void EmulatedBus::sync() {
  std::lock_guard lock(mutex_);
  std::vector<Wanted> wanted;
  {
    std::lock_guard state_lock(state_->mutex);
    // Hubs come first, since a camera needs its hub's path. This loop only adds: a hub already
    // recorded is left as it is.
    for (const HubConfig& hub : state_->description.hubs) {
      if (!hub_paths_.contains(hub.name)) add_hub(hub);
    }
    for (const LiveFunction& f : state_->live(clock::now())) {
      const BenchCamera& c = *f.camera;
      // Only the function at interface 0 counts, so a camera with several functions still becomes
      // one device. Virtual cameras and those without a hub or a simulation stay off this bus.
      if (f.interface_number != 0 || c.config.virtual_camera || f.hub == nullptr || !c.sim) continue;
      wanted.push_back(Wanted{.camera_id = c.config.id,
                              .generation = f.snapshot.generation,
                              .hub = c.config.hub,
                              .port = c.config.port,
                              .config = c.config,
                              .identity = f.snapshot.identity,
                              .camera = c.sim});
    }
  }
  // Both id and generation must match. When a camera restarts and goes from generation 4 to 5, the
  // old instance is no longer wanted and the new one is not yet attached, so it leaves and arrives
  // like a real device.
  auto is_wanted = [&](const Attached& a) {
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](const Wanted& w) { return w.camera_id == a.camera_id && w.generation == a.generation; });
  };
  // Removals come before additions because a restarted camera returns to the same port, and its
  // sysfs name must be free by then.
  for (auto it = attached_.begin(); it != attached_.end();) {
    if (is_wanted(*it)) {
      ++it;
      continue;
    }
    remove_camera(*it);
    it = attached_.erase(it);
  }
  for (const Wanted& w : wanted) {
    bool present = std::any_of(attached_.begin(), attached_.end(), [&](const Attached& a) {
      return a.camera_id == w.camera_id && a.generation == w.generation;
    });
    if (!present) add_camera(w);
  }
}

}  // namespace burnbox::sim::usb
