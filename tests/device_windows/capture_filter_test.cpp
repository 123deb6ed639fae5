#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "camera/channel_binding.h"
#include "camera/extension_unit_channel.h"
#include "camera/registers.h"
#include "device/windows/video_input_category.h"
#include "device/windows_device_view.h"
#include "emulated_bench.h"
#include "sim/chip_profile.h"

namespace burnbox::device::windows_backend {
namespace {

using testing::EmulatedBenchTest;

class CaptureFilterTest : public EmulatedBenchTest {
 protected:
  std::vector<VideoInputEntry> inputs() {
    std::vector<VideoInputEntry> out;
    EXPECT_EQ(enumerate_video_inputs(out), kOk);
    return out;
  }
  // The entry of the camera on `port` of the root hub, found by its place in
  // the device path the bench gives it.
  VideoInputEntry input_on_port(int port) {
    std::vector<device::VideoInputDevice> bench;
    (void)device::enumerate_video_inputs(this->port(), bench);
    std::string wanted = bench.at(static_cast<size_t>(port - 1)).device_path;
    for (VideoInputEntry& entry : inputs()) {
      if (entry.device_path == wanted) return entry;
    }
    ADD_FAILURE() << "no entry for " << wanted;
    return {};
  }
};

TEST_F(CaptureFilterTest, TheVideoInputCategoryListsEveryBenchCameraWithItsPathAndName) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "m", "--transport", "tunnel"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "k", "--interfaces", "0,2"}), 0);
  start();
  std::vector<device::VideoInputDevice> bench;
  ASSERT_EQ(device::enumerate_video_inputs(port(), bench), kOk);
  std::set<std::pair<std::string, std::string>> expected, listed;
  for (const auto& d : bench) expected.emplace(d.device_path, d.friendly_name);
  for (const auto& e : inputs()) listed.emplace(e.device_path, e.friendly_name);
  EXPECT_EQ(listed, expected);
}

TEST_F(CaptureFilterTest, AnEmptyCategoryIsAFailureWithNoEntry) {
  std::vector<VideoInputEntry> out(1);
  EXPECT_EQ(enumerate_video_inputs(out), kFail);
  EXPECT_TRUE(out.empty());
}

// The camera layer's binding through the real DirectShow path, for every
// shape of extension unit: node found by its sizes, the transport the
// filter's interfaces call for, the property set the unit answers to.
TEST_F(CaptureFilterTest, TheChannelBindsEveryShapeOfUnitThroughTheSystemsFilter) {
  struct Case {
    std::vector<std::string> plug;
    camera::XuTransport transport;
    Guid property_set;
  };
  const std::vector<Case> cases{
      {{"--family", "k"}, camera::XuTransport::kKs, protocol::kXuPrimaryGuid},
      {{"--family", "k", "--block", "4096"}, camera::XuTransport::kKs, protocol::kXuPrimaryGuid},
      {{"--family", "k", "--size", "15=512", "--size", "23=4096"}, camera::XuTransport::kKs, protocol::kXuPrimaryGuid},
      {{"--family", "j", "--xu", "alternate"}, camera::XuTransport::kKs, protocol::kXuAlternateGuid},
      {{"--family", "m", "--transport", "tunnel"}, camera::XuTransport::kTunnel, protocol::kXuPrimaryGuid},
      {{"--family", "m", "--transport", "both"}, camera::XuTransport::kKsWithTunnel, protocol::kXuPrimaryGuid},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::string> plug{"plug", "--port", std::to_string(i + 1)};
    plug.insert(plug.end(), cases[i].plug.begin(), cases[i].plug.end());
    ASSERT_EQ(sim(plug), 0);
  }
  start();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].plug.back());
    auto filter = bind_capture_filter(input_on_port(static_cast<int>(i + 1)));
    ASSERT_NE(filter, nullptr);
    camera::ExtensionUnitChannel channel;
    std::shared_ptr<XuTunnel> engine_tunnel;
    ASSERT_EQ(camera::bind_channel(channel, *filter, engine_tunnel), camera::BindOutcome::kBound);
    EXPECT_EQ(channel.transport, cases[i].transport);
    EXPECT_EQ(channel.property_set, cases[i].property_set);
    uint8_t chip = 0;
    ASSERT_EQ(camera::read_register8(channel, 0x20FF, chip), kOk);
    EXPECT_EQ(chip, sim::chip_profile(cases[i].plug[1][0]).chip);
  }
}

TEST_F(CaptureFilterTest, NotReadyAnswersDuringTheNodeSearchAreWaitedOut) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  ASSERT_EQ(sim({"fault", "--port", "1", "--not-ready", "5"}), 0);
  start();
  auto filter = bind_capture_filter(input_on_port(1));
  ASSERT_NE(filter, nullptr);
  camera::ExtensionUnitChannel channel;
  std::shared_ptr<XuTunnel> engine_tunnel;
  EXPECT_EQ(camera::bind_channel(channel, *filter, engine_tunnel), camera::BindOutcome::kBound);
}

TEST_F(CaptureFilterTest, AUnitOfAnotherVendorAnswersSetNotFoundAndFailsValidation) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k", "--xu", "none"}), 0);
  start();
  auto filter = bind_capture_filter(input_on_port(1));
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(filter->topology(), nullptr);
  KsNodeRequest request{.property_set = protocol::kXuPrimaryGuid,
                        .id = protocol::XU_REGISTER_ADDRESS,
                        .flags = protocol::kKsPropertyGetTopology,
                        .node_id = 3};
  uint32_t returned = 0;
  EXPECT_EQ(filter->ks_control()->property(request, {}, returned), kStatusSetNotFound);
  camera::ExtensionUnitChannel channel;
  std::shared_ptr<XuTunnel> engine_tunnel;
  EXPECT_EQ(camera::bind_channel(channel, *filter, engine_tunnel), camera::BindOutcome::kValidationFailed);
}

TEST_F(CaptureFilterTest, TopologyNodesKeepTheirTypesAndNames) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  start();
  auto filter = bind_capture_filter(input_on_port(1));
  ASSERT_NE(filter, nullptr);
  auto bench_filter =
      device::bind_capture_filter(port(), {.device_path = input_on_port(1).device_path, .friendly_name = ""});
  uint32_t count = 0, bench_count = 0;
  ASSERT_EQ(filter->topology()->num_nodes(count), kOk);
  ASSERT_EQ(bench_filter->topology()->num_nodes(bench_count), kOk);
  ASSERT_EQ(count, bench_count);
  for (uint32_t i = 0; i < count; ++i) {
    Guid type, bench_type;
    std::string name, bench_name;
    ASSERT_EQ(filter->topology()->node_type(i, type), kOk);
    ASSERT_EQ(bench_filter->topology()->node_type(i, bench_type), kOk);
    EXPECT_EQ(type, bench_type) << i;
    ASSERT_EQ(filter->topology()->node_name(i, name), kOk);
    ASSERT_EQ(bench_filter->topology()->node_name(i, bench_name), kOk);
    EXPECT_EQ(name, bench_name) << i;
  }
  Guid type;
  EXPECT_LT(filter->topology()->node_type(count, type), 0) << "a node past the last";
}

TEST_F(CaptureFilterTest, ATunnelReadGivesExactlyTheBytesAskedForAndAWriteLands) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "m", "--transport", "tunnel"}), 0);
  start();
  auto filter = bind_capture_filter(input_on_port(1));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->topology(), nullptr);
  auto tunnel = filter->tunnel();
  ASSERT_NE(tunnel, nullptr);
  auto packet = [](uint8_t selector, uint8_t request, uint16_t count, std::vector<uint8_t> payload) {
    std::vector<uint8_t> p(4);
    put_le32(p.data(), uint32_t{selector} << 24 | uint32_t{request} << 16 | count);
    if (payload.empty()) payload.assign(4, 0);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
  };
  ASSERT_EQ(tunnel->send(35, packet(2, 0x01, 2, {0xFF, 0x20})), kOk);
  ASSERT_EQ(tunnel->send(35, packet(3, 0x81, 1, {})), kOk);
  std::vector<uint8_t> reply(4096, 0xEE);
  ASSERT_EQ(tunnel->receive(35, reply), kOk);
  EXPECT_EQ(reply[0], sim::chip_profile('m').chip);
  EXPECT_EQ(reply[1], 0xEE);

  ASSERT_EQ(tunnel->send(35, packet(15, 0x85, 2, {})), kOk);
  std::vector<uint8_t> size_packet = packet(15, 0x85, 2, {});
  ASSERT_EQ(tunnel->receive(35, size_packet), kOk);
  EXPECT_EQ(get_le16(size_packet.data()), 1024);
}

TEST_F(CaptureFilterTest, ACameraThatLeftFailsItsRequestsAndNoLongerBinds) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  start();
  VideoInputEntry entry = input_on_port(1);
  auto filter = bind_capture_filter(entry);
  ASSERT_NE(filter, nullptr);
  camera::ExtensionUnitChannel channel;
  std::shared_ptr<XuTunnel> engine_tunnel;
  ASSERT_EQ(camera::bind_channel(channel, *filter, engine_tunnel), camera::BindOutcome::kBound);

  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  port().reload();
  uint8_t chip = 0;
  EXPECT_LT(camera::read_register8(channel, 0x20FF, chip), 0);
  EXPECT_EQ(bind_capture_filter(entry), nullptr) << "the entry of a camera that left";
  register_again();
  std::vector<VideoInputEntry> out;
  EXPECT_EQ(enumerate_video_inputs(out), kFail);
}

TEST_F(CaptureFilterTest, EightCamerasDrivenAtOnceEachReadTheirOwnFlash) {
  constexpr int kCameras = 8;
  for (int i = 1; i <= kCameras; ++i) ASSERT_EQ(sim({"plug", "--port", std::to_string(i), "--family", "k"}), 0);
  start();
  std::vector<std::shared_ptr<DirectShowCaptureFilter>> filters;
  for (int i = 1; i <= kCameras; ++i) filters.push_back(bind_capture_filter(input_on_port(i)));
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (auto& filter : filters) {
    ASSERT_NE(filter, nullptr);
    workers.emplace_back([&failures, filter] {
      ComApartment apartment;
      camera::ExtensionUnitChannel channel;
      std::shared_ptr<XuTunnel> engine_tunnel;
      if (camera::bind_channel(channel, *filter, engine_tunnel) != camera::BindOutcome::kBound) ++failures;
      for (int n = 0; n < 200; ++n) {
        uint8_t chip = 0;
        if (camera::read_register8(channel, 0x20FF, chip) != kOk || chip != sim::chip_profile('k').chip) ++failures;
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace burnbox::device::windows_backend
