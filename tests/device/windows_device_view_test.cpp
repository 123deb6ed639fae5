/*
 * Checks the Windows-style view of video functions: the path, instance and hardware id strings
 * built from a UsbVideoFunction, and the lookups that go from such a string back to a function of
 * a port. ListingPort supplies the function list and its status, and notes the key of each
 * function it is asked to open. The builder functions describe a composite camera, a
 * single-interface camera and a software source, and the tests either format them directly or put
 * them in the port and query it.
 */
#include "device/windows_device_view.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace burnbox::device {
namespace {

// A port that lists the functions it is given and opens nothing.
class ListingPort final : public DevicePort {
 public:
  // Fills the list even when list_status is a failure. Callers therefore have to go by the status
  // and not by the contents, which the last test depends on.
  Status list_video_functions(std::vector<UsbVideoFunction>& out) override {
    out = functions;
    return list_status;
  }
  // Returns null even for a listed function, so a null result alone does not show whether the
  // lookup matched. The opened list does.
  std::shared_ptr<CaptureFilter> open_controls(const UsbVideoFunction& function) override {
    opened.push_back(function.key);
    return nullptr;
  }
  std::unique_ptr<VideoSource> open_preview(const UsbVideoFunction& function) override {
    opened.push_back(function.key);
    return nullptr;
  }
  Status open_root_hubs(std::vector<std::unique_ptr<Hub>>& out) override {
    out.clear();
    return kOk;
  }
  void set_event_listener(DeviceEventListener) override {}
  bool uses_real_hardware() const override { return false; }

  std::vector<UsbVideoFunction> functions;
  Status list_status = kOk;
  std::vector<std::string> opened;
};

// The hubs run from the nearest one up to the root, and the parent lookup walks them in that
// order. Interface 2 becomes the MI_02 part of the ids, and bcd_device 0x0105 becomes REV_0105.
UsbVideoFunction composite_function() {
  UsbVideoFunction f;
  f.key = "camera";
  f.ports = {4, 2};
  f.hubs = {"USB\\VID_05E3&PID_0608\\5&1C2D3E4F&0&4", "ROOT-HUB"};
  f.vendor_id = 0x1B3F;
  f.product_id = 0x2E02;
  f.bcd_device = 0x0105;
  f.interface_number = 2;
  f.friendly_name = "Line Camera";
  f.function_instance = "7&2F1A3B4C&0&0002";
  f.device_instance = "6&11AA&0&2";
  return f;
}

// Keeps the device_instance copied from the composite camera, but with composite off it appears in
// none of the expected ids: the function is the USB device itself, so its USB device id is empty.
UsbVideoFunction single_interface_function() {
  UsbVideoFunction f = composite_function();
  f.key = "bare";
  f.composite = false;
  f.interface_number = 0;
  f.function_instance = "1-4.3";
  return f;
}

// Off USB there is no device or hub in between, so the first entry of hubs is the direct parent of
// the function.
UsbVideoFunction software_function() {
  UsbVideoFunction f;
  f.key = "software";
  f.on_usb = false;
  f.hubs = {"HTREE\\ROOT\\0"};
  f.function_instance = "0007";
  return f;
}

TEST(WindowsDeviceView, IdsOfEachKindOfFunction) {
  struct Case {
    UsbVideoFunction function;
    const char* path;
    const char* instance_id;
    const char* usb_device_id;
    std::vector<std::string> hardware_ids;
  };
  // The device path is the instance id in lower case with each backslash turned into #, between a
  // fixed prefix and a braced GUID with \global. USB\VID_1B3F&PID_2E02\1-4.3 thus becomes
  // usb#vid_1b3f&pid_2e02#1-4.3. Hardware ids go from specific to general, so the one with REV
  // comes first.
  const Case cases[] = {
      {composite_function(),
       "\\\\?\\usb#vid_1b3f&pid_2e02&mi_02#7&2f1a3b4c&0&0002#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global",
       "USB\\VID_1B3F&PID_2E02&MI_02\\7&2F1A3B4C&0&0002",
       "USB\\VID_1B3F&PID_2E02\\6&11AA&0&2",
       {"USB\\VID_1B3F&PID_2E02&REV_0105&MI_02", "USB\\VID_1B3F&PID_2E02&MI_02"}},
      {single_interface_function(),
       "\\\\?\\usb#vid_1b3f&pid_2e02#1-4.3#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global",
       "USB\\VID_1B3F&PID_2E02\\1-4.3",
       "",
       {"USB\\VID_1B3F&PID_2E02&REV_0105", "USB\\VID_1B3F&PID_2E02"}},
      {software_function(),
       "\\\\?\\root#image#0007#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global",
       "ROOT\\IMAGE\\0007",
       "",
       {"ROOT\\IMAGE"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows_device_path(c.function), c.path);
    EXPECT_EQ(windows_instance_id(c.function), c.instance_id);
    EXPECT_EQ(windows_usb_device_id(c.function), c.usb_device_id);
    EXPECT_EQ(windows_hardware_ids(c.function), c.hardware_ids) << c.instance_id;
  }
}

TEST(WindowsDeviceView, ParentsLeadThroughTheUsbDeviceToTheHubsAndEndAtTheTop) {
  ListingPort port;
  port.functions = {composite_function(), single_interface_function(), software_function()};
  const std::string hub = "USB\\VID_05E3&PID_0608\\5&1C2D3E4F&0&4";
  // Queried in lower case and answered in upper case: ids match without regard to case, and the
  // answer has the stored spelling.
  EXPECT_EQ(parent_instance_id(port, "usb\\vid_1b3f&pid_2e02&mi_02\\7&2f1a3b4c&0&0002"),
            "USB\\VID_1B3F&PID_2E02\\6&11AA&0&2");
  // For the composite camera the USB device is a step of its own between function and hub. The
  // single-interface camera below reaches the same hub in one step.
  EXPECT_EQ(parent_instance_id(port, "USB\\VID_1B3F&PID_2E02\\6&11AA&0&2"), hub);
  EXPECT_EQ(parent_instance_id(port, "USB\\VID_1B3F&PID_2E02\\1-4.3"), hub);
  EXPECT_EQ(parent_instance_id(port, hub), "ROOT-HUB");
  // The top of the chain and an id that no listed function explains both answer nullopt, so a
  // caller cannot tell them apart.
  EXPECT_EQ(parent_instance_id(port, "ROOT-HUB"), std::nullopt);
  EXPECT_EQ(parent_instance_id(port, "ROOT\\IMAGE\\0007"), "HTREE\\ROOT\\0");
  EXPECT_EQ(parent_instance_id(port, "USB\\VID_1B3F&PID_9999\\1-9"), std::nullopt);
}

TEST(WindowsDeviceView, ListsRecordsByClassAndOpensOnlyListedFunctions) {
  ListingPort port;
  UsbVideoFunction camera_class = single_interface_function();
  camera_class.setup_class = SetupClass::kCamera;
  camera_class.address.reset();
  UsbVideoFunction listed_apart = composite_function();
  listed_apart.listed_name = "Listed Name";
  listed_apart.address = 4;
  port.functions = {listed_apart, camera_class};

  std::vector<VideoInputDevice> devices;
  ASSERT_EQ(enumerate_video_inputs(port, devices), kOk);
  ASSERT_EQ(devices.size(), 2u);
  // Video inputs prefer listed_name and fall back to friendly_name. The device records below show
  // friendly_name for the same function.
  EXPECT_EQ(devices[0].friendly_name, "Listed Name");
  EXPECT_EQ(devices[1].friendly_name, "Line Camera");

  std::vector<DeviceRecord> records;
  ASSERT_EQ(present_devices(port, SetupClass::kImage, records), kOk);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].friendly_name, "Line Camera");
  EXPECT_EQ(records[0].address, 4u);
  // The vector still holds the image record, so a size of 1 shows that the call replaces the
  // contents instead of adding to them.
  ASSERT_EQ(present_devices(port, SetupClass::kCamera, records), kOk);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].address, std::nullopt);

  EXPECT_EQ(bind_capture_filter(port, {"\\\\?\\usb#vid_1b3f&pid_2e02#elsewhere#{x}\\global", ""}), nullptr);
  EXPECT_TRUE(port.opened.empty());
  // An upper-case path still finds its function. The null comes from the port's open_preview, and
  // the recorded key proves that the right one was reached.
  EXPECT_EQ(open_video_source(port, {to_upper_ascii(devices[1].device_path), ""}), nullptr);
  EXPECT_EQ(port.opened, std::vector<std::string>{"bare"});
}

TEST(WindowsDeviceView, APortThatCannotListHasNoDevicesAndSaysSo) {
  ListingPort port;
  port.functions = {composite_function()};
  port.list_status = E_FAIL_STATUS;
  // Starts with a stale entry to show that a failed listing also clears the caller's vector.
  std::vector<VideoInputDevice> devices{{"stale", "stale"}};
  EXPECT_EQ(enumerate_video_inputs(port, devices), kFail);
  EXPECT_TRUE(devices.empty());
  std::vector<DeviceRecord> records;
  // The port's own status is passed on here, while enumerate_video_inputs answers kFail for a
  // failed listing and for an empty one.
  EXPECT_EQ(present_devices(port, SetupClass::kImage, records), E_FAIL_STATUS);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(parent_instance_id(port, windows_instance_id(composite_function())), std::nullopt);

  port.list_status = kOk;
  port.functions.clear();
  EXPECT_EQ(enumerate_video_inputs(port, devices), kFail);
}

}  // namespace
}  // namespace burnbox::device
