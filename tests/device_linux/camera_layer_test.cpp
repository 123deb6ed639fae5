#include <gtest/gtest.h>

#include "camera/count_cameras.h"
#include "camera/hub_walk.h"
#include "device_linux/station_fixture.h"

namespace burnbox::testing {
namespace {

constexpr uint8_t kGetLen = 0x85;

// The camera layer's own discovery and hub walk on the station: the proof
// that the backend's ids, parents and hubs fit what that layer reads.
class CameraLayerTest : public StationTest {
 protected:
  // The control sizes that validate an extension unit (unit, interface 0).
  void answer_validation(uint8_t unit) {
    const std::pair<uint8_t, uint16_t> sizes[] = {{2, 2}, {3, 1}, {10, 1024}, {15, 1024}};
    for (auto [selector, size] : sizes) {
      opener.pipe->answer(kGetLen, static_cast<uint16_t>(selector << 8), static_cast<uint16_t>(unit << 8),
                          {.bytes = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)}});
    }
  }
  std::unique_ptr<device::linux_backend::LinuxDevicePort> port = make_port();
};

TEST_F(CameraLayerTest, CountsValidatedAndTunnelCamerasWithTheirHubsAndPorts) {
  answer_validation(4);  // primary unit of 1-1.2
  answer_validation(6);  // alternate unit of 1-3
  camera::CameraList list(*port);
  uint32_t count = 0;
  ASSERT_EQ(camera::count_cameras(list, count), kOk);
  ASSERT_EQ(count, 3u);  // not the second function of 1-3
  auto entries = list.entries();
  struct Expected {
    std::string path;
    std::string hub;
    uint8_t port;
    uint16_t pid;
  } expected[] = {
      {kCameraPath, "1-1", 2, 0x2E02}, {kDualFirstPath, "usb1", 3, 0x2E10}, {kTunnelPath, "usb2", 1, 0x0B30}};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].device_path, expected[i].path);
    EXPECT_EQ(entries[i].identity.hub_id, expected[i].hub) << i;
    EXPECT_EQ(entries[i].identity.port, expected[i].port) << i;
    EXPECT_EQ(entries[i].identity.interface_number, 0) << i;
    EXPECT_EQ(entries[i].identity.vid, 0x1B3F) << i;
    EXPECT_EQ(entries[i].identity.pid, expected[i].pid) << i;
  }
  EXPECT_EQ(entries[0].identity.device_id, "usb\\vid_1b3f&pid_2e02&mi_00\\6&1-1.2&0&0000");
}

TEST_F(CameraLayerTest, HubWalkReadsTheStringsOfTheCameraOnItsHubAndPort) {
  camera::HubWalkResult result;
  ASSERT_EQ(camera::read_device_strings_via_hub(*port, 2, 0x1B3F, 0x2E02, "1-1", result), kOk);
  EXPECT_EQ(result.manufacturer, "Maker");
  EXPECT_EQ(result.product, "Line Camera");
  EXPECT_EQ(result.serial, "SN0001");
  EXPECT_EQ(result.bcd_device, 0x0100);

  // Port 2 of another hub ("1-1" is inside "1-1.2", so the test is equality).
  camera::HubWalkResult elsewhere;
  ASSERT_EQ(camera::read_device_strings_via_hub(*port, 2, 0, 0, "1-1.2", elsewhere), kOk);
  EXPECT_EQ(elsewhere.vid, 0);
  EXPECT_EQ(elsewhere.product, "");
}

}  // namespace
}  // namespace burnbox::testing
