#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/bench_state.h"
#include "sim/usb/emulated_bus_marker.h"
#include "sim/usb/usbdevfs_node.h"

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace burnbox::sim::usb {

// A bench's cameras on an emulated Linux USB bus (a umockdev testbed): the
// host controller and its root hub, one hub per bench hub on its root port,
// and each present camera as a USB device on its hub's port, with the sysfs
// attributes and descriptors the kernel shows, its usbfs node answered by
// the bench camera, and its video functions bound to the class driver.
// Cameras that come and go on the bench (restarts, plug, unplug, power
// loss) come and go here with uevents; every arrival takes the bus's next
// device number, as the kernel's enumeration does.
class EmulatedBus {
 public:
  // Sets UMOCKDEV_DIR in this process's environment (umockdev does), so that
  // a program started from here runs on the bus. `log_file`, when given,
  // receives a line per device change, driver change and control request.
  static std::unique_ptr<EmulatedBus> create(std::shared_ptr<BenchState> state, const std::filesystem::path& bench,
                                             const std::filesystem::path& log_file, std::string& error);
  ~EmulatedBus();
  EmulatedBus(const EmulatedBus&) = delete;
  EmulatedBus& operator=(const EmulatedBus&) = delete;

  // Brings the bus up to date with the bench now.
  void sync();
  // A camera may have scheduled a restart: the bus looks at when the next
  // change is due.
  void wake();
  std::filesystem::path root() const { return root_; }

 private:
  struct Wanted;
  struct Attached {
    uint32_t camera_id = 0;
    uint64_t generation = 0;
    int device_number = 0;
    std::string name;     // "1-1.3"
    std::string syspath;  // "/sys/devices/.../1-1.3"
    std::vector<std::string> interface_paths;
    std::shared_ptr<UsbdevfsNode> node;
  };

  EmulatedBus(std::shared_ptr<BenchState> state, UMockdevTestbed* testbed, FILE* log);

  void add_controller();
  void add_hub(const HubConfig& hub);
  void add_camera(const Wanted& wanted);
  UsbdevfsNode::Hooks node_hooks(const Attached& camera, const UsbCameraDevice& device, const std::string& product);
  void attach_node(Attached& camera, std::shared_ptr<UsbCameraDevice> device, const UsbdevfsNode::Hooks& hooks);
  void add_interfaces(Attached& camera, const UsbCameraDevice& device, const UsbIdentity& id,
                      const UsbdevfsNode::Hooks& hooks);
  void remove_camera(Attached& camera);
  std::filesystem::path real_path(const std::string& syspath) const;
  int next_device_number();
  void log(const std::string& line);
  void follow_restarts();
  std::optional<clock::TimePoint> next_change();

  std::shared_ptr<BenchState> state_;
  UMockdevTestbed* testbed_;
  std::filesystem::path root_;
  FILE* log_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::mutex log_mutex_;

  std::mutex mutex_;  // the testbed and everything below
  std::string root_hub_path_;
  std::map<std::string, std::string> hub_paths_;  // by bench hub name
  std::vector<Attached> attached_;
  // Nodes of devices that left: programs may still hold them open.
  std::vector<std::shared_ptr<UsbdevfsNode>> retired_;
  int last_device_number_ = 1;  // the root hub's
  int last_video_number_ = -1;
  // Restarts are followed here, as soon as they are due, rather than when
  // the bench's own watcher gets to them.
  std::thread follower_;
  std::mutex follower_mutex_;
  std::condition_variable follower_wake_;
  bool woken_ = false;
  std::atomic<uint64_t> requests_{0};
  std::atomic<uint64_t> answer_ns_{0};
  bool stopping_ = false;
  // Sysfs changes made from usbfs requests (driver links) go through this.
  std::shared_ptr<std::mutex> sysfs_mutex_ = std::make_shared<std::mutex>();
};

}  // namespace burnbox::sim::usb
