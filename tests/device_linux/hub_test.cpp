/*
 * Walks the hubs of the fixture's USB tree and reads descriptors through them. Root hubs come from
 * the port, and further hubs are reached by opening what is attached to a numbered port. Device,
 * configuration and named string descriptors are served from sysfs; others go to the device
 * through the fake pipe, whose opener records each open. The tests tell the two routes apart by
 * whether that record stays empty.
 */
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

  // The hub "1-1" on port 1 of bus 1's root hub.
  std::unique_ptr<device::Hub> external_hub() {
    std::vector<std::unique_ptr<device::Hub>> roots;
    if (port->open_root_hubs(roots) != kOk || roots.empty()) return nullptr;
    // The vector of root hubs ends with this function, so the returned hub must keep working after
    // the hub it was opened from is destroyed.
    return roots[0]->open_attached_hub(1);
  }
};

// The root hubs of both buses, in bus order: bus 1 has the external hub on
// its port 1, bus 2 none.
TEST_F(HubTest, RootHubsAreThoseOfEveryBusInBusOrder) {
  std::vector<std::unique_ptr<device::Hub>> roots;
  ASSERT_EQ(port->open_root_hubs(roots), kOk);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_NE(roots[0]->open_attached_hub(1), nullptr);
  EXPECT_EQ(roots[1]->open_attached_hub(1), nullptr);
}

TEST_F(HubTest, WalkFromTheRootHubReachesTheCameraBehindTheExternalHub) {
  std::vector<std::unique_ptr<device::Hub>> roots;
  ASSERT_EQ(port->open_root_hubs(roots), kOk);
  ASSERT_FALSE(roots.empty());
  device::Hub* root = roots[0].get();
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
  // An empty port is a success with connected unset, as port 2 above shows. A number past the
  // hub's four ports is an error with a negative status.
  EXPECT_LT(root->connection(5, connection), 0);

  EXPECT_EQ(root->open_attached_hub(3), nullptr);  // a camera, not a hub
  EXPECT_EQ(root->open_attached_hub(2), nullptr);  // nothing
  EXPECT_EQ(root->open_attached_hub(5), nullptr);  // no such port

  auto hub = root->open_attached_hub(1);
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->instance_id(), "1-1");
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

TEST_F(HubTest, DescriptorsAndNamedStringsComeFromSysfs) {
  auto hub = external_hub();
  std::vector<uint8_t> out;

  // The high byte of the value is the descriptor type and the low byte its index. String 0 lists
  // the languages: length 4, type 3, then 0x0409 with the low byte first.
  ASSERT_EQ(hub->get_descriptor(2, 0x0300, 0, 4, out), kOk);
  EXPECT_EQ(out, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));

  ASSERT_EQ(hub->get_descriptor(2, 0x0302, 0x0409, 255, out), kOk);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], out.size());
  EXPECT_EQ(out[1], 3);
  // The first two bytes are length and type; the text after them is UTF-16 with the low byte
  // first.
  EXPECT_EQ(utf16_to_utf8(utf16_from_le_bytes(out.data() + 2, out.size() - 2)), "Line Camera");
  ASSERT_EQ(hub->get_descriptor(2, 0x0303, 0x0409, 255, out), kOk);
  EXPECT_EQ(utf16_to_utf8(utf16_from_le_bytes(out.data() + 2, out.size() - 2)), "SN0001");

  ASSERT_EQ(hub->get_descriptor(2, 0x0200, 0, 2048, out), kOk);
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(out[1], 2);
  // Bytes 2 and 3 hold the total length of the configuration, low byte first. The shift binds
  // tighter than the OR, so bytes 0x20 and 0x01 would give 0x0120.
  EXPECT_EQ(out.size(), static_cast<size_t>(out[2] | out[3] << 8));
  auto units = device::linux_backend::extension_units(out, 0);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[1].guid, protocol::kXuPrimaryGuid);

  ASSERT_EQ(hub->get_descriptor(2, 0x0200, 0, 4, out), kOk);  // cut to the length asked
  EXPECT_EQ(out.size(), 4u);
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(HubTest, OtherDescriptorsAreAskedOfTheDeviceWhenAccessible) {
  auto hub = external_hub();
  std::vector<uint8_t> out;
  // String 7 is not one of the strings sysfs names, so the request (6 is GET_DESCRIPTOR) has to
  // reach the pipe.
  opener.pipe->answer(6, 0x0307, 0x0409, {.bytes = {6, 3, 'U', 0, 'V', 0}, .count = 6});
  ASSERT_EQ(hub->get_descriptor(2, 0x0307, 0x0409, 255, out), kOk);
  EXPECT_EQ(out, (std::vector<uint8_t>{6, 3, 'U', 0, 'V', 0}));
  ASSERT_EQ(opener.opened.size(), 1u);
  // The node is built from bus 1 and device address 5. Interface -1 stands for none, as the
  // request goes to the device itself.
  EXPECT_EQ(opener.opened[0], (std::pair<std::string, int>{sysfs.dev_root() + "/bus/usb/001/005", -1}));
  EXPECT_EQ(opener.pipe->sent[0].setup.request_type, 0x80);

  // The same string is asked for again. The error shows that the device is opened anew for each
  // request and that the earlier answer is not reused.
  opener.error = EACCES;
  EXPECT_EQ(hub->get_descriptor(2, 0x0307, 0x0409, 255, out), kStatusAccessDenied);
  EXPECT_TRUE(out.empty());
  EXPECT_LT(hub->get_descriptor(3, 0x0100, 0, 18, out), 0);  // empty port
}

}  // namespace
}  // namespace burnbox::testing
