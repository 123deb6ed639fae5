/*
 * Checks how the port turns a sysfs tree into Windows-style device paths, instance ids and parent
 * links. Each test builds a port over the station's tree, sometimes with a fifth camera "2-2"
 * added, then compares the listings entry by entry. The expected indexes rest on bus order: 1-1.2,
 * the two functions of 1-3, 2-1, then 2-2. Later tests cover a listed function whose device has
 * been swapped, and roots without any USB tree.
 */
#include <gtest/gtest.h>

#include "base/protocol.h"
#include "base/text.h"
#include "device/linux/linux_device_port.h"
#include "device/windows_device_view.h"
#include "device_linux/station_fixture.h"

namespace burnbox::testing {
namespace {

using device::DeviceRecord;
using device::SetupClass;
using device::VideoInputDevice;

TEST_F(StationTest, ListsEveryVideoFunctionOnceInBusOrder) {
  auto port = make_port();
  std::vector<VideoInputDevice> devices;
  ASSERT_EQ(device::enumerate_video_inputs(*port, devices), kOk);
  // One function on 1-1.2, two on 1-3 and one on 2-1 make four, although 1-1.2 alone has two video
  // nodes.
  ASSERT_EQ(devices.size(), 4u);  // not the keyboard; one entry per function, not per video node
  EXPECT_EQ(devices[0].device_path, kCameraPath);
  EXPECT_EQ(devices[0].friendly_name, "Line Camera");
  EXPECT_EQ(devices[1].device_path, kDualFirstPath);
  EXPECT_EQ(devices[2].device_path, kDualSecondPath);
  EXPECT_EQ(devices[3].device_path, kTunnelPath);
  EXPECT_EQ(devices[3].friendly_name, "USB Video Device");  // no product string, no video node
}

TEST_F(StationTest, FriendlyNameFallsBackToTheCardName) {
  UsbDeviceSpec spec{.name = "2-2", .pid = 0x2E20, .device_address = 7, .product = ""};
  // With an empty product string the name comes from the video node's V4L2 card name. The tunnel
  // camera above has neither, which leads to the generic name.
  sysfs.add_camera(spec, {{.name = "2-2:1.0", .video_nodes = {"video9"}, .card_name = "UVC Camera (1b3f:2e20)"}}, {});
  auto port = make_port();
  std::vector<VideoInputDevice> devices;
  ASSERT_EQ(device::enumerate_video_inputs(*port, devices), kOk);
  ASSERT_EQ(devices.size(), 5u);
  EXPECT_EQ(devices[4].friendly_name, "UVC Camera (1b3f:2e20)");
}

TEST_F(StationTest, RecordsCarryWindowsFormIdsAndThePortOnTheParentHub) {
  auto port = make_port();
  std::vector<DeviceRecord> records;
  ASSERT_EQ(device::present_devices(*port, SetupClass::kImage, records), kOk);
  ASSERT_EQ(records.size(), 4u);

  // The sysfs name "1-1.2" is embedded in the id, which keeps two cameras of the same model apart.
  // The interface number shows twice, as MI_00 and as the final 0000; for interface 2 below, both
  // read 2.
  EXPECT_EQ(records[0].instance_id, "USB\\VID_1B3F&PID_2E02&MI_00\\6&1-1.2&0&0000");
  EXPECT_EQ(records[0].hardware_ids,
            (std::vector<std::string>{"USB\\VID_1B3F&PID_2E02&REV_0100&MI_00", "USB\\VID_1B3F&PID_2E02&MI_00"}));
  // The address is the last port in the sysfs name: 2 for "1-1.2", and 3 for "1-3" below.
  EXPECT_EQ(records[0].address, 2u);
  // Ports 1 and 2 of "1-1.2" fill the second and third groups; the unused port groups stay 000.
  EXPECT_EQ(records[0].location, "0001.001.002.000.000.000.000.000");
  EXPECT_EQ(records[0].friendly_name, "Line Camera");

  EXPECT_EQ(records[2].instance_id, "USB\\VID_1B3F&PID_2E10&MI_02\\6&1-3&0&0002");
  EXPECT_EQ(records[2].hardware_ids[0], "USB\\VID_1B3F&PID_2E10&REV_0205&MI_02");
  EXPECT_EQ(records[2].address, 3u);

  std::vector<DeviceRecord> camera_class;
  // A class without members is an empty success, not a failure.
  EXPECT_EQ(device::present_devices(*port, SetupClass::kCamera, camera_class), kOk);
  EXPECT_TRUE(camera_class.empty());
}

// The camera layer matches a device path to its record by these text tests.
TEST_F(StationTest, EachPathContainsItsOwnRecordsInstanceIdAndNoOther) {
  auto port = make_port();
  std::vector<VideoInputDevice> devices;
  std::vector<DeviceRecord> records;
  ASSERT_EQ(device::enumerate_video_inputs(*port, devices), kOk);
  ASSERT_EQ(device::present_devices(*port, SetupClass::kImage, records), kOk);
  for (const VideoInputDevice& device : devices) {
    // A path separates its parts with '#' and is in lower case, while an instance id uses
    // backslashes and upper case. After both conversions
    // "usb#vid_1b3f&pid_2e10&mi_02#6&1-3&0&0002" contains the id of its record.
    std::string converted = replace_all(device.device_path, '#', '\\');
    int matches = 0;
    for (const DeviceRecord& record : records) {
      // Matches are counted rather than stopped at the first, so a path that also fits another
      // record's id fails the test. The two functions of 1-3 are the close case: they differ only
      // in the interface number.
      if (converted.find(to_lower_ascii(record.instance_id)) != std::string::npos) ++matches;
    }
    EXPECT_EQ(matches, 1) << device.device_path;
    // Characters 4 to 6 say "usb"; interface 0 paths carry "&mi_00#".
    EXPECT_EQ(device.device_path.substr(4, 3), "usb");
  }
  EXPECT_NE(devices[0].device_path.find("&mi_00#"), std::string::npos);
  EXPECT_EQ(devices[2].device_path.find("&mi_00#"), std::string::npos);
}

TEST_F(StationTest, ParentsLeadFromTheFunctionThroughItsDeviceToTheHubs) {
  auto port = make_port();
  // The climb goes from function to device, to hub 1-1, to usb1, and ends there with nullopt.
  // Functions and devices have Windows-form ids, while hubs go by their plain sysfs names.
  auto device = device::parent_instance_id(*port, "USB\\VID_1B3F&PID_2E02&MI_00\\6&1-1.2&0&0000");
  ASSERT_TRUE(device);
  EXPECT_EQ(*device, "USB\\VID_1B3F&PID_2E02\\1-1.2");
  auto hub = device::parent_instance_id(*port, *device);
  ASSERT_TRUE(hub);
  EXPECT_EQ(*hub, "1-1");
  EXPECT_EQ(device::parent_instance_id(*port, *hub), "usb1");
  EXPECT_EQ(device::parent_instance_id(*port, "usb1"), std::nullopt);

  // Lower-cased ids are found too; a camera on a root hub has the root hub as
  // grandparent.
  auto dual = device::parent_instance_id(*port, "usb\\vid_1b3f&pid_2e10&mi_02\\6&1-3&0&0002");
  ASSERT_TRUE(dual);
  EXPECT_EQ(device::parent_instance_id(*port, *dual), "usb1");
  // An id that fits no device in the tree gives nullopt, the same answer as for a root hub.
  EXPECT_EQ(device::parent_instance_id(*port, "USB\\VID_1B3F&PID_9999\\1-9"), std::nullopt);
}

TEST_F(StationTest, SingleInterfaceDeviceHasNoInterfacePart) {
  UsbDeviceSpec spec{.name = "2-2", .pid = 0x2E30, .device_address = 8, .product = "Bare", .interface_count = 1};
  sysfs.add_camera(spec, {{.name = "2-2:1.0", .driver = ""}}, {});
  auto port = make_port();
  std::vector<DeviceRecord> records;
  ASSERT_EQ(device::present_devices(*port, SetupClass::kImage, records), kOk);
  ASSERT_EQ(records.size(), 5u);
  // With one interface, the function and the device are the same node. The id therefore drops both
  // MI_00 and the "6&...&0&0000" wrapping and ends in the bare sysfs name, and its parent below is
  // already the root hub.
  EXPECT_EQ(records[4].instance_id, "USB\\VID_1B3F&PID_2E30\\2-2");
  EXPECT_EQ(records[4].hardware_ids[0], "USB\\VID_1B3F&PID_2E30&REV_0100");
  EXPECT_EQ(device::parent_instance_id(*port, records[4].instance_id), "usb2");
  std::vector<VideoInputDevice> devices;
  ASSERT_EQ(device::enumerate_video_inputs(*port, devices), kOk);
  EXPECT_EQ(devices[4].device_path, "\\\\?\\usb#vid_1b3f&pid_2e30#2-2#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");
}

TEST_F(StationTest, ListedFunctionsCarryTheirPortPathAndExtensionUnits) {
  auto port = make_port();
  std::vector<device::UsbVideoFunction> listed;
  ASSERT_EQ(port->list_video_functions(listed), kOk);
  ASSERT_EQ(listed.size(), 4u);
  // Ports run from the root hub down to the device, while hubs run the other way, nearest first:
  // "1-1.2" gives ports 1, 2 and hubs "1-1", "usb1".
  EXPECT_EQ(listed[0].ports, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(listed[0].hubs, (std::vector<std::string>{"1-1", "usb1"}));
  EXPECT_EQ(listed[0].extension_units,
            (std::vector<device::ExtensionUnitInfo>{{3, kOtherUnitGuid}, {4, protocol::kXuPrimaryGuid}}));
  EXPECT_EQ(listed[3].extension_units, (std::vector<device::ExtensionUnitInfo>{{5, protocol::kXuPrimaryGuid}}));
}

// A camera listed before another one took its place (a new device on the
// same port, with other ids) is not opened as that other camera.
TEST_F(StationTest, AListedFunctionOpensOnlyWhileItsDeviceIsTheOneListed) {
  UsbDeviceSpec spec{.name = "2-2", .pid = 0x2E20, .device_address = 7, .product = "First"};
  sysfs.add_camera(spec, {{.name = "2-2:1.0", .video_nodes = {"video9"}}}, {});
  auto port = make_port();
  std::vector<device::UsbVideoFunction> listed;
  ASSERT_EQ(port->list_video_functions(listed), kOk);
  ASSERT_EQ(listed.size(), 5u);
  // A copy is needed because the second listing below overwrites the vector.
  const device::UsbVideoFunction first = listed[4];
  EXPECT_EQ(first.key, "2-2:1.0");
  EXPECT_EQ(first.ports, (std::vector<uint8_t>{2}));
  EXPECT_EQ(first.hubs, (std::vector<std::string>{"usb2"}));

  sysfs.remove("2-2:1.0");
  sysfs.remove("2-2");
  // Only the product id changes. The key "2-2:1.0", the port and the node video9 stay the same, so
  // a check on the name alone would open the wrong camera.
  spec.pid = 0x2E21;
  sysfs.add_camera(spec, {{.name = "2-2:1.0", .video_nodes = {"video9"}}}, {});
  EXPECT_EQ(port->open_controls(first), nullptr);
  EXPECT_EQ(port->open_preview(first), nullptr);
  // The refusal comes before any pipe is opened, so the new camera is not touched.
  EXPECT_TRUE(opener.opened.empty());

  ASSERT_EQ(port->list_video_functions(listed), kOk);
  // The same port opens the new camera once it is listed afresh, so the refusal above was due to
  // the old entry alone.
  EXPECT_NE(port->open_controls(listed[4]), nullptr);
}

TEST_F(EnvTest, MachineWithoutUsbListsNothingAndOpensNothing) {
  for (const char* root : {"empty-sys", "missing-sys"}) {
    // The first root exists but is empty, the second is never created; both must give the same
    // answers.
    if (std::string(root) == "empty-sys") std::filesystem::create_directories(env.root() / root);
    device::linux_backend::Machine machine;
    machine.sysfs_root = env.root() / root;
    machine.dev_root = (env.root() / "dev").string();
    machine.listen_to_udev = false;
    device::linux_backend::LinuxDevicePort port(machine);

    // The vector starts with an old entry to show that a failing call still clears its output.
    std::vector<VideoInputDevice> devices{{"stale", "stale"}};
    // Having no video input is a failure here, while the record and root hub listings below report
    // success with nothing in them.
    EXPECT_EQ(device::enumerate_video_inputs(port, devices), kFail);
    EXPECT_TRUE(devices.empty());
    std::vector<DeviceRecord> records;
    EXPECT_EQ(device::present_devices(port, SetupClass::kImage, records), kOk);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(device::bind_capture_filter(port, {kCameraPath, "x"}), nullptr);
    EXPECT_EQ(device::open_video_source(port, {kCameraPath, "x"}), nullptr);
    std::vector<std::unique_ptr<device::Hub>> roots;
    EXPECT_EQ(port.open_root_hubs(roots), kOk);
    EXPECT_TRUE(roots.empty());
    EXPECT_EQ(device::parent_instance_id(port, "1-1"), std::nullopt);
    EXPECT_TRUE(port.uses_real_hardware());
  }
}

}  // namespace
}  // namespace burnbox::testing
