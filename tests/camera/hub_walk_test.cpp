/*
 * Builds small USB trees from fake hubs and hand-made descriptor bytes, then checks which device
 * the hub walk picks and which strings it reads from it. The same descriptor builders serve the
 * fake ports and the direct test of the configuration parser. The hubs are shared pointers, so a
 * test can change a port through hub_a or hub_b after the tree is wired and the next walk sees it.
 * The last test enters through Camera instead, where the opened camera supplies the address and
 * hub id.
 */
#include "camera/hub_walk.h"

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/camera.h"
#include "camera/extension_unit_descriptor.h"
#include "fake_device_port.h"

namespace burnbox::camera {
namespace {

using testing::FakeDevicePort;
using testing::FakeHub;

// The parts are 9, 9, 13, 27 and 7 bytes, 65 in all. The 13-byte header therefore starts at offset
// 18, the extension unit at 31 and its GUID at 35; the truncation tests below depend on these
// offsets.
std::vector<uint8_t> configuration_with_unit(const Guid& guid) {
  std::vector<uint8_t> d = {9,  2,    0, 0, 2, 1,    0, 0x80, 250,  // configuration
                            9,  4,    0, 0, 1, 0x0E, 1, 0,    0,    // video control interface
                            13, 0x24, 1, 0, 1, 0,    0, 0,    0,   0, 0, 1, 1};
  std::vector<uint8_t> unit = {27, 0x24, 6, 4};
  unit.insert(unit.end(), guid.bytes.begin(), guid.bytes.end());
  unit.insert(unit.end(), {24, 1, 3, 3, 0xFF, 0xFF, 0x0F});
  d.insert(d.end(), unit.begin(), unit.end());
  d.insert(d.end(), {7, 5, 0x83, 3, 16, 0, 8});
  // The total length can be filled in only after the last part is appended; 65 is stored as 41 00
  // in hex.
  put_le16(&d[2], static_cast<uint16_t>(d.size()));
  return d;
}

std::vector<uint8_t> string_descriptor(std::string_view utf8) {
  std::vector<uint8_t> bytes = utf16le_bytes(utf8_to_utf16(utf8));
  // The length byte counts the two header bytes too: "Cam" is 6 bytes of UTF-16, so the descriptor
  // starts with 8, 3. As it is a single byte, the text must stay within 126 UTF-16 units.
  bytes.insert(bytes.begin(), {static_cast<uint8_t>(bytes.size() + 2), 3});
  return bytes;
}

struct DeviceSpec {
  uint16_t vid = 0x1B3F;
  uint16_t pid = 0x2E02;
  uint16_t bcd = 0x0100;
  std::string manufacturer = "Maker";
  std::string product = "Cam";
  std::string serial = "SN0001";
  bool has_unit = true;
  bool answers_language = true;
};

// Request values hold the descriptor type in the high byte and the index in the low byte: 0x0302
// is string 2, the product. The indexes put into d[14] to d[16] must agree with the keys used
// here.
FakeHub::Port device_port(const DeviceSpec& spec) {
  FakeHub::Port port;
  auto& d = port.device_descriptor;
  d = {18, 1, 0, 2, 0xEF, 2, 1, 64};
  put_le16(&d[8], spec.vid);
  put_le16(&d[10], spec.pid);
  put_le16(&d[12], spec.bcd);
  // Index 0 tells the reader that the device has no such string. The string is still stored under
  // its key, so only the index keeps it from being asked for.
  d[14] = spec.manufacturer.empty() ? 0 : 1;
  d[15] = spec.product.empty() ? 0 : 2;
  d[16] = spec.serial.empty() ? 0 : 3;
  d[17] = 1;
  // Without a language answer the strings are stored under language 0, so a reader that assumed
  // 0x0409 would look under keys that do not exist.
  const uint16_t language = spec.answers_language ? 0x0409 : 0;
  if (spec.answers_language) port.descriptors[{0x0300, 0}] = {4, 3, 0x09, 0x04};
  port.descriptors[{0x0301, language}] = string_descriptor(spec.manufacturer);
  port.descriptors[{0x0302, language}] = string_descriptor(spec.product);
  port.descriptors[{0x0303, language}] = string_descriptor(spec.serial);
  port.descriptors[{0x0200, 0}] = configuration_with_unit(
      spec.has_unit ? protocol::kXuPrimaryGuid : Guid::from_string("{11111111-2222-3333-4444-555555555555}"));
  return port;
}

FakeHub::Port hub_port(const std::string& name) {
  FakeHub::Port port;
  port.child_hub = name;
  return port;
}

// The two hubs share vendor and product and differ only in the instance part, so telling them
// apart takes the whole id.
const char* const kHubA = "USB\\VID_05E3&PID_0608\\5&AAA&0&4";
const char* const kHubB = "USB\\VID_05E3&PID_0608\\5&BBB&0&1";

// Controller 0: root hub with hub B on port 1, a camera on port 2 and hub A
// on port 4; both external hubs have a camera on port 3.
class HubWalkTest : public ::testing::Test {
 protected:
  // Hub B sits on a lower root port than hub A. When the search leaves the hub open, this order
  // makes ON-B the expected result.
  HubWalkTest() {
    port.controllers[0] = "ROOT0";
    root->instance_id = "USB\\ROOT_HUB30\\4&1&0";
    root->ports[1] = hub_port("HUB_B");
    root->ports[2] = device_port({.vid = 0x1111, .serial = "ROOT"});
    root->ports[4] = hub_port("HUB_A");
    hub_a->instance_id = kHubA;
    hub_a->ports[3] = device_port({.serial = "ON-A"});
    hub_b->instance_id = kHubB;
    hub_b->ports[3] = device_port({.serial = "ON-B"});
    port.hubs = {{"ROOT0", root}, {"HUB_A", hub_a}, {"HUB_B", hub_b}};
  }

  // Each call starts from an empty result, so blank fields afterwards mean that the walk accepted
  // no device.
  HubWalkResult walk(uint32_t at, uint16_t vid, uint16_t pid, std::string_view hub, Status expected = kOk) {
    HubWalkResult result;
    EXPECT_EQ(read_device_strings_via_hub(port, at, vid, pid, hub, result), expected);
    return result;
  }

  FakeDevicePort port;
  std::shared_ptr<FakeHub> root = std::make_shared<FakeHub>();
  std::shared_ptr<FakeHub> hub_a = std::make_shared<FakeHub>();
  std::shared_ptr<FakeHub> hub_b = std::make_shared<FakeHub>();
};

TEST_F(HubWalkTest, FindsTheCameraOnlyOnTheWantedHub) {
  HubWalkResult result = walk(3, 0x1B3F, 0x2E02, to_lower_ascii(kHubA));
  EXPECT_EQ(result.serial, "ON-A");
  EXPECT_EQ(result.manufacturer, "Maker");
  EXPECT_EQ(result.product, "Cam");
  EXPECT_EQ(result.vid, 0x1B3F);
  EXPECT_EQ(result.bcd_device, 0x0100);
  EXPECT_EQ(result.port, 3u);
  EXPECT_EQ(walk(3, 0x1B3F, 0x2E02, kHubB).serial, "ON-B");
  // The start of an id is not enough to match. The walk still returns kOk, so an empty result and
  // not the status shows that nothing was found.
  EXPECT_EQ(walk(3, 0x1B3F, 0x2E02, "USB\\VID_05E3&PID_0608\\5&AAA").serial, "");
}

// The wanted hub is A, yet the device sitting directly on the root hub is accepted by port and ids
// alone.
TEST_F(HubWalkTest, RootHubPortNeedsNoHubMatch) { EXPECT_EQ(walk(2, 0x1111, 0x2E02, kHubA).serial, "ROOT"); }

TEST_F(HubWalkTest, WantedIdsMustMatchUnlessBothZero) {
  // With both ids zero and an empty hub id, port 3 of either hub qualifies, and hub B is reached
  // first.
  EXPECT_EQ(walk(3, 0, 0, "").serial, "ON-B");
  HubWalkResult none = walk(3, 0x1B3F, 0x9999, "");
  EXPECT_EQ(none.vid, 0);
  EXPECT_EQ(none.serial, "");
}

TEST_F(HubWalkTest, DeviceWithoutTheToolsUnitIsNotAccepted) {
  // Port, hub, vendor and product all still match; only the GUID in the configuration differs, and
  // that alone must reject the device.
  hub_a->ports[3] = device_port({.has_unit = false});
  HubWalkResult none = walk(3, 0x1B3F, 0x2E02, kHubA);
  EXPECT_EQ(none.vid, 0);
  EXPECT_EQ(none.manufacturer, "");
}

TEST_F(HubWalkTest, StringsFollowTheDevicesIndexesAndLanguage) {
  hub_a->ports[3] = device_port(
      {.manufacturer = "", .product = "Caméra Ω", .serial = std::string(40, '7'), .answers_language = false});
  // The 40-character serial is cut to 32, and Ω comes out as '?' while é survives. The
  // manufacturer has index 0, so 0x0301 must be absent from the requests below.
  HubWalkResult result = walk(3, 0, 0, kHubA);
  EXPECT_EQ(result.manufacturer, "");
  EXPECT_EQ(result.product, "Caméra ?");
  EXPECT_EQ(result.serial, std::string(32, '7'));
  std::vector<std::pair<uint16_t, uint16_t>> strings;
  for (auto asked : hub_a->asked) {
    if (asked.first != 0x0200) strings.push_back(asked);
  }
  // No language answered: asked again per string, strings asked with language 0.
  EXPECT_EQ(strings, (std::vector<std::pair<uint16_t, uint16_t>>{{0x0300, 0}, {0x0302, 0}, {0x0300, 0}, {0x0303, 0}}));
}

// The error from controller 0 ends the walk with that status, although controller 1 leads to the
// wanted camera. Once the error is cleared, controller 0 merely names a hub that is not in the
// tree, and the walk goes on to controller 1.
TEST_F(HubWalkTest, ControllerThatIsNoHostControllerStopsTheLaterOnes) {
  port.controllers[0] = "NONE";
  port.controller_key_status[0] = hresult(0x80070001);
  port.controllers[1] = "ROOT0";
  HubWalkResult result = walk(3, 0, 0, kHubA, hresult(0x80070001));
  EXPECT_EQ(result.serial, "");
  port.controller_key_status.clear();
  EXPECT_EQ(walk(3, 0, 0, kHubA).serial, "ON-A");
}

TEST(ExtensionUnitDescriptorTest, RecognisesBothToolGuidsOnly) {
  EXPECT_TRUE(config_has_tool_extension_unit(configuration_with_unit(protocol::kXuPrimaryGuid)));
  EXPECT_TRUE(config_has_tool_extension_unit(configuration_with_unit(protocol::kXuAlternateGuid)));
  EXPECT_FALSE(config_has_tool_extension_unit(configuration_with_unit(protocol::kNodeTypeDevSpecific)));
  std::vector<uint8_t> cut = configuration_with_unit(protocol::kXuPrimaryGuid);
  // Five of the sixteen GUID bytes remain, while the unit's length byte still claims 27, so the
  // parser has to check against the real end of the data.
  cut.resize(40);  // the unit's GUID is cut off
  EXPECT_FALSE(config_has_tool_extension_unit(cut));
  std::vector<uint8_t> zero_length = configuration_with_unit(protocol::kXuPrimaryGuid);
  // A parser that stepped forward by this length would stay at the same place forever; the unit
  // behind it must count as not found.
  zero_length[18] = 0;  // the header's length byte ends the walk
  EXPECT_FALSE(config_has_tool_extension_unit(zero_length));
}

TEST(CameraStringsTest, ReadCurrentStringsAsksTheDeviceOnTheCamerasHubAndPort) {
  FakeDevicePort port;
  // The address has to equal the port number used below and hub_id the hub's instance id, because
  // the camera passes both on to the walk.
  testing::add_usb_camera(port, {.address = 3, .hub_id = kHubA});
  port.controllers[0] = "ROOT0";
  auto root = std::make_shared<FakeHub>();
  root->ports[1] = hub_port("HUB_A");
  auto hub = std::make_shared<FakeHub>();
  hub->instance_id = kHubA;
  hub->ports[3] = device_port({.serial = "CURRENT"});
  port.hubs = {{"ROOT0", root}, {"HUB_A", hub}};
  CameraList list(port);
  Camera cam(list);
  ASSERT_EQ(cam.open(camera::FamilyCode::kAny, 0), 0);
  std::string manufacturer;
  std::string serial;
  // A null pointer stands for a string the caller does not want and must not make the call fail.
  EXPECT_EQ(cam.read_current_strings(&manufacturer, nullptr, &serial), 0);
  EXPECT_EQ(manufacturer, "Maker");
  EXPECT_EQ(serial, "CURRENT");
  serial.clear();
  EXPECT_EQ(cam.read_current_serial(&serial), 0);
  EXPECT_EQ(serial, "CURRENT");
}

}  // namespace
}  // namespace burnbox::camera
