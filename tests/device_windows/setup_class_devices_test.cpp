/*
 * Checks the Windows listing of a setup class's present devices against the bench's own records of
 * the same cameras. A test plugs cameras with sim(), registers them with start() and lists the
 * class; after a later change it calls register_again() before listing anew. Addresses do not come
 * from the class's nodes but from a DeviceTopology, which the fake here answers from maps that the
 * test fills.
 */
#include "device/windows/setup_class_devices.h"

#include <gtest/gtest.h>

#include <map>

#include "device/windows_device_view.h"
#include "emulated_bench.h"

namespace burnbox::device::windows_backend {
namespace {

using testing::EmulatedBenchTest;

// The tree the bench describes, given where the system has none.
class FakeTopology final : public DeviceTopology {
 public:
  // An id missing from the map gives nullopt, which stands for a node the tree does not know. Keys
  // are matched exactly, letter case included.
  std::optional<std::string> parent_instance_id(const std::string& id) override {
    auto found = parents.find(id);
    return found == parents.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<uint32_t> address(const std::string& id) override {
    auto found = addresses.find(id);
    return found == addresses.end() ? std::nullopt : std::optional(found->second);
  }
  std::map<std::string, std::string> parents;
  std::map<std::string, uint32_t> addresses;
};

class SetupClassDevicesTest : public EmulatedBenchTest {};

TEST_F(SetupClassDevicesTest, EachClassListsItsNodesWithTheirIdsLocationNameAndTheTreesAddress) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "m", "--setup-class", "camera"}), 0);
  start();
  FakeTopology topology;
  // The bench's addresses go into the fake before the listing under test runs, since the listing
  // asks the topology for them.
  for (SetupClass setup_class : {SetupClass::kImage, SetupClass::kCamera}) {
    std::vector<DeviceRecord> bench;
    ASSERT_EQ(device::present_devices(port(), setup_class, bench), kOk);
    for (const DeviceRecord& r : bench) topology.addresses[r.instance_id] = r.address.value_or(0);
  }
  for (SetupClass setup_class : {SetupClass::kImage, SetupClass::kCamera}) {
    std::vector<DeviceRecord> bench, listed;
    // The qualified call reads the bench's port and gives the reference; the unqualified one
    // below, with the topology, is the listing under test.
    ASSERT_EQ(device::present_devices(port(), setup_class, bench), kOk);
    ASSERT_EQ(present_devices(setup_class, topology, listed), kOk);
    // Asserted first, because the loop indexes both lists in step; the order of the nodes has to
    // agree too.
    ASSERT_EQ(listed.size(), bench.size());
    for (size_t i = 0; i < bench.size(); ++i) {
      // Windows does not tell instance ids apart by letter case, so they are compared without it.
      // The other fields have to match exactly.
      EXPECT_TRUE(_stricmp(listed[i].instance_id.c_str(), bench[i].instance_id.c_str()) == 0)
          << listed[i].instance_id << " vs " << bench[i].instance_id;
      EXPECT_EQ(listed[i].hardware_ids, bench[i].hardware_ids);
      EXPECT_EQ(listed[i].location, bench[i].location);
      EXPECT_EQ(listed[i].friendly_name, bench[i].friendly_name);
      EXPECT_EQ(listed[i].address, bench[i].address);
    }
  }
}

TEST_F(SetupClassDevicesTest, ANodeTheTreeDoesNotKnowHasNoAddress) {
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "k"}), 0);
  start();
  FakeTopology empty;
  std::vector<DeviceRecord> listed;
  ASSERT_EQ(present_devices(SetupClass::kImage, empty, listed), kOk);
  ASSERT_EQ(listed.size(), 1u);
  // The node is still listed and the call still succeeds: an unknown address is nullopt, not 0,
  // and is no failure.
  EXPECT_EQ(listed[0].address, std::nullopt);
}

TEST_F(SetupClassDevicesTest, AnUnpluggedCamerasNodeLeavesItsClass) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "k"}), 0);
  start();
  FakeTopology topology;
  std::vector<DeviceRecord> listed;
  ASSERT_EQ(present_devices(SetupClass::kImage, topology, listed), kOk);
  ASSERT_EQ(listed.size(), 2u);
  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  register_again();
  // `listed` still holds two records from the first listing, so the size of 1 below also shows
  // that a listing replaces what the vector held.
  ASSERT_EQ(present_devices(SetupClass::kImage, topology, listed), kOk);
  std::vector<DeviceRecord> bench;
  ASSERT_EQ(device::present_devices(port(), SetupClass::kImage, bench), kOk);
  ASSERT_EQ(listed.size(), 1u);
  // The bench's own list tells which of the two like cameras has to be the one left.
  EXPECT_TRUE(_stricmp(listed[0].instance_id.c_str(), bench.at(0).instance_id.c_str()) == 0);
}

}  // namespace
}  // namespace burnbox::device::windows_backend
