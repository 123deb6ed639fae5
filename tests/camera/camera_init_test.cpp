#include <gtest/gtest.h>

#include "camera/camera.h"
#include "camera/count_cameras.h"
#include "camera/register_map.h"
#include "fake_device_port.h"

namespace burnbox::camera {
namespace {

using testing::add_usb_camera;
using testing::FakeDevicePort;
using testing::UsbCameraSpec;

// The list keeps working on this port object, so port has to be declared, and thereby constructed,
// before list.
class CameraInitTest : public ::testing::Test {
 protected:
  FakeDevicePort port;
  CameraList list{port};
};

TEST_F(CameraInitTest, OpensListedCameraAndDecidesItsFamily) {
  add_usb_camera(port, {.friendly_name = "Lynx Cam", .chip_identity = 0xC5});
  Camera cam(list);
  ASSERT_EQ(cam.open(camera::FamilyCode::kAny, 0), 0);
  EXPECT_TRUE(list.filled());
  FamilyCode family = FamilyCode::kUndecided;
  ASSERT_EQ(cam.read_family(family), 0);
  EXPECT_EQ(camera::letter(family), 'k');
  EXPECT_EQ(cam.engine->friendly_name, "Lynx Cam");
  // The path depends on ids, interface and instance part, so a default spec gives the same path
  // despite the other name and chip identity.
  EXPECT_EQ(cam.engine->device_path, testing::device_path_of({}));
  EXPECT_EQ(cam.engine->channel->transport, XuTransport::kKs);
  EXPECT_EQ(cam.engine->tunnel, nullptr);
  // Opening alone leaves the job side unset; publish below hands it the engine and shares the
  // channel with the second engine.
  EXPECT_EQ(cam.job_engine, nullptr);

  cam.publish();
  EXPECT_EQ(cam.job_engine, cam.engine.get());
  EXPECT_EQ(cam.second_engine.channel, cam.engine->channel);
  uint8_t value = 0;
  EXPECT_EQ(cam.read_register(camera::reg::kChipIdentity, value), 0);
  EXPECT_EQ(value, 0xC5);

  EXPECT_EQ(cam.close(), 0);
  EXPECT_EQ(cam.engine, nullptr);
  EXPECT_EQ(cam.job_engine, nullptr);
  EXPECT_EQ(cam.second_engine.channel, nullptr);
  // After close a register read is refused with 1, and the same object can then be opened again.
  EXPECT_EQ(cam.read_register(camera::reg::kChipIdentity, value), 1);
  ASSERT_EQ(cam.open(camera::FamilyCode::kK, 0), 0);
}

TEST_F(CameraInitTest, RefusesRequestsOutsideTheRequestableFamilies) {
  add_usb_camera(port, {});
  Camera cam(list);
  // Letters outside the families, as a corrupt request would carry them.
  for (char code : {'d', 'o', 'a', 'z'}) EXPECT_EQ(cam.open(static_cast<FamilyCode>(code), 0), 160) << code;
  // No bind was made, so the request is refused with 160 before any camera is touched.
  EXPECT_EQ(port.binds, 0);
}

TEST_F(CameraInitTest, IndexBeyondTheListOpensTheFirstCameraOfTheWantedFamily) {
  add_usb_camera(port, {.instance_part = "7&a1&0&0000", .chip_identity = 0xC5});
  add_usb_camera(port, {.instance_part = "7&a2&0&0000", .chip_identity = 0x61});
  Camera cam(list);
  // Index 99 is past the two entries. Chip identity 0xC5 belongs to family k, so the search goes
  // on to 0x61, which is family f.
  ASSERT_EQ(cam.open(camera::FamilyCode::kF, 99), 0);
  EXPECT_EQ(cam.engine->device_path, testing::device_path_of({.instance_part = "7&a2&0&0000"}));
  EXPECT_EQ(cam.engine->channel->cs_hold_value, 2);
  EXPECT_EQ(cam.open(camera::FamilyCode::kJ, 99), 1);
}

TEST_F(CameraInitTest, ReplugedCameraIsFoundAgainByHubPortAndInterface) {
  add_usb_camera(port, {.address = 1, .instance_part = "7&b0&0&0000"});
  add_usb_camera(port, {.address = 2, .instance_part = "7&b1&0&0000", .chip_identity = 0xD2});
  uint32_t count = 0;
  ASSERT_EQ(count_cameras(list, count), 0);
  ASSERT_EQ(count, 2u);
  // The second camera comes back on the same port as a new device instance.
  port = FakeDevicePort();
  add_usb_camera(port, {.address = 1, .instance_part = "7&b0&0&0000"});
  add_usb_camera(port, {.address = 2, .instance_part = "8&c7&0&0000", .chip_identity = 0xD2});
  Camera cam(list);
  ASSERT_EQ(cam.open(camera::FamilyCode::kM, 1), 0);
  EXPECT_EQ(cam.engine->device_path, testing::device_path_of({.instance_part = "8&c7&0&0000"}));
  // On another port it is not the listed camera.
  port.devices[1].function.address = 4;
  EXPECT_EQ(cam.open(camera::FamilyCode::kM, 1), 1);
}

TEST_F(CameraInitTest, FailedValidationEndsTheSearchAfterOneRetry) {
  add_usb_camera(port, {.instance_part = "7&c0&0&0000"});
  add_usb_camera(port, {.instance_part = "7&c1&0&0000"});
  uint32_t count = 0;
  ASSERT_EQ(count_cameras(list, count), 0);
  // The filter shares this unit with the device entry, so the change reaches the next bind. It
  // comes after counting because the camera would otherwise not be listed.
  port.devices[0].xu->sizes.erase(3);
  Camera cam(list);
  // Counting has bound filters too, so the counter restarts here. The 2 below is the first try and
  // its retry; the intact second camera is not tried, even for kAny.
  port.binds = 0;
  EXPECT_EQ(cam.open(camera::FamilyCode::kAny, 0), 1);
  EXPECT_EQ(port.binds, 2);
  EXPECT_EQ(cam.engine->filter, nullptr);
}

TEST_F(CameraInitTest, FilterWithoutTransportIsPassedOver) {
  add_usb_camera(port, {.instance_part = "7&d0&0&0000"}, [](std::shared_ptr<testing::FakeXu> xu) {
    auto filter = testing::tunnel_only_filter(xu);
    filter->tun.reset();
    return filter;
  });
  add_usb_camera(port, {.instance_part = "7&d1&0&0000", .chip_identity = 0x07});
  Camera cam(list);
  // Chip identity 0x07 satisfies a request for kN, although the channel then reports the letter d,
  // which cannot be requested itself.
  ASSERT_EQ(cam.open(camera::FamilyCode::kN, 5), 0);
  EXPECT_EQ(cam.engine->device_path, testing::device_path_of({.instance_part = "7&d1&0&0000"}));
  EXPECT_EQ(camera::letter(cam.engine->channel->family), 'd');
}

TEST_F(CameraInitTest, RefusedTunnelCameraLeavesNothingToTheNext) {
  auto first =
      add_usb_camera(port, {.instance_part = "7&e0&0&0000", .chip_identity = 0xC5}, testing::tunnel_only_filter);
  auto second =
      add_usb_camera(port, {.instance_part = "7&e1&0&0000", .chip_identity = 0x95}, testing::tunnel_only_filter);
  Camera cam(list);
  ASSERT_EQ(cam.open(camera::FamilyCode::kG, 7), 0);
  EXPECT_EQ(cam.engine->channel->transport, XuTransport::kTunnel);
  // The channel must hold the second camera's tunnel; one kept from the refused first camera would
  // send later transfers to the wrong device.
  EXPECT_EQ(cam.engine->channel->tunnel, port.devices[1].filter->tun);
  EXPECT_EQ(cam.engine->tunnel, nullptr);
  EXPECT_EQ(camera::letter(cam.engine->channel->family), 'g');
  EXPECT_EQ(first->log.size(), 2u);  // only its chip identity was read
}

TEST_F(CameraInitTest, SecondInitWithoutReleaseKeepsEngineAndChannel) {
  add_usb_camera(port, {}, testing::ks_tunnel_filter);
  Camera cam(list);
  ASSERT_EQ(cam.open(camera::FamilyCode::kAny, 0), 0);
  ExtensionUnitChannel* channel = cam.engine->channel;
  CameraConnection* engine = cam.engine.get();
  ASSERT_EQ(cam.open(camera::FamilyCode::kAny, 0), 0);
  // The addresses are compared, not the contents, because pointers taken after the first open must
  // remain usable.
  EXPECT_EQ(cam.engine.get(), engine);
  EXPECT_EQ(cam.engine->channel, channel);
  EXPECT_EQ(channel->transport, XuTransport::kKsWithTunnel);
}

TEST_F(CameraInitTest, InformationOfTheOpenedCameraCarriesItsFriendlyName) {
  add_usb_camera(port, {.friendly_name = "Record Name"});
  port.devices[0].function.listed_name = "Listed Name";
  Camera cam(list);
  ASSERT_EQ(cam.open(camera::FamilyCode::kAny, 0), 0);
  EXPECT_EQ(cam.engine->friendly_name, "Listed Name");
  CameraIdentity identity;
  ASSERT_EQ(cam.read_identity(identity), 0);
  EXPECT_EQ(identity.friendly_name, "Record Name");
  EXPECT_EQ(cam.engine->friendly_name, "Record Name");
  EXPECT_EQ(identity.port, 3);
}

}  // namespace
}  // namespace burnbox::camera
