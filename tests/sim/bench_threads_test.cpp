// The product drives up to eight cameras from parallel workers while the
// port's watcher turns restarts and plugs into events.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bench_fixture.h"
#include "device/windows_device_view.h"

namespace burnbox::sim {
namespace {

using testing::BenchTest;
using testing::EventLog;
using testing::XuDriver;

class BenchThreadsTest : public BenchTest {};

TEST_F(BenchThreadsTest, EightWorkersBurnTheirCamerasWhileTheBenchChanges) {
  new_bench();
  for (int p = 1; p <= 7; ++p) ASSERT_EQ(sim({"plug", "--port", std::to_string(p), "--family", "k"}), 0);
  auto port = open();
  EventLog log;
  port->set_event_listener(log.listener());

  std::vector<device::VideoInputDevice> devices;
  ASSERT_EQ(device::enumerate_video_inputs(*port, devices), kOk);
  ASSERT_EQ(devices.size(), 7u);
  // A camera arrives on the eighth port, and leaves while the workers run.
  ASSERT_EQ(sim({"plug", "--port", "8", "--family", "n"}), 0);
  ASSERT_EQ(log.wait_for(1).size(), 1u);
  std::atomic<int> good{0};
  std::vector<std::thread> workers;
  for (size_t w = 0; w < devices.size(); ++w) {
    auto filter = device::bind_capture_filter(*port, devices[w]);
    workers.emplace_back([&good, filter, w] {
      XuDriver xu = ks_driver(filter->ks_control());
      xu.load_table(XuDriver::class_table(0));
      std::vector<uint8_t> block(1024, static_cast<uint8_t>(w * 17 + 1));
      bool ok = true;
      for (uint32_t a = 0; a < 16 * 1024; a += 4096) ok = ok && xu.erase(a) == kOk;
      for (uint32_t a = 0; a < 16 * 1024; a += 1024) ok = ok && xu.write_block(a, block) == kOk;
      for (uint32_t a = 0; a < 16 * 1024; a += 1024) ok = ok && xu.read_block(a, 1024) == block;
      xu.reset_chip();
      if (ok) ++good;
    });
  }
  ASSERT_EQ(sim({"unplug", "--port", "8"}), 0);
  for (auto& t : workers) t.join();
  EXPECT_EQ(good, 7);

  // Seven restarts (removal and arrival each) and the eighth camera's visit.
  auto events = log.wait_for(7 * 2 + 2);
  EXPECT_EQ(events.size(), 7u * 2 + 2);
  std::vector<device::VideoInputDevice> after;
  // The list is checked below.
  (void)device::enumerate_video_inputs(*port, after);
  EXPECT_EQ(after.size(), 7u);
}

}  // namespace
}  // namespace burnbox::sim
