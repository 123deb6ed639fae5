#include "sim/windows/emulated_hub_driver.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <usbioctl.h>
// clang-format on

#include <fstream>

#include "base/text.h"
#include "device/windows/driver_hub.h"
#include "device/windows/usb_hub_requests.h"
#include "device/windows/usb_instance_id.h"
#include "emulated_bench.h"
#include "sim/remote_hub.h"
#include "sim/test_images.h"
#include "support/hub_tree_description.h"

namespace burnbox::device::windows_backend {
namespace {

using burnbox::testing::described_roots;
using sim::windows_emulation::EmulatedHubDriverIo;
using testing::EmulatedBenchTest;

// The host controller and hub drivers of a machine whose bus is the
// bench's, reached over the filter wire as burnbox.exe reaches it under wine.
class EmulatedHubDriverTest : public EmulatedBenchTest {
 protected:
  std::string image_with_serial(const std::string& serial) {
    const std::filesystem::path file = env.root() / (serial + ".bin");
    const std::vector<uint8_t> image = sim::testing::header_image({0x1B40, 0x812C, 0x0305}, {"Maker", "Cam", serial});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return file.string();
  }
  EmulatedHubDriverIo drivers{
      [this](std::vector<std::unique_ptr<Hub>>& roots) { return sim::open_remote_root_hubs(link(), roots); }};
};

TEST_F(EmulatedHubDriverTest, TheDriversRequestsWalkTheBenchsTreeAsItsOwnHubsAnswer) {
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "j", "--image", image_with_serial("SN1")}), 0);
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "j", "--xu", "alternate", "--interfaces", "0,2"}), 0);
  ASSERT_EQ(sim({"hub", "hub2", "--ports", "4"}), 0);
  ASSERT_EQ(sim({"plug", "--hub", "hub2", "--port", "2", "--family", "m", "--transport", "tunnel"}), 0);
  start();
  std::vector<std::unique_ptr<Hub>> through_drivers, own;
  ASSERT_EQ(open_driver_root_hubs(drivers, through_drivers), kOk);
  ASSERT_EQ(port().open_root_hubs(own), kOk);
  ASSERT_EQ(through_drivers.size(), 1u);
  // The hubs' ids, read from the names their drivers give, are the bench's.
  EXPECT_EQ(described_roots(through_drivers), described_roots(own));
}

TEST_F(EmulatedHubDriverTest, OnlyTheNamesTheDriversGaveOpenAndAFailureIsTheDriversError) {
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "k"}), 0);
  start();
  std::vector<std::unique_ptr<Hub>> own;
  ASSERT_EQ(port().open_root_hubs(own), kOk);
  std::unique_ptr<Hub> bench_hub = own.at(0)->open_attached_hub(1);
  ASSERT_NE(bench_hub, nullptr);
  std::string hub_name = bench_hub->instance_id();
  std::replace(hub_name.begin(), hub_name.end(), '\\', '#');
  hub_name += "#{F18A0E88-C30C-11D0-8815-00A0C906BED8}";
  EXPECT_EQ(HubRequests::open(drivers, hub_name), nullptr) << "a name no driver gave yet";
  EXPECT_EQ(drivers.open(L"\\\\.\\HCD1"), HubDriverIo::kNoHandle) << "the bench has one bus";

  std::vector<std::string> roots;
  ASSERT_EQ(root_hub_names(drivers, roots), kOk);
  ASSERT_EQ(roots.size(), 1u);
  std::unique_ptr<HubRequests> root = HubRequests::open(drivers, roots[0]);
  ASSERT_NE(root, nullptr);
  std::string attached;
  ASSERT_EQ(root->attached_hub_name(2, attached), kOk);
  EXPECT_EQ(attached, "") << "no hub on that port";
  ASSERT_EQ(root->attached_hub_name(1, attached), kOk);
  EXPECT_EQ(attached, hub_name);
  EXPECT_EQ(hub_instance_id_of_name(attached), bench_hub->instance_id());

  std::unique_ptr<HubRequests> hub = HubRequests::open(drivers, to_lower_ascii(hub_name));
  ASSERT_NE(hub, nullptr) << "the name the root hub's driver gave, in any case";
  std::vector<uint8_t> out;
  EXPECT_EQ(hub->get_descriptor(2, 0x0309, 0x0409, 255, out), hresult(0x8007001F)) << "a string the camera stalls";
  EXPECT_EQ(hub->get_descriptor(5, 0x0200, 0, 2048, out), hresult(0x8007001F)) << "no device on the port";
  HubPortReport report;
  EXPECT_EQ(hub->connection(0, report), hresult(0x80070057)) << "ports are numbered from 1";

  const HubDriverIo::Handle handle = drivers.open(L"\\\\.\\HCD0");
  ASSERT_NE(handle, HubDriverIo::kNoHandle);
  drivers.close(handle);
  std::array<uint8_t, 8> buffer{};
  DWORD returned = 0, error = 0;
  EXPECT_FALSE(drivers.control(handle, IOCTL_GET_HCD_DRIVERKEY_NAME, {}, buffer, returned, error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "a closed handle";
}

}  // namespace
}  // namespace burnbox::device::windows_backend
