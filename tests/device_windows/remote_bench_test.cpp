/*
 * Drives served cameras through the Windows backend from end to end: a camera is found in the
 * video input category, its filter is bound, and a register channel over that filter is read. The
 * first test changes the bench itself, plugging a camera on port 7 and unplugging it again, and
 * waits for both the category and the notifier to follow. The others take the cameras already
 * listed, one after another on the test's own thread or from eight threads at once. The fixture
 * skips them unless the environment names a bench.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "camera/channel_binding.h"
#include "camera/extension_unit_channel.h"
#include "camera/registers.h"
#include "device/windows/com_apartment.h"
#include "device/windows/device_change_notifier.h"
#include "device/windows/video_input_category.h"
#include "sim/chip_profile.h"
#include "support/bench_verb.h"

// Run by scripts/windows-device-e2e.sh through scripts/windows-run.sh BENCH
// --: the bench's cameras are served by burnbox-sim ks-serve on Linux and
// registered by burnbox-emulated-bench.exe, their filters made by the
// emulated filter's DLL. Skipped when run without a served bench.
namespace burnbox::device::windows_backend {
namespace {

using namespace std::chrono_literals;

// The device paths as a set, so that a later listing can be compared with an earlier one whatever
// the order. The status is not passed on; tests that need it call enumerate_video_inputs
// themselves.
std::set<std::string> listed_paths() {
  std::vector<VideoInputEntry> entries;
  // An empty category is an empty set.
  (void)enumerate_video_inputs(entries);
  std::set<std::string> paths;
  for (const VideoInputEntry& e : entries) paths.insert(e.device_path);
  return paths;
}

// Polls `done` every 50 ms for up to 30 s of real time: generous beside the
// watcher's 200 ms, so that only a broken registration fails.
template <typename Done>
bool eventually(Done done) {
  // The steady clock keeps the limit at 30 s even when the system's time is set meanwhile.
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One last look after the deadline, for a condition that came true during the final sleep.
  return done();
}

class RemoteBenchTest : public ::testing::Test {
 protected:
  // Both variables have to be set, but only the bench is kept, for sim(); the token is just tested
  // for presence. GTEST_SKIP in SetUp keeps the test's body from running.
  void SetUp() override {
    const char* bench = std::getenv("BURNBOX_TEST_BENCH");
    if (std::getenv("BURNBOX_KS_TOKEN") == nullptr || bench == nullptr) GTEST_SKIP() << "no bench served";
    bench_ = bench;
  }
  int sim(std::vector<std::string> args) { return burnbox::testing::run_bench_verb(bench_, std::move(args)); }

  // As a member it is built before SetUp and outlives the filters and channels, which are locals
  // of the test bodies.
  ComApartment apartment_;
  std::filesystem::path bench_;
};

TEST_F(RemoteBenchTest, ACameraPluggedDuringTheRunIsDrivenAndItsUnplugFailsItsRequests) {
  // Guards `events` between the notifier's callback and the polling below. Both are declared
  // before the notifier, so they are destroyed after it and the callback does not outlive what it
  // captures.
  std::mutex mutex;
  std::vector<CaptureInterfaceChange> events;
  DeviceChangeNotifier notifier([&](const CaptureInterfaceChange& e) {
    std::lock_guard lock(mutex);
    events.push_back(e);
  });
  // Searches the whole history, since changes of other interfaces may stand between the ones
  // waited for.
  auto announced = [&](bool arrival, const std::string& path) {
    std::lock_guard lock(mutex);
    return std::any_of(events.begin(), events.end(), [&](const CaptureInterfaceChange& e) {
      return e.arrival == arrival && e.interface_path == path;
    });
  };
  // Taken before the plug: the new camera is recognised as the path missing from this set, so the
  // test need not know how a path is built.
  const std::set<std::string> before = listed_paths();
  ASSERT_EQ(sim({"plug", "--port", "7", "--family", "m"}), 0);
  std::string added;
  ASSERT_TRUE(eventually([&] {
    for (const std::string& path : listed_paths()) {
      if (!before.count(path)) added = path;
    }
    return !added.empty();
  })) << "the plugged camera never came into the video input category";
  // Waited for separately, because the listing and the announcement may come in either order.
  EXPECT_TRUE(eventually([&] { return announced(true, added); })) << "no arrival was announced";

  std::vector<VideoInputEntry> entries;
  ASSERT_EQ(enumerate_video_inputs(entries), kOk);
  auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.device_path == added; });
  ASSERT_NE(entry, entries.end());
  auto filter = bind_capture_filter(*entry);
  ASSERT_NE(filter, nullptr);
  camera::ExtensionUnitChannel channel;
  std::shared_ptr<XuTunnel> engine_tunnel;
  ASSERT_EQ(camera::bind_channel(channel, *filter, engine_tunnel), camera::BindOutcome::kBound);
  uint8_t chip = 0;
  ASSERT_EQ(camera::read_register8(channel, 0x20FF, chip), kOk);
  // The expected value is the simulator's profile of family m, the family plugged above, so the
  // read must give this camera's chip and not merely succeed.
  EXPECT_EQ(chip, sim::chip_profile('m').chip);

  ASSERT_EQ(sim({"unplug", "--port", "7"}), 0);
  Status status = kOk;
  // The channel bound before the unplug is kept and read again and again: reads may still succeed
  // until the unplug takes effect. `status` keeps the first failure for the check below.
  EXPECT_TRUE(eventually([&] {
    status = camera::read_register8(channel, 0x20FF, chip);
    return status != kOk;
  }));
  EXPECT_LT(status, 0);
  EXPECT_TRUE(eventually([&] { return listed_paths().count(added) == 0; }))
      << "the unplugged camera stays in the video input category";
  EXPECT_TRUE(eventually([&] { return announced(false, added); })) << "no removal was announced";
}

TEST_F(RemoteBenchTest, EveryServedCameraBindsThroughTheEmulatedFiltersDll) {
  std::vector<VideoInputEntry> entries;
  ASSERT_EQ(enumerate_video_inputs(entries), kOk);
  for (const VideoInputEntry& entry : entries) {
    SCOPED_TRACE(entry.device_path);
    auto filter = bind_capture_filter(entry);
    // A camera that does not bind ends the test here, while a failed register read below is noted
    // and the loop goes on to the next camera.
    ASSERT_NE(filter, nullptr);
    camera::ExtensionUnitChannel channel;
    std::shared_ptr<XuTunnel> engine_tunnel;
    ASSERT_EQ(camera::bind_channel(channel, *filter, engine_tunnel), camera::BindOutcome::kBound);
    uint8_t chip = 0;
    EXPECT_EQ(camera::read_register8(channel, 0x20FF, chip), kOk);
  }
}

TEST_F(RemoteBenchTest, EightThreadsDriveTheServedCamerasAtOnceWithoutAFault) {
  std::vector<VideoInputEntry> entries;
  ASSERT_EQ(enumerate_video_inputs(entries), kOk);
  std::atomic<int> faults{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 8; ++i) {
    // The threads are dealt out over the cameras in turn: with three cameras, threads 0, 3 and 6
    // share the first. Each thread owns a copy of its entry; `faults` is shared by reference.
    workers.emplace_back([&, entry = entries[static_cast<size_t>(i) % entries.size()]] {
      // COM is set up per thread, so the fixture's apartment does not serve a worker. Declared
      // first, it is left only after the channel and the filter are gone.
      ComApartment apartment;
      auto filter = bind_capture_filter(entry);
      camera::ExtensionUnitChannel channel;
      std::shared_ptr<XuTunnel> engine_tunnel;
      if (!filter || camera::bind_channel(channel, *filter, engine_tunnel) != camera::BindOutcome::kBound) {
        ++faults;
        return;
      }
      uint8_t first = 0;
      if (camera::read_register8(channel, 0x20FF, first) != kOk) ++faults;
      // The first answer is the thread's own reference, so an answer meant for a camera with
      // another chip counts as a fault. A thread that binds makes 501 reads, 4008 for the eight
      // together.
      for (int n = 0; n < 500; ++n) {
        uint8_t chip = 0;
        if (camera::read_register8(channel, 0x20FF, chip) != kOk || chip != first) ++faults;
      }
    });
  }
  // The joins come before the count is read and before the locals that the workers capture by
  // reference go away.
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(faults.load(), 0);
}

}  // namespace
}  // namespace burnbox::device::windows_backend
