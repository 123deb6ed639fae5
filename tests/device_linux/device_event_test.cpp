/*
 * Feeds hand-made uevents straight into a device port and checks which of them reach the listener
 * as arrivals or removals, and under which device path. The fixture's listener appends to a
 * vector, which the tests read right after handle_uevent returns. The sysfs tree can change
 * between events, so a removal has to be answered from what the port saw earlier, through an add
 * event or a listing.
 */
#include <gtest/gtest.h>

#include "device/windows_device_view.h"
#include "device_linux/station_fixture.h"

namespace burnbox::testing {
namespace {

using device::DeviceEvent;
using device::linux_backend::Uevent;

Uevent interface_event(const std::string& action, const std::string& sysname, const std::string& product,
                       const std::string& interface_class) {
  // PRODUCT holds vendor, product and release in unpadded hex ("46d/c31c/110"). INTERFACE holds
  // class, subclass and protocol in decimal, so "14/1/0" is class 0x0E (video), subclass 1
  // (control).
  return {action, "usb", "usb_interface", sysname, {{"PRODUCT", product}, {"INTERFACE", interface_class}}};
}

class DeviceEventTest : public StationTest {
 protected:
  DeviceEventTest() {
    port->set_event_listener([this](const DeviceEvent& event) { events.push_back(event); });
  }
  std::unique_ptr<device::linux_backend::LinuxDevicePort> port = make_port();
  std::vector<DeviceEvent> events;
};

TEST_F(DeviceEventTest, VideoFunctionsArriveAndLeaveByTheirDevicePaths) {
  port->handle_uevent(interface_event("add", "1-1.2:1.0", "1b3f/2e02/100", "14/1/0"));
  // The folders go before the remove event is handled, so the path of the removal cannot be read
  // from sysfs any more.
  sysfs.remove("1-1.2:1.0");
  sysfs.remove("1-1.2");
  port->handle_uevent(interface_event("remove", "1-1.2:1.0", "1b3f/2e02/100", "14/1/0"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, DeviceEvent::Kind::kArrival);
  EXPECT_EQ(device::windows_device_path(events[0].function), kCameraPath);
  EXPECT_EQ(events[1].kind, DeviceEvent::Kind::kRemoval);
  EXPECT_EQ(device::windows_device_path(events[1].function), kCameraPath);
}

TEST_F(DeviceEventTest, RemovalOfASingleInterfaceDeviceKeepsThePathItWasSeenWith) {
  UsbDeviceSpec spec{.name = "2-2", .pid = 0x2E30, .device_address = 8, .product = "Bare", .interface_count = 1};
  sysfs.add_camera(spec, {{.name = "2-2:1.0", .driver = ""}}, {});
  std::vector<device::VideoInputDevice> listed;
  // No add event is sent here; this listing is the port's one sight of the device. The interface
  // count that keeps "mi_00" out of the path is not in the remove event.
  ASSERT_EQ(device::enumerate_video_inputs(*port, listed), kOk);
  sysfs.remove("2-2:1.0");
  sysfs.remove("2-2");
  port->handle_uevent(interface_event("remove", "2-2:1.0", "1b3f/2e30/100", "14/1/0"));
  ASSERT_EQ(events.size(), 1u);
  // Device 2-2 sorts after the station's 2-1, so it is the last one listed.
  EXPECT_EQ(device::windows_device_path(events[0].function), listed.back().device_path);
}

TEST_F(DeviceEventTest, OtherEventsAreNotDeviceChanges) {
  const Uevent ignored[] = {
      interface_event("bind", "1-1.2:1.0", "1b3f/2e02/100", "14/1/0"),    // the driver coming back
      interface_event("unbind", "1-1.2:1.0", "1b3f/2e02/100", "14/1/0"),  // our own detaching
      interface_event("add", "1-1.2:1.1", "1b3f/2e02/100", "14/2/0"),     // a streaming interface
      interface_event("add", "1-4:1.0", "46d/c31c/110", "3/1/1"),         // a keyboard
      interface_event("add", "1-1.2:1.0", "garbage", "14/1/0"),
      {"add", "usb", "usb_device", "1-1.2", {{"PRODUCT", "1b3f/2e02/100"}}},
  };
  for (const Uevent& event : ignored) port->handle_uevent(event);
  EXPECT_TRUE(events.empty());

  // An empty listener switches delivery off: the add event below would otherwise count as an
  // arrival, as in the first test.
  port->set_event_listener({});
  port->handle_uevent(interface_event("add", "1-1.2:1.0", "1b3f/2e02/100", "14/1/0"));
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace burnbox::testing
