/*
 * Fills the sysfs tree that the station tests share and wires a Machine to it. The constructor
 * adds root hubs, a hub, cameras and a keyboard, and machine() then points the port at those
 * folders, the fake pipe opener and the notice list.
 */
#include "device_linux/station_fixture.h"

#include "base/protocol.h"

namespace burnbox::testing {

StationTest::StationTest() {
  sysfs.add_root_hub(1, 4);
  sysfs.add_root_hub(2, 2);
  sysfs.add_hub("1-1", 4, 2);

  UsbDeviceSpec camera{.name = "1-1.2", .device_address = 5, .product = "Line Camera"};
  sysfs.add_camera(camera, {{.name = "1-1.2:1.0", .video_nodes = {"video0", "video1"}, .card_name = "Line Camera"}},
                   {{3, kOtherUnitGuid}, {4, protocol::kXuPrimaryGuid}});

  // Four interfaces, because each of the two control interfaces, 0 and 2, is followed by a
  // streaming one. Both control interfaces get unit 6.
  UsbDeviceSpec dual{
      .name = "1-3", .pid = 0x2E10, .bcd = 0x0205, .device_address = 3, .product = "Dual Camera", .interface_count = 4};
  sysfs.add_camera(dual,
                   {{.name = "1-3:1.0", .number = 0, .video_nodes = {"video2", "video3"}},
                    {.name = "1-3:1.2", .number = 2, .video_nodes = {"video4"}}},
                   {{6, protocol::kXuAlternateGuid}});

  // Built without add_camera, so it has no video interface and must stay out of camera lists.
  sysfs.add_device({.name = "1-4",
                    .vid = 0x046D,
                    .pid = 0xC31C,
                    .device_class = 0,
                    .device_address = 4,
                    .product = "USB Keyboard",
                    .interface_count = 1});
  sysfs.add_interface({.name = "1-4:1.0", .interface_class = 0x03, .subclass = 0x01, .driver = "usbhid"});

  // The empty driver name leaves out the driver link.
  UsbDeviceSpec tunnel{.name = "2-1", .pid = 0x0B30, .device_address = 2, .product = ""};
  sysfs.add_camera(tunnel, {{.name = "2-1:1.0", .driver = ""}}, {{5, protocol::kXuPrimaryGuid}});
}

// The callbacks point into this fixture, so a port made from the Machine must not outlive it.
device::linux_backend::Machine StationTest::machine() {
  device::linux_backend::Machine m;
  m.sysfs_root = sysfs.sysfs_root();
  m.dev_root = sysfs.dev_root();
  m.open_pipe = opener.function();
  m.notify = [this](const std::string& message) { notices.push_back(message); };
  m.listen_to_udev = false;
  return m;
}

}  // namespace burnbox::testing
