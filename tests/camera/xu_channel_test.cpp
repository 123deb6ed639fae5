/*
 * Checks the extension unit channel over both transports, and its search for the unit's node,
 * against fakes that record what they are sent. The results to tell apart are 0 for success, 1 for
 * an unbound channel or a search without a match, and otherwise a status such as that of the
 * failed transfer. The channel holds its own pointer to the control interface, so a test that
 * replaces `ks` must assign it to the channel as well.
 */
#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "base/trace.h"
#include "camera/extension_unit_channel.h"
#include "camera/tunnel_packet.h"
#include "fake_xu.h"

namespace burnbox::camera {
namespace {

using testing::FakeKsControl;
using testing::FakeNode;
using testing::FakeTopology;
using testing::FakeTunnel;
using testing::FakeXu;

class KsChannelTest : public ::testing::Test {
 protected:
  KsChannelTest() {
    ks = std::make_shared<FakeKsControl>(xu, 2);
    channel.ks_control = ks;
    channel.transport = XuTransport::kKs;
    channel.node_id = 2;
  }
  std::shared_ptr<FakeXu> xu = std::make_shared<FakeXu>();
  std::shared_ptr<FakeKsControl> ks;
  ExtensionUnitChannel channel;
};

TEST(XuChannelTest, UnboundChannelAnswersOneWithoutTouchingTheDevice) {
  auto xu = std::make_shared<FakeXu>();
  auto ks = std::make_shared<FakeKsControl>(xu, 0);
  ExtensionUnitChannel channel;
  // An interface is attached on purpose: the missing transport alone must stop the calls, which
  // the empty request list confirms.
  channel.ks_control = ks;
  uint8_t byte = 0x5A;
  uint32_t size = 77;
  EXPECT_EQ(channel.get_Property(3, {&byte, 1}), 1);
  EXPECT_EQ(channel.get_PropertySize(15, &size), 1);
  EXPECT_EQ(channel.put_Property(3, std::span<const uint8_t>(&byte, 1)), 1);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(size, 77u);
  EXPECT_TRUE(ks->requests.empty());
  EXPECT_EQ(camera::letter(channel.family), 'd');
}

TEST_F(KsChannelTest, EachTransferFillsTheNodeRequest) {
  uint8_t value[2] = {0x34, 0x12};
  ASSERT_EQ(channel.put_Property(2, value), 0);
  uint8_t read[1] = {};
  ASSERT_EQ(channel.get_Property(3, read), 0);
  uint32_t size = 0;
  ASSERT_EQ(channel.get_PropertySize(15, &size), 0);
  ASSERT_EQ(ks->requests.size(), 3u);
  // A size query carries the same flags as a read; what makes it a size query for the fake is the
  // empty data buffer. Only the write differs, in its lowest digit.
  const uint32_t flags[] = {0x10000002, 0x10000001, 0x10000001};
  const uint32_t ids[] = {2, 3, 15};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ks->requests[i].property_set, protocol::kXuPrimaryGuid);
    EXPECT_EQ(ks->requests[i].id, ids[i]);
    EXPECT_EQ(ks->requests[i].flags, flags[i]);
    EXPECT_EQ(ks->requests[i].node_id, 2u);
  }
  // The bytes 34 12 were sent low byte first, so the fake latched 0x1234.
  EXPECT_EQ(xu->address, 0x1234);
  EXPECT_EQ(size, 1024u);
}

TEST_F(KsChannelTest, SizeQueryHandlesEveryAnswerExactly) {
  uint32_t size = 9;
  EXPECT_EQ(channel.get_PropertySize(15, nullptr), E_POINTER_STATUS);

  ks->size_answer = kOk;  // a driver that answers success instead of "more data"
  // Success instead of "more data" brings no size, so the call returns 0 and leaves the output at
  // 9. The status alone does not prove that a size was delivered.
  EXPECT_EQ(channel.get_PropertySize(15, &size), 0);
  EXPECT_EQ(size, 9u);

  ks->size_answer.reset();
  xu->failing[15] = kStatusDeviceNotFunctioning;
  EXPECT_EQ(channel.get_PropertySize(15, &size), kStatusDeviceNotFunctioning);
  EXPECT_EQ(size, 9u);

  xu->failing.clear();
  EXPECT_EQ(channel.get_PropertySize(15, &size), 0);
  EXPECT_EQ(size, 1024u);
}

// A channel with a transport but no interface answers E_POINTER_STATUS, unlike the 1 of an unbound
// channel.
TEST_F(KsChannelTest, MissingPropertyInterfaceAnswersEPointer) {
  channel.ks_control.reset();
  uint8_t byte = 0;
  uint32_t size = 0;
  EXPECT_EQ(channel.get_Property(3, {&byte, 1}), E_POINTER_STATUS);
  EXPECT_EQ(channel.get_PropertySize(3, &size), E_POINTER_STATUS);
  EXPECT_EQ(channel.put_Property(3, std::span<const uint8_t>(&byte, 1)), E_POINTER_STATUS);
}

class TunnelChannelTest : public ::testing::Test {
 protected:
  TunnelChannelTest() {
    channel.transport = XuTransport::kTunnel;
    // An ASSERT macro returns from the function and cannot be used in a constructor, so a failed
    // attach is only recorded here.
    EXPECT_EQ(channel.attach_tunnel(tunnel), 0);
  }
  std::shared_ptr<FakeXu> xu = std::make_shared<FakeXu>();
  std::shared_ptr<FakeTunnel> tunnel = std::make_shared<FakeTunnel>(xu);
  ExtensionUnitChannel channel;
};

TEST_F(TunnelChannelTest, PacketsCarryTheCommandWordAndPayload) {
  const uint8_t value[3] = {0xAA, 0xBB, 0xCC};
  ASSERT_EQ(channel.put_Property(22, value), 0);
  uint8_t read[2] = {};
  ASSERT_EQ(channel.get_Property(22, read), 0);
  uint32_t size = 0;
  xu->sizes[23] = 4096;
  ASSERT_EQ(channel.get_PropertySize(23, &size), 0);
  EXPECT_EQ(size, 4096u);

  ASSERT_EQ(tunnel->sent.size(), 3u);
  // The packet starts with the byte count, low byte first, then the request and the selector, with
  // the payload behind them. Reads and length queries have no payload and carry four zero bytes
  // instead.
  EXPECT_EQ(tunnel->sent[0], (std::vector<uint8_t>{0x03, 0x00, 0x01, 22, 0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(tunnel->sent[1], (std::vector<uint8_t>{0x02, 0x00, 0x81, 22, 0, 0, 0, 0}));
  EXPECT_EQ(tunnel->sent[2], (std::vector<uint8_t>{0x02, 0x00, 0x85, 23, 0, 0, 0, 0}));
  // The length query hands the same packet to receive().
  EXPECT_EQ(tunnel->received_packets.back(), tunnel->sent[2]);
  // A two-byte read still offers the driver a buffer of the full control size; cutting it down to
  // the wanted bytes is left to the channel.
  EXPECT_EQ(tunnel->received_packets[0].size(), kMaxControlBytes);
  // The fake records the code in both send() and receive(), so this covers both halves of an
  // exchange.
  for (uint32_t code : tunnel->codes) EXPECT_EQ(code, 35u);
  EXPECT_EQ(read[0], 0xAA);
  EXPECT_EQ(read[1], 0xBB);
}

TEST_F(TunnelChannelTest, ReadReturnsExactlyTheFirstBytesOfTheReply) {
  // The reply is filled with 0xEE beyond the three wanted bytes, and the span covers only three of
  // the four output bytes. Copying even one byte too many would overwrite the last 9.
  std::vector<uint8_t> reply(kMaxControlBytes, 0xEE);
  reply[0] = 1;
  reply[1] = 2;
  reply[2] = 3;
  tunnel->reply_override = reply;
  uint8_t out[4] = {9, 9, 9, 9};
  ASSERT_EQ(channel.get_Property(23, std::span<uint8_t>(out, 3)), 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], 9);
}

TEST_F(TunnelChannelTest, FailedReadLeavesTheBufferAndOversizeTransfersAreRefused) {
  xu->failing[27] = kStatusDeviceNotFunctioning;
  uint8_t out[4] = {7, 7, 7, 7};
  // The fake's send() succeeds for this read and the error arrives with receive(), so the channel
  // has to check the second status before it copies.
  EXPECT_EQ(channel.get_Property(27, out), kStatusDeviceNotFunctioning);
  EXPECT_EQ(out[0], 7);

  // One byte over the limit is refused in both directions, while a block of exactly
  // kMaxControlBytes passes with a count of 4096 in its command word.
  std::vector<uint8_t> big(kMaxControlBytes + 1);
  EXPECT_EQ(channel.put_Property(15, big), kStatusInvalidArgument);
  EXPECT_EQ(channel.get_Property(15, big), kStatusInvalidArgument);
  std::vector<uint8_t> block(kMaxControlBytes, 0x11);
  EXPECT_EQ(channel.put_Property(15, block), 0);
  EXPECT_EQ(get_le32(tunnel->sent.back().data()), tunnel_command_word(15, 0x01, 4096));
}

TEST_F(TunnelChannelTest, CloseLetsGoOfBothInterfaces) {
  channel.ks_control = std::make_shared<FakeKsControl>(xu, 2);
  channel.close();
  EXPECT_EQ(channel.ks_control, nullptr);
  EXPECT_EQ(channel.tunnel, nullptr);
  // Only the fixture's own pointer may remain; a higher count would mean that the channel still
  // kept the tunnel alive.
  EXPECT_EQ(tunnel.use_count(), 1);
}

class NodeSearchTest : public KsChannelTest {
 protected:
  FakeTopology topology{testing::camera_nodes()};
};

TEST_F(NodeSearchTest, FindsTheUnitAnsweringTheExpectedSize) {
  // Clearing the fixture's node id makes the later 2 a result of the search and not of the setup.
  channel.node_id = 0;
  trace_capture_begin();
  EXPECT_EQ(channel.find_extension_node_id(topology, 15, 1024), 0);
  std::string traced = trace_capture_end();
  EXPECT_EQ(channel.node_id, 2u);
  EXPECT_NE(traced.find("FindExtensionNode_ID found!"), std::string::npos);
  // Node 2 answers 1024, so a search for 4096 finds no match among the candidates and returns 1.
  EXPECT_EQ(channel.find_extension_node_id(topology, 15, 4096), 1);
}

TEST_F(NodeSearchTest, AlternateGuidIsFoundAfterOneSetNotFoundPerCandidate) {
  ks = std::make_shared<FakeKsControl>(xu, 2, protocol::kXuAlternateGuid);
  channel.ks_control = ks;
  ASSERT_EQ(channel.find_extension_node_id(topology, 2, 2), 0);
  // The search has to store the set that answered, because later transfers take their property set
  // from the channel.
  EXPECT_EQ(channel.property_set, protocol::kXuAlternateGuid);
  // Node 1 is a foreign unit; node 2 answers the alternate set after one refusal.
  std::vector<std::pair<uint32_t, Guid>> asked;
  for (const auto& r : ks->requests) asked.emplace_back(r.node_id, r.property_set);
  // Node 0 is missing because its type is not that of an extension unit. Node 1 refuses with a
  // different status than "set not found", so the alternate GUID is not tried there.
  EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, Guid>>{
                       {1, protocol::kXuPrimaryGuid}, {2, protocol::kXuPrimaryGuid}, {2, protocol::kXuAlternateGuid}}));
  uint8_t byte = 0;
  // Only the request the channel sends is checked.
  (void)channel.get_Property(3, {&byte, 1});
  EXPECT_EQ(ks->requests.back().property_set, protocol::kXuAlternateGuid);
}

TEST_F(NodeSearchTest, NodeTypeFailureSkipsOnlyThatNode) {
  // Node 1 comes before the real unit, so the search must carry on past the failure to reach node
  // 2.
  topology.nodes[1].type_fails = true;
  trace_capture_begin();
  EXPECT_EQ(channel.find_extension_node_id(topology, 3, 1), 0);
  EXPECT_NE(trace_capture_end().find("pIksTopologyInfo->get_NodeType fail"), std::string::npos);
  EXPECT_EQ(channel.node_id, 2u);
}

// A failed node count returns its own status, which keeps it apart from the 1 of a search that
// found nothing.
TEST_F(NodeSearchTest, NodeCountFailureReturnsItsStatus) {
  topology.count_status = kStatusDeviceNotFunctioning;
  EXPECT_EQ(channel.find_extension_node_id(topology, 3, 1), kStatusDeviceNotFunctioning);
}

TEST_F(NodeSearchTest, WaitsWhileTheUnitIsNotReady) {
  // With the foreign unit removed, the real one moves from index 2 to 1, so the fake control has
  // to be rebuilt for node 1.
  topology.nodes.erase(topology.nodes.begin() + 1);
  ks = std::make_shared<FakeKsControl>(xu, 1);
  channel.ks_control = ks;
  xu->not_ready_answers = 5;
  trace_capture_begin();
  EXPECT_EQ(channel.find_extension_node_id(topology, 15, 1024), 0);
  std::string traced = trace_capture_end();
  size_t waits = 0;
  // Each wait leaves one "go1" in the trace; five refusals must give exactly five, with the sixth
  // query answering 1024.
  for (size_t at = traced.find("go1"); at != std::string::npos; at = traced.find("go1", at + 1)) ++waits;
  EXPECT_EQ(waits, 5u);
}

TEST_F(NodeSearchTest, UnitThatNeverGetsReadyIsGivenUp) {
  // The count is far too large to run down, so the test ends only because the search limits its
  // retries; giving up returns the same 1 as finding no node.
  xu->not_ready_answers = 1 << 30;
  EXPECT_EQ(channel.find_extension_node_id(topology, 15, 1024), 1);
}

}  // namespace
}  // namespace burnbox::camera
