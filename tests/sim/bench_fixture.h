#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/protocol.h"
#include "device/device_port.h"
#include "device/windows_device_view.h"
#include "sim/bench_port.h"
#include "support/bench_verb.h"
#include "support/test_env.h"
#include "xu_driver.h"

namespace burnbox::sim::testing {

// A bench folder of the test's own, managed with the burnbox-sim verbs run
// in this process, and a way to reach its cameras through the device port.
class BenchTest : public burnbox::testing::EnvTest {
 protected:
  int sim(std::vector<std::string> args, std::string* output = nullptr) {
    return burnbox::testing::run_bench_verb(env.bench(), std::move(args), output);
  }
  void new_bench() { ASSERT_EQ(sim({"new"}), 0); }
  std::unique_ptr<device::DevicePort> open() {
    std::string error;
    auto port = open_bench(env.bench(), error);
    EXPECT_NE(port, nullptr) << error;
    return port;
  }

  static XuDriver ks_driver(std::shared_ptr<device::KsControl> ks, uint32_t node = 3,
                            const Guid& set = protocol::kXuPrimaryGuid) {
    return XuDriver([ks, node, set](XuRequest r, uint8_t selector, std::span<uint8_t> data, uint32_t& length) {
      device::KsNodeRequest request{.property_set = set, .id = selector, .flags = 0, .node_id = node};
      request.flags = r == XuRequest::kSetCur ? protocol::kKsPropertySetTopology : protocol::kKsPropertyGetTopology;
      uint32_t returned = 0;
      Status s = ks->property(request, r == XuRequest::kGetLen ? std::span<uint8_t>() : data, returned);
      if (r == XuRequest::kGetLen) {
        if (s != kStatusMoreData) return s;
        length = returned;
        return kOk;
      }
      return s;
    });
  }

  // The first listed camera's filter, reached through the kernel-streaming path.
  XuDriver first_camera(device::DevicePort& port, std::string* path = nullptr) {
    std::vector<device::VideoInputDevice> devices;
    // The caller checks the list.
    (void)device::enumerate_video_inputs(port, devices);
    EXPECT_FALSE(devices.empty());
    if (path != nullptr) *path = devices.at(0).device_path;
    auto filter = device::bind_capture_filter(port, devices.at(0));
    return ks_driver(filter->ks_control());
  }
};

// Collects device events from the port's thread.
class EventLog {
 public:
  device::DeviceEventListener listener() {
    return [this](const device::DeviceEvent& e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      changed_.notify_all();
    };
  }
  // Waits (with a generous bound, so a broken bench fails instead of hanging)
  // until `count` events have arrived.
  std::vector<device::DeviceEvent> wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<device::DeviceEvent> events_;
};

}  // namespace burnbox::sim::testing
