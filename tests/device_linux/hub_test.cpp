#include <gtest/gtest.h>

#include <cerrno>

#include "base/protocol.h"
#include "base/text.h"
#include "device/linux/usb_descriptors.h"
#include "device/windows_device_view.h"
#include "device_linux/station_fixture.h"

namespace burnbox::testing {
namespace {

using device::PortConnection;

class HubTest : public StationTest {
 protected:
  std::unique_ptr<device::linux_backend::LinuxDevicePort> port = make_port();
};

TEST_F(HubTest, ControllersAreTheRootHubsInBusOrder) {
  std::string name;
  for (int number : {0, 1}) {
    auto controller = port->open_host_controller(number);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->driver_key_name(name), kOk);
    ASSERT_EQ(controller->root_hub_name(name), kOk);
    EXPECT_EQ(name, "usb" + std::to_string(number + 1));
  }
  EXPECT_EQ(port->open_host_controller(2), nullptr);
  EXPECT_EQ(port->open_host_controller(-1), nullptr);
}

TEST_F(HubTest, WalkFromTheRootHubReachesTheCameraBehindTheExternalHub) {
  auto root = port->open_hub("usb1");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->instance_id(), "");
  uint32_t ports = 0;
  ASSERT_EQ(root->port_count(ports), kOk);
  EXPECT_EQ(ports, 4u);

  PortConnection connection;
  ASSERT_EQ(root->connection(1, connection), kOk);
  EXPECT_TRUE(connection.connected);
  EXPECT_TRUE(connection.is_hub);
  ASSERT_EQ(root->connection(2, connection), kOk);
  EXPECT_FALSE(connection.connected);
  ASSERT_EQ(root->connection(3, connection), kOk);
  EXPECT_TRUE(connection.connected);
  EXPECT_FALSE(connection.is_hub);
  EXPECT_LT(root->connection(5, connection), 0);

  std::string hub_name;
  ASSERT_EQ(root->attached_hub_name(1, hub_name), kOk);
  EXPECT_EQ(hub_name, "1-1");
  EXPECT_LT(root->attached_hub_name(3, hub_name), 0);  // a camera, not a hub

  auto hub = port->open_hub(hub_name);
  ASSERT_NE(hub, nullptr);
  // The same text as the camera's grandparent.
  EXPECT_EQ(hub->instance_id(), device::parent_instance_id(*port, "USB\\VID_1B3F&PID_2E02\\1-1.2"));
  ASSERT_EQ(hub->connection(2, connection), kOk);
  ASSERT_TRUE(connection.connected);
  auto descriptor = device::linux_backend::DeviceDescriptor::parse(connection.device_descriptor);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->vendor_id, 0x1B3F);
  EXPECT_EQ(descriptor->product_id, 0x2E02);
  EXPECT_EQ(descriptor->bcd_device, 0x0100);
}

TEST_F(HubTest, HubsOpenOnlyByTheirExactKernelNames) {
  for (const char* name : {"1-3", "1-4", "1-1.2", "usb9", "1-1/../1-1", "../usb1", "01-1", "", "USB1"}) {
    EXPECT_EQ(port->open_hub(name), nullptr) << name;
  }
}

TEST_F(HubTest, DescriptorsAndNamedStringsComeFromSysfs) {
  auto hub = port->open_hub("1-1");
  std::vector<uint8_t> out;

  ASSERT_EQ(hub->get_descriptor(2, 0x0300, 0, 4, out), kOk);
  EXPECT_EQ(out, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));

  ASSERT_EQ(hub->get_descriptor(2, 0x0302, 0x0409, 255, out), kOk);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], out.size());
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(utf16_to_utf8(utf16_from_le_bytes(out.data() + 2, out.size() - 2)), "Line Camera");
  ASSERT_EQ(hub->get_descriptor(2, 0x0303, 0x0409, 255, out), kOk);
  EXPECT_EQ(utf16_to_utf8(utf16_from_le_bytes(out.data() + 2, out.size() - 2)), "SN0001");

  ASSERT_EQ(hub->get_descriptor(2, 0x0200, 0, 2048, out), kOk);
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out.size(), static_cast<size_t>(out[2] | out[3] << 8));
  auto units = device::linux_backend::extension_units(out, 0);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[1].guid, protocol::kXuPrimaryGuid);

  ASSERT_EQ(hub->get_descriptor(2, 0x0200, 0, 4, out), kOk);  // cut to the length asked
  EXPECT_EQ(out.size(), 4u);
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(HubTest, OtherDescriptorsAreAskedOfTheDeviceWhenAccessible) {
  auto hub = port->open_hub("1-1");
  std::vector<uint8_t> out;
  opener.pipe->answer(6, 0x0307, 0x0409, {.bytes = {6, 3, 'U', 0, 'V', 0}, .count = 6});
  ASSERT_EQ(hub->get_descriptor(2, 0x0307, 0x0409, 255, out), kOk);
  EXPECT_EQ(out, (std::vector<uint8_t>{6, 3, 'U', 0, 'V', 0}));
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], (std::pair<std::string, int>{sysfs.dev_root() + "/bus/usb/001/005", -1}));
  EXPECT_EQ(opener.pipe->sent[0].setup.request_type, 0x80);

  opener.error = EACCES;
  EXPECT_EQ(hub->get_descriptor(2, 0x0307, 0x0409, 255, out), kStatusAccessDenied);
  EXPECT_TRUE(out.empty());
  EXPECT_LT(hub->get_descriptor(3, 0x0100, 0, 18, out), 0);  // empty port
}

}  // namespace
}  // namespace burnbox::testing
