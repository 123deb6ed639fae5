/*
 * Tests the Linux capture filter from a Windows-style device path down to the USB control requests
 * it sends. A test binds a path through the port and then uses the filter's kernel-streaming
 * control, topology or tunnel. The fixture's pipe returns answers set up beforehand for a request
 * code, value and index, and logs what was sent. Answers must be in place before the transfer that
 * needs them. The remaining tests cover sharing the pipe, missing permission and a device that is
 * gone.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "base/protocol.h"
#include "device/linux/status_mapping.h"
#include "device/windows_device_view.h"
#include "device_linux/station_fixture.h"

namespace burnbox::testing {
namespace {

using device::KsNodeRequest;

// USB Video Class request codes. The high bit marks a read, so the two GET codes have it and
// SET_CUR does not.
constexpr uint8_t kGetCur = 0x81;
constexpr uint8_t kGetLen = 0x85;
constexpr uint8_t kSetCur = 0x01;

// The primary unit of camera 1-1.2 is unit 4 on interface 0: node 1.
constexpr uint16_t kPrimaryIndex = 4 << 8 | 0;

// A read request for a node property. Whether it asks for the size or the value is decided later
// by the buffer passed to property(): empty means size.
KsNodeRequest get(uint32_t selector, uint32_t node = 1, const Guid& set = protocol::kXuPrimaryGuid) {
  return {set, selector, protocol::kKsPropertyGetTopology, node};
}
KsNodeRequest put(uint32_t selector, uint32_t node = 1) {
  return {protocol::kXuPrimaryGuid, selector, protocol::kKsPropertySetTopology, node};
}

class CaptureFilterTest : public StationTest {
 protected:
  // Goes through bind_capture_filter, so the path must match a function the port currently lists.
  // A null result can mean no match or a failed open.
  std::shared_ptr<device::CaptureFilter> bind(const std::string& path) {
    return device::bind_capture_filter(*port, {path, "camera"});
  }
  std::unique_ptr<device::linux_backend::LinuxDevicePort> port = make_port();
};

TEST_F(CaptureFilterTest, ClassDriverFunctionOffersTopologyOfItsExtensionUnits) {
  auto filter = bind(kCameraPath);
  ASSERT_NE(filter, nullptr);
  // Binding already opens the device node, for interface 0, before any transfer is made.
  EXPECT_EQ(opener.opened, (std::vector<std::pair<std::string, int>>{{sysfs.dev_root() + "/bus/usb/001/005", 0}}));
  ASSERT_NE(filter->ks_control(), nullptr);
  EXPECT_EQ(filter->tunnel(), nullptr);
  auto topology = filter->topology();
  ASSERT_NE(topology, nullptr);
  uint32_t count = 0;
  ASSERT_EQ(topology->num_nodes(count), kOk);
  EXPECT_EQ(count, 2u);
  for (uint32_t i = 0; i < count; ++i) {
    Guid type;
    ASSERT_EQ(topology->node_type(i, type), kOk);
    EXPECT_EQ(type, protocol::kNodeTypeDevSpecific);
  }
  std::string name;
  ASSERT_EQ(topology->node_name(1, name), kOk);
  EXPECT_NE(name.find(protocol::kXuPrimaryGuid.to_string()), std::string::npos);
  Guid type;
  // Valid indexes are 0 and 1, so 2 is the first one past the end and must give a failure status,
  // which is negative.
  EXPECT_LT(topology->node_type(2, type), 0);
}

TEST_F(CaptureFilterTest, KsTransfersBecomeRawClassRequests) {
  auto ks = bind(kCameraPath)->ks_control();
  // The selector sits in the high byte of the value and the unit in the high byte of the index, so
  // selector 15 on unit 4 is 0x0F00 and 0x0400. The length comes back low byte first: 00 04 is
  // 1024.
  opener.pipe->answer(kGetLen, 15 << 8, kPrimaryIndex, {.bytes = {0x00, 0x04}});
  opener.pipe->answer(kGetCur, 3 << 8, kPrimaryIndex, {.bytes = {0x5A}});

  uint32_t returned = 0;
  // For a size query, "more data" is the normal answer, and the size arrives in returned.
  EXPECT_EQ(ks->property(get(15), {}, returned), kStatusMoreData);
  EXPECT_EQ(returned, 1024u);

  uint8_t value = 0;
  EXPECT_EQ(ks->property(get(3), {&value, 1}, returned), kOk);
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(returned, 1u);

  uint8_t address[2] = {0xFF, 0x20};
  EXPECT_EQ(ks->property(put(2), address, returned), kOk);

  const auto& sent = opener.pipe->sent;
  // Three calls give exactly three requests: reading or writing a value does not ask for its
  // length first.
  ASSERT_EQ(sent.size(), 3u);
  struct Expected {
    uint8_t type, request;
    uint16_t value;
    size_t length;
  } expected[] = {{0xA1, kGetLen, 15 << 8, 2}, {0xA1, kGetCur, 3 << 8, 1}, {0x21, kSetCur, 2 << 8, 2}};
  // Request type 0xA1 is a class request to an interface that reads from the device, and 0x21 is
  // the same towards the device.
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].setup.request_type, expected[i].type) << i;
    EXPECT_EQ(sent[i].setup.request, expected[i].request) << i;
    EXPECT_EQ(sent[i].setup.value, expected[i].value) << i;
    EXPECT_EQ(sent[i].setup.index, kPrimaryIndex) << i;
    EXPECT_EQ(sent[i].data.size(), expected[i].length) << i;
  }
  EXPECT_EQ(sent[2].data, (std::vector<uint8_t>{0xFF, 0x20}));
}

TEST_F(CaptureFilterTest, WrongPropertySetIsRefusedWithoutTouchingTheDevice) {
  auto ks = bind(kCameraPath)->ks_control();
  // Starts at 7 so that the final check proves the refusals reset it to 0.
  uint32_t returned = 7;
  // Node 0 is the other maker's unit; node 1 answers only the primary set.
  EXPECT_EQ(ks->property(get(2, 0), {}, returned), kStatusSetNotFound);
  EXPECT_EQ(ks->property(get(2, 1, protocol::kXuAlternateGuid), {}, returned), kStatusSetNotFound);
  // A node that does not exist gets the same status as a wrong property set.
  EXPECT_EQ(ks->property(get(2, 9), {}, returned), kStatusSetNotFound);
  EXPECT_EQ(returned, 0u);
  EXPECT_TRUE(opener.pipe->sent.empty());
}

TEST_F(CaptureFilterTest, FailuresOfTheRequestReachTheCallerAsStatuses) {
  auto ks = bind(kCameraPath)->ks_control();
  // Each errno takes its own route: busy becomes "not ready", a stalled write becomes the general
  // failure, and a vanished device becomes "not functioning".
  opener.pipe->answer(kGetLen, 10 << 8, kPrimaryIndex, {.error = -EBUSY});
  opener.pipe->answer(kGetCur, 15 << 8, kPrimaryIndex, {.bytes = {1, 2}, .count = 2});  // short read
  opener.pipe->answer(kSetCur, 13 << 8, kPrimaryIndex, {.error = -EPIPE});
  opener.pipe->answer(kGetCur, 11 << 8, kPrimaryIndex, {.error = -ENODEV});

  uint32_t returned = 0;
  EXPECT_EQ(ks->property(get(10), {}, returned), kStatusNotReady);
  std::vector<uint8_t> block(1024);
  // Two bytes for a 1024-byte block count as a failed transfer, and returned is 0 rather than 2,
  // so no partial data is reported.
  EXPECT_EQ(ks->property(get(15), block, returned), kStatusDeviceNotFunctioning);
  EXPECT_EQ(returned, 0u);
  uint8_t sector[4] = {};
  EXPECT_EQ(ks->property(put(13), sector, returned), E_FAIL_STATUS);
  uint8_t checksum = 0;
  EXPECT_EQ(ks->property(get(11), {&checksum, 1}, returned), kStatusDeviceNotFunctioning);
}

TEST_F(CaptureFilterTest, FunctionWithoutDriverOffersTheTunnelOnItsToolUnit) {
  auto filter = bind(kTunnelPath);
  ASSERT_NE(filter, nullptr);
  EXPECT_NE(filter->ks_control(), nullptr);
  EXPECT_EQ(filter->topology(), nullptr);
  auto tunnel = filter->tunnel();
  ASSERT_NE(tunnel, nullptr);

  // The tool unit is unit 5 on interface 0, which makes the index 0x0500.
  constexpr uint16_t kTunnelIndex = 5 << 8 | 0;
  opener.pipe->answer(kGetCur, 23 << 8, kTunnelIndex, {.bytes = {0xC2, 0x20, 0x16}});
  opener.pipe->answer(kGetLen, 15 << 8, kTunnelIndex, {.bytes = {0x00, 0x10}});

  // Read 3 bytes of selector 23: the answer fills the buffer from its start.
  uint8_t read_packet[8] = {3, 0, 0x81, 23, 0, 0, 0, 0};
  // A packet holds the data length in bytes 0 and 1, low byte first, then the request code, the
  // selector, and the data from byte 4. A read takes two calls: send names the transfer and
  // receive collects its answer.
  ASSERT_EQ(tunnel->send(protocol::kTunnelCode, read_packet), kOk);
  uint8_t answer[8] = {};
  ASSERT_EQ(tunnel->receive(protocol::kTunnelCode, answer), kOk);
  EXPECT_EQ(std::vector<uint8_t>(answer, answer + 4), (std::vector<uint8_t>{0xC2, 0x20, 0x16, 0x00}));

  // Size of selector 15, received into the packet itself.
  uint8_t size_packet[8] = {2, 0, 0x85, 15, 0, 0, 0, 0};
  ASSERT_EQ(tunnel->send(protocol::kTunnelCode, size_packet), kOk);
  // The answer overwrites the packet's header from byte 0. That works because receive needs
  // nothing from the packet any more. The bytes 00 10 give 0x1000, or 4096.
  ASSERT_EQ(tunnel->receive(protocol::kTunnelCode, size_packet), kOk);
  EXPECT_EQ(size_packet[0] | size_packet[1] << 8, 4096);

  // Write 4 bytes to selector 14.
  uint8_t write_packet[8] = {4, 0, 0x01, 14, 0x00, 0x10, 0x00, 0x00};
  ASSERT_EQ(tunnel->send(protocol::kTunnelCode, write_packet), kOk);
  // For a write, the request goes out during send, with no receive needed, and carries the four
  // data bytes without the packet header.
  const auto& sent = opener.pipe->sent.back();
  EXPECT_EQ(sent.setup.request_type, 0x21);
  EXPECT_EQ(sent.setup.value, 14 << 8);
  EXPECT_EQ(sent.setup.index, kTunnelIndex);
  EXPECT_EQ(sent.data, (std::vector<uint8_t>{0x00, 0x10, 0x00, 0x00}));

  // A read that fails answers its status at receive.
  opener.pipe->answer(kGetCur, 11 << 8, kTunnelIndex, {.error = -ETIMEDOUT});
  uint8_t failing[8] = {1, 0, 0x81, 11, 0, 0, 0, 0};
  tunnel->send(protocol::kTunnelCode, failing);
  EXPECT_EQ(tunnel->receive(protocol::kTunnelCode, answer), kStatusDeviceNotFunctioning);
  // A control code other than kTunnelCode is refused, even with a well-formed packet.
  EXPECT_EQ(tunnel->send(34, write_packet), kStatusInvalidArgument);
}

TEST_F(CaptureFilterTest, FiltersOfOneFunctionShareOnePipe) {
  auto first = bind(kCameraPath);
  auto second = bind(kCameraPath);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two binds, one open: the second filter takes over the pipe that the first one holds.
  EXPECT_EQ(opener.opened.size(), 1u);
  EXPECT_NE(second->topology(), nullptr);
  // The port keeps no pipe of its own: the interface goes back to its driver
  // once the last filter is gone.
  first.reset();
  second.reset();
  // The one remaining reference is the opener's own. A filter or port still holding the pipe would
  // raise the count.
  EXPECT_EQ(opener.pipe.use_count(), 1);
}

TEST_F(CaptureFilterTest, NoPermissionNamesTheNodeAndTheUdevRuleOnce) {
  opener.error = EACCES;
  EXPECT_EQ(bind(kCameraPath), nullptr);
  EXPECT_EQ(bind(kCameraPath), nullptr);
  // Two failed binds leave a single notice, so repeated attempts do not flood the user.
  ASSERT_EQ(notices.size(), 1u);
  std::string node = sysfs.dev_root() + "/bus/usb/001/005";
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(notices[0].rfind("no access to " + node + ": install the udev rule", 0), 0u) << notices[0];
  EXPECT_NE(notices[0].find("70-burnbox.rules"), std::string::npos);

  opener.error = ENODEV;  // a camera that left: no message
  EXPECT_EQ(bind(kTunnelPath), nullptr);
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(CaptureFilterTest, DeviceThatLeftCannotBeBound) {
  // Removes interface 0 of configuration 1 of device 1-1.2. The lookup then finds no such
  // function, and the bind fails before the opener is called.
  sysfs.remove("1-1.2:1.0");
  EXPECT_EQ(bind(kCameraPath), nullptr);
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace burnbox::testing
