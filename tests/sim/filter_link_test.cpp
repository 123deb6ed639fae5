#include "sim/filter_link.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/protocol.h"
#include "bench_fixture.h"
#include "camera/channel_binding.h"
#include "camera/extension_unit_channel.h"
#include "camera/registers.h"
#include "device/windows_device_view.h"
#include "sim/bench_filter.h"
#include "sim/chip_profile.h"
#include "sim/filter_wire.h"
#include "sim/remote_hub.h"
#include "support/hub_tree_description.h"
#include "test_images.h"

namespace burnbox::sim {
namespace {

using burnbox::testing::described_roots;
using testing::BenchTest;

constexpr const char* kToken = "0123456789abcdef0123";

// A bench reached the way an emulated filter in another process reaches it:
// every request as a message of the filter wire, answered by a session.
class FilterLinkTest : public BenchTest {
 protected:
  void SetUp() override { new_bench(); }
  void start() {
    port_ = open();
    link_ = std::make_shared<LocalFilterLink>(*port_, kToken);
    ASSERT_EQ(greet(*link_, kToken), kOk);
  }
  std::string first_path() {
    BenchListing listing;
    EXPECT_EQ(list_bench(*link_, listing), kOk);
    return listing.inputs.empty() ? std::string() : listing.inputs.front().device_path;
  }

  std::unique_ptr<device::DevicePort> port_;
  std::shared_ptr<LocalFilterLink> link_;
};

TEST_F(FilterLinkTest, APeerWithoutTheTokenIsRefusedEveryRequest) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  port_ = open();
  LocalFilterLink link(*port_, kToken);
  BenchListing listing;
  EXPECT_EQ(list_bench(link, listing), kStatusAccessDenied);
  EXPECT_EQ(greet(link, "0123456789abcdef0124"), kStatusAccessDenied);
  EXPECT_EQ(list_bench(link, listing), kStatusAccessDenied);
  EXPECT_EQ(greet(link, ""), kStatusAccessDenied);
  EXPECT_EQ(greet(link, kToken), kOk);
  EXPECT_EQ(list_bench(link, listing), kOk);
  EXPECT_EQ(listing.inputs.size(), 1u);
}

TEST_F(FilterLinkTest, ListingCarriesTheInputsAndDeviceRecordsOfBothClasses) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "m", "--setup-class", "camera"}), 0);
  start();
  BenchListing listing;
  ASSERT_EQ(list_bench(*link_, listing), kOk);
  std::vector<device::VideoInputDevice> inputs;
  ASSERT_EQ(device::enumerate_video_inputs(*port_, inputs), kOk);
  ASSERT_EQ(listing.inputs.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(listing.inputs[i].device_path, inputs[i].device_path);
    EXPECT_EQ(listing.inputs[i].friendly_name, inputs[i].friendly_name);
  }
  for (device::SetupClass setup_class : {device::SetupClass::kImage, device::SetupClass::kCamera}) {
    std::vector<device::DeviceRecord> records;
    ASSERT_EQ(device::present_devices(*port_, setup_class, records), kOk);
    ASSERT_EQ(records.size(), 1u);
    auto listed = std::find_if(listing.records.begin(), listing.records.end(),
                               [&](const auto& r) { return r.second.instance_id == records[0].instance_id; });
    ASSERT_NE(listed, listing.records.end());
    EXPECT_EQ(listed->first, setup_class);
    EXPECT_EQ(listed->second.address, records[0].address);
    EXPECT_EQ(listed->second.location, records[0].location);
    EXPECT_EQ(listed->second.hardware_ids, records[0].hardware_ids);
    EXPECT_EQ(listed->second.friendly_name, records[0].friendly_name);
  }
}

// The product's own binding and register read, over the wire, for every
// shape of extension unit the bench has.
TEST_F(FilterLinkTest, TheCameraLayerBindsAndReadsEveryShapeOfUnitOverTheWire) {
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
  BenchListing listing;
  ASSERT_EQ(list_bench(*link_, listing), kOk);
  ASSERT_EQ(listing.inputs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].plug.back());
    auto filter = open_remote_filter(link_, listing.inputs[i].device_path);
    ASSERT_NE(filter, nullptr);
    camera::ExtensionUnitChannel channel;
    std::shared_ptr<device::XuTunnel> engine_tunnel;
    ASSERT_EQ(camera::bind_channel(channel, *filter, engine_tunnel), camera::BindOutcome::kBound);
    EXPECT_EQ(channel.transport, cases[i].transport);
    EXPECT_EQ(channel.property_set, cases[i].property_set);
    uint8_t chip = 0;
    ASSERT_EQ(camera::read_register8(channel, 0x20FF, chip), kOk);
    EXPECT_EQ(chip, chip_profile(static_cast<char>(cases[i].plug[1][0])).chip);
  }
}

TEST_F(FilterLinkTest, AUnitOfAnotherVendorFailsValidationWithTheSetNotFoundAnswer) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k", "--xu", "none"}), 0);
  start();
  auto filter = open_remote_filter(link_, first_path());
  ASSERT_NE(filter, nullptr);
  device::KsNodeRequest request{.property_set = protocol::kXuPrimaryGuid,
                                .id = protocol::XU_REGISTER_ADDRESS,
                                .flags = protocol::kKsPropertyGetTopology,
                                .node_id = kXuNode};
  uint32_t returned = 0;
  EXPECT_EQ(filter->ks_control()->property(request, {}, returned), kStatusSetNotFound);
  camera::ExtensionUnitChannel channel;
  std::shared_ptr<device::XuTunnel> engine_tunnel;
  EXPECT_EQ(camera::bind_channel(channel, *filter, engine_tunnel), camera::BindOutcome::kValidationFailed);
}

TEST_F(FilterLinkTest, AFilterOfAnUnpluggedCameraFailsItsRequestsAndCannotBeOpenedAgain) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  start();
  const std::string path = first_path();
  auto filter = open_remote_filter(link_, path);
  ASSERT_NE(filter, nullptr);
  camera::ExtensionUnitChannel channel;
  std::shared_ptr<device::XuTunnel> engine_tunnel;
  ASSERT_EQ(camera::bind_channel(channel, *filter, engine_tunnel), camera::BindOutcome::kBound);

  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  static_cast<BenchPort&>(*port_).reload();
  uint8_t chip = 0;
  EXPECT_LT(camera::read_register8(channel, 0x20FF, chip), 0);
  EXPECT_EQ(open_remote_filter(link_, path), nullptr);
  BenchListing listing;
  ASSERT_EQ(list_bench(*link_, listing), kOk);
  EXPECT_TRUE(listing.inputs.empty());
}

// A peer without a USB tree of its own walks the bench's: from a function of
// a composite up through its USB device and the hubs to the top, with the
// port each sits on, as the bench's own function lists them.
TEST_F(FilterLinkTest, NodePlacesWalkTheBenchsTreeWithTheirPorts) {
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "k", "--interfaces", "0,2"}), 0);
  start();
  std::vector<device::UsbVideoFunction> functions;
  ASSERT_EQ(port_->list_video_functions(functions), kOk);
  ASSERT_EQ(functions.size(), 2u);
  const device::UsbVideoFunction& second = functions[1];
  ASSERT_EQ(second.ports.size(), 2u);

  std::vector<std::string> chain;
  std::vector<std::optional<uint32_t>> addresses;
  std::optional<std::string> node = device::windows_instance_id(second);
  for (int depth = 0; node && depth < 8; ++depth) {
    NodePlace place;
    ASSERT_EQ(node_place(*link_, *node, place), kOk);
    chain.push_back(*node);
    addresses.push_back(place.address);
    node = place.parent;
  }
  std::vector<std::string> expected{device::windows_instance_id(second), device::windows_usb_device_id(second)};
  expected.insert(expected.end(), second.hubs.begin(), second.hubs.end());
  EXPECT_EQ(chain, expected);
  ASSERT_EQ(addresses.size(), expected.size());
  EXPECT_EQ(addresses[0], second.address);
  EXPECT_EQ(addresses[1], std::optional<uint32_t>(second.ports[1]));
  EXPECT_EQ(addresses[2], std::optional<uint32_t>(second.ports[0]));
  EXPECT_EQ(addresses[3], std::nullopt);  // a root hub sits on no port

  NodePlace unknown;
  ASSERT_EQ(node_place(*link_, "USB\\VID_0000&PID_0000\\NONE", unknown), kOk);
  EXPECT_EQ(unknown.parent, std::nullopt);
  EXPECT_EQ(unknown.address, std::nullopt);
}

// A peer without a USB tree of its own asks the bench's hubs what a hub
// driver would tell; every answer is the tree as it is when asked.
TEST_F(FilterLinkTest, TheHubTreeOverTheWireAnswersAsTheBenchsOwnAtEachRequest) {
  auto image_with_serial = [&](const std::string& serial) {
    const std::filesystem::path file = env.root() / (serial + ".bin");
    std::ofstream out(file, std::ios::binary);
    const std::vector<uint8_t> image = testing::header_image({0x1B40, 0x812C, 0x0305}, {"Maker", "Cam", serial});
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return file.string();
  };
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "j", "--image", image_with_serial("SN1")}), 0);
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "j", "--xu", "alternate", "--interfaces", "0,2"}), 0);
  ASSERT_EQ(sim({"hub", "hub2", "--ports", "4"}), 0);
  ASSERT_EQ(sim({"plug", "--hub", "hub2", "--port", "2", "--family", "m", "--transport", "tunnel"}), 0);
  start();
  std::vector<std::unique_ptr<device::Hub>> remote, own;
  ASSERT_EQ(open_remote_root_hubs(link_, remote), kOk);
  ASSERT_EQ(port_->open_root_hubs(own), kOk);
  ASSERT_EQ(remote.size(), own.size());
  const std::string before = described_roots(own);
  EXPECT_EQ(described_roots(remote), before);

  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "4", "--family", "j", "--image", image_with_serial("SN4")}), 0);
  static_cast<BenchPort&>(*port_).reload();
  ASSERT_EQ(port_->open_root_hubs(own), kOk);
  ASSERT_NE(described_roots(own), before);
  EXPECT_EQ(described_roots(remote), described_roots(own)) << "the hubs opened before answer as the tree is now";
}

TEST_F(FilterLinkTest, ALostLinkReadsAsADeviceThatStoppedAnswering) {
  class BrokenLink final : public FilterLink {
   public:
    std::optional<std::vector<uint8_t>> exchange(const std::vector<uint8_t>&) override { return std::nullopt; }
  };
  BrokenLink broken;
  EXPECT_EQ(greet(broken, kToken), kStatusDeviceNotFunctioning);
  BenchListing listing;
  EXPECT_EQ(list_bench(broken, listing), kStatusDeviceNotFunctioning);
  std::vector<std::unique_ptr<device::Hub>> roots;
  EXPECT_EQ(open_remote_root_hubs(std::make_shared<BrokenLink>(), roots), kStatusDeviceNotFunctioning);
  EXPECT_TRUE(roots.empty());
}

TEST_F(FilterLinkTest, MalformedRequestsAreRefusedWithoutTouchingTheBench) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  start();
  auto answer_status = [&](const wire::Writer& request) {
    std::optional<std::vector<uint8_t>> answer = link_->exchange(request.body());
    wire::Reader in(*answer);
    return in.status();
  };
  using wire::Operation;
  auto op = [](Operation o) { return wire::Writer().u8(static_cast<uint8_t>(o)); };
  EXPECT_EQ(answer_status(wire::Writer()), kStatusInvalidArgument) << "empty body";
  EXPECT_EQ(answer_status(op(Operation::kNumNodes).u32(99)), kStatusInvalidArgument) << "unknown handle";
  EXPECT_EQ(answer_status(op(Operation::kList).u8(0)), kStatusInvalidArgument) << "trailing bytes";
  auto filter = open_remote_filter(link_, first_path());
  ASSERT_NE(filter, nullptr);
  // Handle 1 is that filter's: a buffer beyond any control is refused.
  EXPECT_EQ(answer_status(op(Operation::kTunnelReceive).u32(1).u32(35).u32(1u << 20)), kStatusInvalidArgument);
  EXPECT_EQ(answer_status(op(Operation::kKsProperty)
                              .u32(1)
                              .guid(protocol::kXuPrimaryGuid)
                              .u32(2)
                              .u32(protocol::kKsPropertyGetTopology)
                              .u32(kXuNode)
                              .u32(1u << 20)
                              .bytes({})),
            kStatusInvalidArgument);
  const std::vector<uint8_t> too_deep(17, 1);
  EXPECT_EQ(answer_status(op(Operation::kHubPortCount).u32(0).bytes(too_deep)), kStatusInvalidArgument);
  EXPECT_EQ(answer_status(op(Operation::kHubDescriptor).u32(0).bytes({}).u32(1).u32(0x0200).u32(0).u32(1u << 20)),
            kStatusInvalidArgument)
      << "a descriptor beyond any control";
  EXPECT_EQ(answer_status(op(Operation::kHubPortCount).u32(7).bytes({})), hresult(0x8007048F)) << "no such root hub";
}

}  // namespace
}  // namespace burnbox::sim
