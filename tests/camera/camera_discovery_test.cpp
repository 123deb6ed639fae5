#include <gtest/gtest.h>

#include "base/trace.h"
#include "camera/count_cameras.h"
#include "camera/get_info_by_path.h"
#include "fake_device_port.h"

namespace burnbox::camera {
namespace {

using device::SetupClass;
using testing::add_usb_camera;
using testing::FakeDevicePort;
using testing::UsbCameraSpec;

// Without a size for selector 3 the channel fails validation, although the filter still offers
// kernel streaming.
std::shared_ptr<testing::FakeFilter> no_extension_unit(std::shared_ptr<testing::FakeXu> xu) {
  xu->sizes.erase(3);
  return testing::ks_filter(xu);
}

// A tunnel-only filter that loses its tunnel has no transport left, which is traced differently
// from a failed validation.
std::shared_ptr<testing::FakeFilter> neither_topology_nor_tunnel(std::shared_ptr<testing::FakeXu> xu) {
  auto filter = testing::tunnel_only_filter(xu);
  filter->tun.reset();
  return filter;
}

TEST(CameraCountTest, CountsOnlyProgrammableUsbFirstInterfaces) {
  FakeDevicePort port;
  UsbCameraSpec uvc;
  add_usb_camera(port, uvc);
  UsbCameraSpec second_interface = uvc;
  second_interface.interface_number = 2;
  add_usb_camera(port, second_interface);
  UsbCameraSpec maker_driver{.instance_part = "7&11111111&0&0000"};
  add_usb_camera(port, maker_driver, testing::tunnel_only_filter);
  UsbCameraSpec foreign{.instance_part = "7&22222222&0&0000"};
  add_usb_camera(port, foreign, no_extension_unit);
  UsbCameraSpec bare{.instance_part = "7&33333333&0&0000"};
  add_usb_camera(port, bare, neither_topology_nor_tunnel);
  UsbCameraSpec unbindable{.instance_part = "7&44444444&0&0000"};
  add_usb_camera(port, unbindable);
  port.devices.back().filter.reset();
  // A virtual camera and a single-interface camera.
  device::UsbVideoFunction software_camera;
  software_camera.on_usb = false;
  software_camera.friendly_name = "Virtual";
  software_camera.function_instance = "0000&mi_00";
  testing::add_other_device(port, software_camera, testing::ks_filter(std::make_shared<testing::FakeXu>()));
  device::UsbVideoFunction single_interface;
  single_interface.vendor_id = 0x1B3F;
  single_interface.product_id = 0x0101;
  single_interface.composite = false;
  single_interface.friendly_name = "Single";
  single_interface.function_instance = "5&1&0&1";
  testing::add_other_device(port, single_interface, testing::ks_filter(std::make_shared<testing::FakeXu>()));

  CameraList list(port);
  uint32_t count = 99;
  trace_capture_begin();
  EXPECT_EQ(count_cameras(list, count), 0);
  std::string traced = trace_capture_end();
  ASSERT_EQ(count, 2u);
  auto entries = list.entries();
  EXPECT_EQ(entries[0].device_path, testing::device_path_of(uvc));
  EXPECT_EQ(entries[1].device_path, testing::device_path_of(maker_driver));
  EXPECT_EQ(entries[0].identity.port, 3);
  EXPECT_EQ(entries[0].friendly_name, "Bench Camera");
  EXPECT_NE(traced.find("howmany, skip mi_02"), std::string::npos);
  EXPECT_NE(traced.find(" virtual camera, find next."), std::string::npos);
  EXPECT_NE(traced.find("find extension unit fail"), std::string::npos);
  EXPECT_NE(traced.find("not belong to UVC and driver"), std::string::npos);
}

TEST(CameraCountTest, EmptyCategoryGivesOneAndEmptiesTheList) {
  FakeDevicePort port;
  add_usb_camera(port, {});
  CameraList list(port);
  uint32_t count = 0;
  ASSERT_EQ(count_cameras(list, count), 0);
  ASSERT_EQ(list.size(), 1u);
  // The enumeration now fails, while the removed camera's record stays behind. The call must still
  // reset the count from 7 and drop the entry left by the first count.
  port.devices.clear();
  count = 7;
  EXPECT_EQ(count_cameras(list, count), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_TRUE(list.filled());
}

TEST(GetInfoByPathTest, FillsIdentityFromTheCamerasRecords) {
  FakeDevicePort port;
  UsbCameraSpec spec{.vid = 0x1B3F, .pid = 0x2E02, .bcd = 0x0123};
  add_usb_camera(port, spec);
  CameraIdentity identity;
  ASSERT_EQ(get_info_by_path(port, identity, testing::device_path_of(spec)), 0);
  EXPECT_EQ(identity.vid, 0x1B3F);
  EXPECT_EQ(identity.pid, 0x2E02);
  EXPECT_EQ(identity.bcd_device, 0x0123);
  EXPECT_EQ(identity.port, 3);
  EXPECT_EQ(identity.interface_number, 0);
  // The hub is two parent steps away: from the interface to the composite device, then to the hub.
  EXPECT_EQ(identity.hub_id, spec.hub_id);
  // instance_id_of builds this id in upper case, so the lookup has to fold it to lower case.
  EXPECT_EQ(identity.device_id, "usb\\vid_1b3f&pid_2e02&mi_00\\7&2f1a3b4c&0&0000");
  EXPECT_EQ(identity.location, spec.location);
  EXPECT_TRUE(identity.friendly_name.empty());
}

TEST(GetInfoByPathTest, SecondInterfaceCountsItsPortFromTheFunction) {
  // The address is reduced by the interface number 2: 3 gives 1 and 2 gives 0. An address of 1 is
  // too small for that and stays 1, and 0x105 gives 3, its low byte 5 less 2.
  const std::pair<uint32_t, uint8_t> cases[] = {{3, 1}, {1, 1}, {2, 0}, {0x105, 3}};
  for (auto [address, expected] : cases) {
    FakeDevicePort port;
    UsbCameraSpec spec{.interface_number = 2, .address = address};
    add_usb_camera(port, spec);
    CameraIdentity identity;
    ASSERT_EQ(get_info_by_path(port, identity, testing::device_path_of(spec)), 0);
    EXPECT_EQ(identity.interface_number, 2);
    EXPECT_EQ(identity.port, expected) << address;
  }
}

TEST(GetInfoByPathTest, SearchesTheCameraClassWhenTheImageClassHasNoMatch) {
  FakeDevicePort port;
  UsbCameraSpec spec{.setup_class = SetupClass::kCamera};
  add_usb_camera(port, spec);
  CameraIdentity identity;
  ASSERT_EQ(get_info_by_path(port, identity, testing::device_path_of(spec)), 0);
  EXPECT_EQ(identity.port, 3);
  // Starting in the Camera class does not go back to the Image class.
  UsbCameraSpec image{.instance_part = "7&55555555&0&0000"};
  add_usb_camera(port, image);
  CameraIdentity none;
  // A missing match is still a 0, so callers must look at device_id to tell whether anything was
  // found.
  ASSERT_EQ(get_info_by_path(port, none, testing::device_path_of(image), SetupClass::kCamera), 0);
  EXPECT_TRUE(none.device_id.empty());
}

TEST(GetInfoByPathTest, UnmatchedOrUnreadableRecordsLeaveTheIdentityZeroed) {
  FakeDevicePort port;
  UsbCameraSpec spec;
  add_usb_camera(port, spec);
  CameraIdentity identity;
  EXPECT_EQ(get_info_by_path(port, identity, "\\\\?\\usb#vid_1b3f&pid_2e02&mi_00#9&99&0&0000#{x}"), 0);
  EXPECT_TRUE(identity.device_id.empty());

  port.devices[0].function.address.reset();
  EXPECT_EQ(get_info_by_path(port, identity, testing::device_path_of(spec)), 0);
  EXPECT_EQ(identity.port, 0);

  port.list_status = E_FAIL_STATUS;
  EXPECT_EQ(get_info_by_path(port, identity, "\\\\?\\usb#other"), 1);
}

}  // namespace
}  // namespace burnbox::camera
