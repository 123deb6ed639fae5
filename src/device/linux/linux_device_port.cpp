#include "device/linux/linux_device_port.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "base/trace.h"
#include "device/linux/libusb_pipe.h"
#include "device/linux/linux_capture_filter.h"
#include "device/linux/status_mapping.h"
#include "device/linux/sysfs_hub.h"
#include "device/linux/v4l2_video_source.h"
#include "device/windows_device_view.h"

namespace burnbox::device::linux_backend {
LinuxDevicePort::LinuxDevicePort(Machine machine) : machine_(std::move(machine)), sysfs_(machine_.sysfs_root) {
  if (!machine_.open_pipe) machine_.open_pipe = open_libusb_pipe;
  if (!machine_.notify) {
    machine_.notify = [](const std::string& message) { std::fprintf(stderr, "burnbox: %s\n", message.c_str()); };
  }
}

LinuxDevicePort::~LinuxDevicePort() {
  // Declared outside the locked block so that the monitor is destroyed after the mutex is free: a
  // callback still in handle_uevent needs that mutex to finish.
  std::unique_ptr<UdevMonitor> monitor;
  {
    std::lock_guard lock(listener_mutex_);
    monitor = std::move(monitor_);
  }
}

void LinuxDevicePort::remember(const std::vector<VideoFunction>& functions) {
  std::lock_guard lock(mutex_);
  for (const VideoFunction& function : functions) {
    known_functions_[function.name.text()] = function.port_view();
  }
}

Status LinuxDevicePort::list_video_functions(std::vector<UsbVideoFunction>& out) {
  out.clear();
  std::vector<VideoFunction> functions = scan_video_functions(sysfs_);
  remember(functions);
  for (const VideoFunction& function : functions) out.push_back(function.port_view());
  return kOk;
}

std::optional<VideoFunction> LinuxDevicePort::function_of(const UsbVideoFunction& listed) {
  auto function = read_video_function(sysfs_, listed.key);
  // Another device may have come to the same place since it was listed.
  if (!function || !iequals(windows_device_path(function->port_view()), windows_device_path(listed))) {
    return std::nullopt;
  }
  return function;
}

std::string LinuxDevicePort::usb_node(const VideoFunction& function) const {
  return usb_device_node(machine_.dev_root, function.bus_number, function.device_address);
}

void LinuxDevicePort::report_no_access(const std::string& node) {
  std::string message = no_access_message(node);
  trace("%s\n", message.c_str());
  {
    std::lock_guard lock(mutex_);
    // insert reports false for a node already in the set, so the notifier hears of a node once
    // while the trace gets every attempt.
    if (!reported_nodes_.insert(node).second) return;
  }
  machine_.notify(message);
}

std::shared_ptr<ControlPipe> LinuxDevicePort::shared_pipe(const VideoFunction& function, bool& held_by_class_driver,
                                                          int& error) {
  std::string node = usb_node(function);
  std::string key = node + "#" + std::to_string(function.id.interface_number);
  // Held through the open, so two threads binding the same interface cannot both open it.
  std::lock_guard lock(mutex_);
  PipeEntry& entry = pipes_[key];
  // The map does not keep a pipe alive: once the last user lets go, lock() gives null and the
  // interface is opened anew.
  if (auto pipe = entry.pipe.lock()) {
    // While we hold the interface its driver shows as usbfs (or as none);
    // the function keeps the kind it had when we took it.
    held_by_class_driver = entry.held_by_class_driver;
    return pipe;
  }
  auto pipe = machine_.open_pipe(node, function.id.interface_number, error);
  if (!pipe) {
    pipes_.erase(key);
    return nullptr;
  }
  entry.pipe = pipe;
  entry.held_by_class_driver = !function.driver.empty();
  held_by_class_driver = entry.held_by_class_driver;
  return pipe;
}

std::shared_ptr<CaptureFilter> LinuxDevicePort::open_controls(const UsbVideoFunction& listed) {
  auto function = function_of(listed);
  if (!function) return nullptr;
  if (function->bus_number == 0 || function->device_address == 0) return nullptr;
  bool held_by_class_driver = false;
  int error = 0;
  auto pipe = shared_pipe(*function, held_by_class_driver, error);
  if (!pipe) {
    if (is_access_error(error)) {
      report_no_access(usb_node(*function));
    } else {
      trace("cannot open %s: errno %d\n", usb_node(*function).c_str(), error);
    }
    return nullptr;
  }
  return std::make_shared<LinuxCaptureFilter>(std::move(pipe), *function, held_by_class_driver);
}

Status LinuxDevicePort::open_root_hubs(std::vector<std::unique_ptr<Hub>>& out) {
  out.clear();
  std::vector<UsbDeviceName> roots;
  for (const std::string& entry : sysfs_.usb_device_names()) {
    auto name = UsbDeviceName::parse(entry);
    if (name && name->is_root_hub() && name->text() == entry && is_present_hub(sysfs_, *name)) roots.push_back(*name);
  }
  std::sort(roots.begin(), roots.end());
  for (const UsbDeviceName& root : roots) {
    out.push_back(std::make_unique<SysfsHub>(sysfs_, root, machine_.dev_root, machine_.open_pipe));
  }
  return kOk;
}

std::unique_ptr<VideoSource> LinuxDevicePort::open_preview(const UsbVideoFunction& listed) {
  auto function = function_of(listed);
  if (!function) return nullptr;
  // Our own requests may hold the interface; the video driver must have it
  // back before its nodes exist again.
  std::shared_ptr<ControlPipe> pipe;
  {
    std::lock_guard lock(mutex_);
    auto it = pipes_.find(usb_node(*function) + "#" + std::to_string(function->id.interface_number));
    if (it != pipes_.end()) pipe = it->second.pipe.lock();
  }
  if (pipe) {
    pipe->release_interface();
    function = read_video_function(sysfs_, function->name.text());
    if (!function) return nullptr;
  }
  for (const std::string& video_node : function->video_nodes) {
    std::string node = machine_.dev_root + "/" + video_node;
    int error = 0;
    if (auto source = V4l2VideoSource::open(machine_.calls, node, error)) return source;
    if (is_access_error(error)) report_no_access(node);
  }
  return nullptr;
}

void LinuxDevicePort::handle_uevent(const Uevent& event) {
  auto change = video_function_event(event);
  if (!change) return;
  UsbVideoFunction changed;
  if (change->kind == DeviceEvent::Kind::kArrival) {
    auto function = read_video_function(sysfs_, change->interface_name);
    changed = function ? function->port_view() : usb_video_function(change->id, change->interface_name, "");
    std::lock_guard lock(mutex_);
    known_functions_[change->interface_name] = changed;
  } else {
    std::lock_guard lock(mutex_);
    auto known = known_functions_.find(change->interface_name);
    changed =
        known != known_functions_.end() ? known->second : usb_video_function(change->id, change->interface_name, "");
    known_functions_.erase(change->interface_name);
  }
  DeviceEventListener listener;
  {
    std::lock_guard lock(listener_mutex_);
    listener = listener_;
  }
  if (listener) listener(DeviceEvent{change->kind, std::move(changed)});
}

void LinuxDevicePort::set_event_listener(DeviceEventListener listener) {
  // Declared before the lock, so it is destroyed after the unlock, for the same reason as in the
  // destructor.
  std::unique_ptr<UdevMonitor> stopped;
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
  if (!listener_) {
    stopped = std::move(monitor_);
    return;
  }
  // A running monitor needs no restart, as handle_uevent looks up the current listener for each
  // event.
  if (monitor_ || !machine_.listen_to_udev) return;
  std::string error;
  monitor_ = UdevMonitor::start([this](const Uevent& event) { handle_uevent(event); }, error);
  // The listener stays set after a failed start, so a later call with a listener tries again.
  if (!monitor_) trace("device events: %s\n", error.c_str());
}

}  // namespace burnbox::device::linux_backend
