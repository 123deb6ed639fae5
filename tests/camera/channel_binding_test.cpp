/*
 * Checks how a channel is bound to a capture filter: which transport is chosen, which unit shapes
 * pass validation and how each failure is reported. A fake unit supplies the block size for each
 * selector, and the filter around it decides whether kernel streaming, a tunnel or both are on
 * offer. Binding writes its result into the channel passed in.
 */
#include "camera/channel_binding.h"

#include <gtest/gtest.h>

#include "fake_xu.h"

namespace burnbox::camera {
namespace {

using testing::FakeXu;

struct SizeCase {
  const char* name;
  // Maps a selector to its block size in bytes; a selector left out does not exist on the unit.
  std::map<uint8_t, uint32_t> sizes;
  bool valid;
};

TEST(ChannelBindingTest, ValidatesEveryKnownUnitShape) {
  // Selector 2 must be 2 bytes and selector 3 must be 1. Beyond that a data block is needed: a
  // 1024 byte selector 15 passes together with selector 10 but not alone, while a 4096 byte
  // selector 23 is enough by itself.
  const SizeCase cases[] = {
      {"1024-byte blocks", {{2, 2}, {3, 1}, {10, 1024}, {15, 1024}}, true},
      {"4096-byte flash block", {{2, 2}, {3, 1}, {10, 512}, {15, 4096}}, true},
      {"4096-byte window block only", {{2, 2}, {3, 1}, {23, 4096}}, true},
      {"flash block without loader block", {{2, 2}, {3, 1}, {15, 1024}}, false},
      {"no register data", {{2, 2}, {10, 1024}, {15, 1024}}, false},
      {"wrong address size", {{2, 4}, {3, 1}, {15, 4096}}, false},
  };
  for (const SizeCase& c : cases) {
    auto xu = std::make_shared<FakeXu>();
    xu->sizes = c.sizes;
    auto filter = testing::ks_filter(xu);
    // A fresh channel and tunnel for each shape keep one case from helping the next to pass.
    ExtensionUnitChannel channel;
    std::shared_ptr<device::XuTunnel> engine_tunnel;
    BindOutcome outcome = bind_channel(channel, *filter, engine_tunnel);
    EXPECT_EQ(outcome, c.valid ? BindOutcome::kBound : BindOutcome::kValidationFailed) << c.name;
    if (c.valid) {
      EXPECT_EQ(channel.node_id, 2u) << c.name;
    }
  }
}

TEST(ChannelBindingTest, TransportFollowsWhatTheFilterOffers) {
  auto xu = std::make_shared<FakeXu>();
  struct Case {
    std::shared_ptr<testing::FakeFilter> filter;
    XuTransport transport;
    bool tunnel_attached;
  } cases[] = {
      {testing::ks_filter(xu), XuTransport::kKs, false},
      {testing::ks_tunnel_filter(xu), XuTransport::kKsWithTunnel, true},
      {testing::tunnel_only_filter(xu), XuTransport::kTunnel, true},
  };
  for (Case& c : cases) {
    ExtensionUnitChannel channel;
    std::shared_ptr<device::XuTunnel> engine_tunnel;
    ASSERT_EQ(bind_channel(channel, *c.filter, engine_tunnel), BindOutcome::kBound);
    EXPECT_EQ(channel.transport, c.transport);
    EXPECT_EQ(channel.tunnel != nullptr, c.tunnel_attached);
    // Compared for the tunnel-only filter too, so the channel must mirror whatever control the
    // filter has.
    EXPECT_EQ(channel.ks_control, c.filter->ks);
  }
}

TEST(ChannelBindingTest, UnusableFiltersAreReportedApart) {
  auto xu = std::make_shared<FakeXu>();
  auto no_ks = testing::ks_filter(xu);
  no_ks->ks.reset();
  auto bare = testing::tunnel_only_filter(xu);
  bare->tun.reset();
  ExtensionUnitChannel channel;
  std::shared_ptr<device::XuTunnel> engine_tunnel;
  // A kernel streaming filter that lost its control and a filter with nothing to offer get
  // different outcomes, so a caller can react to them separately.
  EXPECT_EQ(bind_channel(channel, *no_ks, engine_tunnel), BindOutcome::kNoKsControl);
  EXPECT_EQ(bind_channel(channel, *bare, engine_tunnel), BindOutcome::kNoTransport);
}

TEST(ChannelBindingTest, RebindingKeepsKernelStreaming) {
  auto xu = std::make_shared<FakeXu>();
  ExtensionUnitChannel channel;
  std::shared_ptr<device::XuTunnel> engine_tunnel;
  ASSERT_EQ(bind_channel(channel, *testing::ks_filter(xu), engine_tunnel), BindOutcome::kBound);
  // The channel already carries a transport from the first bind, and this second bind must arrive
  // at the same one.
  ASSERT_EQ(bind_channel(channel, *testing::ks_filter(xu), engine_tunnel), BindOutcome::kBound);
  EXPECT_EQ(channel.transport, XuTransport::kKs);
}

}  // namespace
}  // namespace burnbox::camera
