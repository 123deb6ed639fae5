#include "device/windows/windows_device_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/text.h"
#include "device/windows_device_view.h"
#include "emulated_bench.h"
#include "sim/windows/device_change_announcement.h"
#include "sim/windows/remote_device_topology.h"

namespace burnbox::device::windows_backend {
namespace {

using testing::EmulatedBenchTest;

// A machine without USB host controllers, as wine is.
class NoHubDriverIo final : public HubDriverIo {
 public:
  Handle open(const std::wstring&) override { return kNoHandle; }
  void close(Handle) override {}
  bool control(Handle, DWORD, std::span<const uint8_t>, std::span<uint8_t>, DWORD&, DWORD& error) override {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
};

// Every field of a function, for comparing two listings.
std::string described(const UsbVideoFunction& f) {
  std::string ports, hubs;
  for (uint8_t p : f.ports) ports += std::to_string(p) + ".";
  for (const std::string& h : f.hubs) hubs += h + " < ";
  return format(
      "key=%s usb=%d ports=%s hubs=%s location=%s address=%s ids=%04x:%04x:%04x if=%u composite=%d "
      "name=%s listed=%s class=%d function=%s device=%s",
      f.key.c_str(), f.on_usb, ports.c_str(), hubs.c_str(), f.location.c_str(),
      f.address ? std::to_string(*f.address).c_str() : "-", f.vendor_id, f.product_id, f.bcd_device, f.interface_number,
      f.composite, f.friendly_name.c_str(), f.listed_name.c_str(), static_cast<int>(f.setup_class),
      f.function_instance.c_str(), f.device_instance.c_str());
}

class WindowsDevicePortTest : public EmulatedBenchTest {
 protected:
  void start_machine() {
    start();
    machine = std::make_unique<WindowsDevicePort>(
        std::make_unique<sim::windows_emulation::RemoteDeviceTopology>(link()), std::make_unique<NoHubDriverIo>());
  }
  std::vector<UsbVideoFunction> machine_functions() {
    std::vector<UsbVideoFunction> out;
    EXPECT_EQ(machine->list_video_functions(out), kOk);
    return out;
  }
  // The bench's own listing, less what only the hub tree gives.
  std::vector<UsbVideoFunction> bench_functions() {
    std::vector<UsbVideoFunction> out;
    EXPECT_EQ(port().list_video_functions(out), kOk);
    for (UsbVideoFunction& f : out) f.extension_units.clear();
    return out;
  }
  std::unique_ptr<WindowsDevicePort> machine;
};

TEST_F(WindowsDevicePortTest, ListsEveryCameraAsTheBenchPlacesAndNamesIt) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "m", "--transport", "tunnel"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "k", "--interfaces", "0,2"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "4", "--family", "k", "--virtual"}), 0);
  start_machine();
  std::vector<std::string> expected, listed;
  for (const UsbVideoFunction& f : bench_functions()) expected.push_back(described(f));
  for (const UsbVideoFunction& f : machine_functions()) listed.push_back(described(f));
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
  // What the camera layer reads through the view is the bench's too.
  std::vector<VideoInputDevice> inputs;
  ASSERT_EQ(enumerate_video_inputs(*machine, inputs), kOk);
  EXPECT_EQ(inputs.size(), 5u);
  EXPECT_EQ(parent_instance_id(*machine, windows_instance_id(machine_functions().front())),
            parent_instance_id(port(), windows_instance_id(machine_functions().front())));
}

TEST_F(WindowsDevicePortTest, NoCameraIsAnEmptyListingAndNoRootHubOnAMachineWithoutControllers) {
  start_machine();
  EXPECT_TRUE(machine_functions().empty());
  std::vector<std::unique_ptr<Hub>> hubs;
  EXPECT_EQ(machine->open_root_hubs(hubs), kOk);
  EXPECT_TRUE(hubs.empty());
}

TEST_F(WindowsDevicePortTest, OpensTheControlsOfAListedCameraAndNothingForAFunctionThatLeft) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "m", "--transport", "tunnel"}), 0);
  start_machine();
  std::vector<UsbVideoFunction> functions = machine_functions();
  ASSERT_EQ(functions.size(), 2u);
  std::shared_ptr<CaptureFilter> class_driver = machine->open_controls(functions[0]);
  ASSERT_NE(class_driver, nullptr);
  EXPECT_NE(class_driver->ks_control(), nullptr);
  std::shared_ptr<CaptureFilter> tunnel_only = machine->open_controls(functions[1]);
  ASSERT_NE(tunnel_only, nullptr);
  EXPECT_NE(tunnel_only->tunnel(), nullptr);

  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  register_again();
  EXPECT_EQ(machine->open_controls(functions[0]), nullptr);
}

// An operator unplugs a camera and plugs another in while the port listens.
TEST_F(WindowsDevicePortTest, AnnouncementsBecomeRemovalWithTheLastSeenFunctionThenArrival) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  start_machine();
  const UsbVideoFunction before = machine_functions().at(0);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<DeviceEvent> events;
  machine->set_event_listener([&](const DeviceEvent& event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
    changed.notify_all();
  });
  auto wait_for_events = [&](size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return events.size() >= count; });
  };

  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  register_again();
  EXPECT_GE(sim::windows_emulation::announce_device_change(false, before.key), 1);
  ASSERT_TRUE(wait_for_events(1));
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "k"}), 0);
  register_again();
  const UsbVideoFunction after = bench_functions().at(0);
  EXPECT_GE(sim::windows_emulation::announce_device_change(true, after.key), 1);
  ASSERT_TRUE(wait_for_events(2));
  machine->set_event_listener({});

  std::lock_guard lock(mutex);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, DeviceEvent::Kind::kRemoval);
  EXPECT_EQ(described(events[0].function), described(before));
  EXPECT_EQ(events[1].kind, DeviceEvent::Kind::kArrival);
  EXPECT_EQ(described(events[1].function), described(after));
}

}  // namespace
}  // namespace burnbox::device::windows_backend
