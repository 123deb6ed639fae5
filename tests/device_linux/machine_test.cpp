#include <gtest/gtest.h>

#include <cerrno>

#include "device/linux/libusb_pipe.h"
#include "device_linux/station_fixture.h"

namespace burnbox::testing {
namespace {

using device::linux_backend::open_libusb_pipe;

// What can be checked of the machine's own seams without a camera.
TEST_F(EnvTest, UsbPipeOfAMissingOrForeignNodeFailsWithItsErrno) {
  int error = 0;
  EXPECT_EQ(open_libusb_pipe((env.root() / "dev/bus/usb/001/004").string(), 0, error), nullptr);
  EXPECT_EQ(error, ENOENT);
  auto not_usbfs = env.write_file("dev/bus/usb/001/005", "not a device");
  error = 0;
  EXPECT_EQ(open_libusb_pipe(not_usbfs.string(), 0, error), nullptr);
  EXPECT_NE(error, 0);
}

TEST_F(StationTest, EventListenerStartsAndStopsWhetherOrNotUdevCanBeHeard) {
  auto m = machine();
  m.listen_to_udev = true;
  device::linux_backend::LinuxDevicePort port(m);
  port.set_event_listener([](const device::DeviceEvent&) {});
  port.set_event_listener([](const device::DeviceEvent&) {});
  port.set_event_listener({});
  port.set_event_listener([](const device::DeviceEvent&) {});
  // The port stops listening when it goes.
}

}  // namespace
}  // namespace burnbox::testing
