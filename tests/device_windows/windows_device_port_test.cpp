/*
 * Holds WindowsDevicePort against the bench's own port: listings, strings read through the hubs
 * and device events have to agree with what the bench says. A test plugs its cameras first, then
 * start_machine() registers them and builds the port under test, while port() stays the reference.
 * When the bench changes later, register_again() brings the system's registrations up to date
 * before the port is asked again. Functions are compared as text made by described(), so a
 * mismatch shows which field differs.
 */
#include "device/windows/windows_device_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "base/text.h"
#include "camera/hub_walk.h"
#include "device/windows_device_view.h"
#include "emulated_bench.h"
#include "sim/remote_hub.h"
#include "sim/test_images.h"
#include "sim/windows/device_change_announcement.h"
#include "sim/windows/emulated_hub_driver.h"
#include "sim/windows/remote_device_topology.h"

namespace burnbox::device::windows_backend {
namespace {

using testing::EmulatedBenchTest;

// A machine without USB host controllers, as wine is.
class NoHubDriverIo final : public HubDriverIo {
 public:
  // No name opens, so the port finds no root hub; this is what Buses::kNone puts in place of the
  // bench's hub drivers.
  Handle open(const std::wstring&) override { return kNoHandle; }
  void close(Handle) override {}
  bool control(Handle, DWORD, std::span<const uint8_t>, std::span<uint8_t>, DWORD&, DWORD& error) override {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
};

// Every field of a function, for comparing two listings.
std::string described(const UsbVideoFunction& f) {
  // Ports and hubs are written in the order they are listed, so the same hubs in another order
  // make another text.
  std::string ports, hubs;
  for (uint8_t p : f.ports) ports += std::to_string(p) + ".";
  for (const std::string& h : f.hubs) hubs += h + " < ";
  std::string units;
  for (const ExtensionUnitInfo& unit : f.extension_units)
    units += format("%u:%s ", unit.unit_id, unit.guid.to_string().c_str());
  // The strings behind the c_str() calls on temporaries live until the whole return expression is
  // done, so format() may read them. A missing address prints as "-", which keeps it apart from
  // address 0.
  return format(
      "key=%s usb=%d ports=%s hubs=%s location=%s address=%s ids=%04x:%04x:%04x if=%u composite=%d "
      "name=%s listed=%s class=%d function=%s device=%s units=%s",
      f.key.c_str(), f.on_usb, ports.c_str(), hubs.c_str(), f.location.c_str(),
      f.address ? std::to_string(*f.address).c_str() : "-", f.vendor_id, f.product_id, f.bcd_device, f.interface_number,
      f.composite, f.friendly_name.c_str(), f.listed_name.c_str(), static_cast<int>(f.setup_class),
      f.function_instance.c_str(), f.device_instance.c_str(), units.c_str());
}

class WindowsDevicePortTest : public EmulatedBenchTest {
 protected:
  // The machine as burnbox.exe sees it under wine: the bench places its
  // cameras and its hub drivers answer from the bench's tree; or a
  // machine without host controllers.
  enum class Buses { kBench, kNone };
  void start_machine(Buses buses = Buses::kBench) {
    start();
    // One link serves both the topology and the hub drivers. The lambda below holds its own shared
    // pointer, so the link lasts as long as the drivers may call it.
    std::shared_ptr<sim::FilterLink> bench = link();
    std::unique_ptr<HubDriverIo> hubs = std::make_unique<NoHubDriverIo>();
    if (buses == Buses::kBench) {
      // The bench's root hubs are opened when the driver calls this, over the link, and not while
      // the machine is being built.
      hubs = std::make_unique<sim::windows_emulation::EmulatedHubDriverIo>(
          [bench](std::vector<std::unique_ptr<Hub>>& roots) { return sim::open_remote_root_hubs(bench, roots); });
    }
    machine = std::make_unique<WindowsDevicePort>(std::make_unique<sim::windows_emulation::RemoteDeviceTopology>(bench),
                                                  std::move(hubs));
  }
  std::vector<UsbVideoFunction> machine_functions() {
    std::vector<UsbVideoFunction> out;
    // EXPECT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(machine->list_video_functions(out), kOk);
    return out;
  }
  std::vector<UsbVideoFunction> bench_functions() {
    std::vector<UsbVideoFunction> out;
    EXPECT_EQ(port().list_video_functions(out), kOk);
    return out;
  }
  std::string image_with_serial(const std::string& serial) {
    // The file is named after the serial, so images with different serials do not overwrite each
    // other within a test.
    const std::filesystem::path file = env.root() / (serial + ".bin");
    const std::vector<uint8_t> image = sim::testing::header_image({0x1B40, 0x812C, 0x0305}, {"Maker", "Cam", serial});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return file.string();
  }
  // A member of the derived fixture, so it is destroyed before the bench that the base class
  // holds.
  std::unique_ptr<WindowsDevicePort> machine;
};

// With its extension units from the configuration descriptor that the hub
// driver reads from the camera's port.
TEST_F(WindowsDevicePortTest, ListsEveryCameraAsTheBenchPlacesAndNamesIt) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "m", "--transport", "tunnel"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "k", "--interfaces", "0,2"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "4", "--family", "k", "--virtual"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "5", "--family", "j", "--xu", "alternate"}), 0);
  // The hub has to be there before a camera can be plugged into it.
  ASSERT_EQ(sim({"hub", "hub2", "--ports", "4"}), 0);
  ASSERT_EQ(sim({"plug", "--hub", "hub2", "--port", "2", "--family", "k", "--xu", "none"}), 0);
  start_machine();
  std::vector<std::string> expected, listed;
  for (const UsbVideoFunction& f : bench_functions()) expected.push_back(described(f));
  for (const UsbVideoFunction& f : machine_functions()) listed.push_back(described(f));
  // The two ports need not list in the same order. Once sorted, the texts must match one for one,
  // so a camera missing or listed twice still shows.
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
  // What the camera layer reads through the view is the bench's too.
  std::vector<VideoInputDevice> inputs;
  ASSERT_EQ(enumerate_video_inputs(*machine, inputs), kOk);
  // Six cameras but seven inputs, since the one on port 3 has two video interfaces.
  EXPECT_EQ(inputs.size(), 7u);
  // The function is taken from the machine's listing on both sides, as the first one in the
  // bench's listing might be another camera.
  EXPECT_EQ(parent_instance_id(*machine, windows_instance_id(machine_functions().front())),
            parent_instance_id(port(), windows_instance_id(machine_functions().front())));
}

TEST_F(WindowsDevicePortTest, NoCameraIsAnEmptyListingAndNoRootHubOnAMachineWithoutControllers) {
  // Both answers below are successes with nothing in them: neither a missing camera nor a missing
  // controller is an error.
  start_machine(Buses::kNone);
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
  // The two cameras are reached in different ways: the first through its filter's KS control, the
  // second, plugged with the tunnel transport, through a tunnel.
  std::shared_ptr<CaptureFilter> class_driver = machine->open_controls(functions[0]);
  ASSERT_NE(class_driver, nullptr);
  EXPECT_NE(class_driver->ks_control(), nullptr);
  std::shared_ptr<CaptureFilter> tunnel_only = machine->open_controls(functions[1]);
  ASSERT_NE(tunnel_only, nullptr);
  EXPECT_NE(tunnel_only->tunnel(), nullptr);

  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  register_again();
  // functions[0] was listed before the unplug; an outdated record gives no filter.
  EXPECT_EQ(machine->open_controls(functions[0]), nullptr);
}

// What a station reads of a camera before and after its burn: the strings
// the camera on the port holds at that moment, from the device through its
// hub, as the bench's own port reads them; then another camera in its place.
TEST_F(WindowsDevicePortTest, TheHubWalkReadsTheStringsTheCameraOnThePortHoldsNow) {
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "j", "--image", image_with_serial("SN0002")}), 0);
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "j", "--image", image_with_serial("SN0003")}), 0);
  start_machine();
  // Takes the port as an argument so that the same walk can run on the machine and on the bench
  // for comparison. The last port number goes with the first hub in the list, the one the camera
  // is plugged into.
  auto walk = [](DevicePort& through, const UsbVideoFunction& f) {
    camera::HubWalkResult found;
    EXPECT_EQ(
        camera::read_device_strings_via_hub(through, f.ports.back(), f.vendor_id, f.product_id, f.hubs.front(), found),
        kOk);
    return format("%04x:%04x:%04x %s/%s/%s", found.vid, found.pid, found.bcd_device, found.manufacturer.c_str(),
                  found.product.c_str(), found.serial.c_str());
  };
  std::vector<UsbVideoFunction> functions = machine_functions();
  ASSERT_EQ(functions.size(), 2u);
  // The two images differ in nothing but their serial, so the serial shows which camera answered.
  EXPECT_EQ(walk(*machine, functions[1]), "1b40:812c:0305 Maker/Cam/SN0003");
  EXPECT_EQ(walk(*machine, functions[1]), walk(port(), functions[1]));

  ASSERT_EQ(sim({"unplug", "--port", "3"}), 0);
  // Same port, same ids, another serial: a string remembered from the first walk would show up
  // below as SN0003.
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "j", "--image", image_with_serial("SN0099")}), 0);
  register_again();
  functions = machine_functions();
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(walk(*machine, functions[1]), "1b40:812c:0305 Maker/Cam/SN0099");
  // The camera on the other port was not touched and must still give its own serial.
  EXPECT_EQ(walk(*machine, functions[0]), "1b40:812c:0305 Maker/Cam/SN0002");
}

// An operator unplugs a camera and plugs another in while the port listens.
TEST_F(WindowsDevicePortTest, AnnouncementsBecomeRemovalWithTheLastSeenFunctionThenArrival) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  start_machine();
  // A copy made while the camera is there. Once it is gone it cannot be read again, yet the
  // removal event has to carry these same fields.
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
    // The predicate is checked before waiting, so events that arrived earlier count and no
    // notification is missed.
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return events.size() >= count; });
  };

  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  register_again();
  // Announced after the registrations have changed, so that a port which looks again on hearing it
  // finds the new state.
  EXPECT_GE(sim::windows_emulation::announce_device_change(false, before.key), 1);
  // The removal has to arrive before the next camera is plugged in; that fixes the order of the
  // two events checked below.
  ASSERT_TRUE(wait_for_events(1));
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "k"}), 0);
  register_again();
  // Read from the bench's port, as the reference for the arrival. The first camera is gone, so the
  // only entry is the new one.
  const UsbVideoFunction after = bench_functions().at(0);
  EXPECT_GE(sim::windows_emulation::announce_device_change(true, after.key), 1);
  ASSERT_TRUE(wait_for_events(2));
  // The listener captures locals by reference while the machine outlives this test's body, so it
  // is taken off before they go.
  machine->set_event_listener({});

  std::lock_guard lock(mutex);
  // Exactly two: the waits above would also accept more, so a change reported twice shows here.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, DeviceEvent::Kind::kRemoval);
  EXPECT_EQ(described(events[0].function), described(before));
  EXPECT_EQ(events[1].kind, DeviceEvent::Kind::kArrival);
  EXPECT_EQ(described(events[1].function), described(after));
}

}  // namespace
}  // namespace burnbox::device::windows_backend
