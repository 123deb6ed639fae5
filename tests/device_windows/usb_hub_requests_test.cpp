/*
 * Checks how requests to USB host controllers and hubs are put to their drivers and how the
 * answers are read, with a table in place of the drivers. FakeHubDriverIo gives out a handle for a
 * device name, and control() uses the handle's target to route a request to the controller half or
 * the hub half, which answer in the drivers' structures. A test fills the table, calls
 * root_hub_names or HubRequests, and then looks at the results, the last setup packet and the
 * handles still open. The last test asks the system's own drivers instead.
 */
#include "device/windows/usb_hub_requests.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <usbioctl.h>
// clang-format on

#include <cstring>
#include <map>
#include <optional>

namespace burnbox::device::windows_backend {
namespace {

// Left at its defaults, a port is empty and answers without an error.
struct FakePort {
  bool connected = false;
  std::string attached_hub;  // a hub on the port when not empty
  std::array<uint8_t, 18> device_descriptor{};
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> descriptors;  // (wValue, wIndex)
  DWORD error = ERROR_SUCCESS;                                                // every request on the port fails with it
};

// Host controllers and hubs answering the drivers' requests with the
// drivers' structures, from a table.
class FakeHubDriverIo final : public HubDriverIo {
 public:
  // The map keeps the numbers sorted whatever order a test writes them in.
  std::map<int, std::string> controllers;  // number -> root hub name
  std::optional<int> not_a_controller;     // opens but fails the driver-key request
  std::map<std::string, std::vector<FakePort>> hubs;
  std::vector<uint8_t> last_setup_packet;

  // A name needs the Win32 device prefix; what follows is either HCD with a number or a hub's
  // name. Copying wide characters into narrow ones one by one is enough for the ASCII names used
  // here.
  Handle open(const std::wstring& name) override {
    std::string text(name.begin(), name.end());
    if (!text.starts_with("\\\\.\\")) return kNoHandle;
    text = text.substr(4);
    // An empty optional never equals a number, so not_a_controller matters only when a test sets
    // it. A number found in neither place falls through to the hub names.
    if (text.starts_with("HCD") &&
        (controllers.count(std::stoi(text.substr(3))) || not_a_controller == std::stoi(text.substr(3)))) {
      return remember(text);
    }
    return hubs.count(text) ? remember(text) : kNoHandle;
  }
  void close(Handle handle) override { open_.erase(handle); }
  bool control(Handle handle, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out, DWORD& returned,
               DWORD& error) override {
    returned = 0;
    error = ERROR_SUCCESS;
    // at() throws for a handle that is not open, so a request made after close() cannot pass for
    // an answered one.
    const std::string& target = open_.at(handle);
    if (target.starts_with("HCD")) return controller_request(std::stoi(target.substr(3)), code, out, returned, error);
    return hub_request(hubs.at(target), code, in, out, returned, error);
  }
  size_t open_handles() const { return open_.size(); }

 private:
  Handle remember(const std::string& target) {
    // Numbers go up and are not reused, so a handle that was closed does not come to mean a newer
    // target.
    open_[++next_] = target;
    return next_;
  }
  // Writes the name in UTF-16 with its terminating null at `offset`, cut to the room in `out`;
  // `offset` must not exceed that size, since the subtraction is unsigned. "ROOT0" at offset 4
  // takes 12 bytes and returns 16. The bytes before the offset are counted but left as they were.
  static void put_name(std::span<uint8_t> out, size_t offset, const std::string& name, DWORD& returned) {
    std::wstring wide(name.begin(), name.end());
    size_t bytes = std::min(out.size() - offset, (wide.size() + 1) * sizeof(wchar_t));
    std::memcpy(out.data() + offset, wide.c_str(), bytes);
    returned = static_cast<DWORD>(offset + bytes);
  }
  bool controller_request(int number, DWORD code, std::span<uint8_t> out, DWORD& returned, DWORD& error) {
    if (code == IOCTL_GET_HCD_DRIVERKEY_NAME) {
      // Opening succeeded for this number, so the driver-key request is where it shows itself to
      // be something else.
      if (not_a_controller == number) {
        error = ERROR_INVALID_FUNCTION;
        return false;
      }
      // In both controller answers the name follows one ULONG, hence the offset.
      put_name(out, sizeof(ULONG), "{36FC9E60-C465-11CF-8056-444553540000}\\0001", returned);
      return true;
    }
    if (code == IOCTL_USB_GET_ROOT_HUB_NAME) {
      put_name(out, sizeof(ULONG), controllers.at(number), returned);
      return true;
    }
    error = ERROR_INVALID_FUNCTION;
    return false;
  }
  bool hub_request(std::vector<FakePort>& ports, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out,
                   DWORD& returned, DWORD& error) {
    // Answered before an index is read, because this request is about the hub itself. The requests
    // below it carry the port's index as their first ULONG.
    if (code == IOCTL_USB_GET_NODE_INFORMATION) {
      USB_NODE_INFORMATION info{};
      info.u.HubInformation.HubDescriptor.bNumberOfPorts = static_cast<UCHAR>(ports.size());
      // Copies the whole structure, so the caller's buffer has to be at least that large.
      std::memcpy(out.data(), &info, sizeof info);
      returned = sizeof info;
      return true;
    }
    ULONG index = 0;
    std::memcpy(&index, in.data(), sizeof index);
    // Ports count from 1: on a hub with three ports, index 3 is ports[2], while 0 and 4 are
    // refused.
    if (index < 1 || index > ports.size()) {
      error = ERROR_INVALID_PARAMETER;
      return false;
    }
    FakePort& port = ports[index - 1];
    // Checked ahead of the request code, so a port's error applies to whichever port request is
    // made.
    if (port.error != ERROR_SUCCESS) {
      error = port.error;
      return false;
    }
    switch (code) {
      case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION: {
        USB_NODE_CONNECTION_INFORMATION info{};
        info.ConnectionIndex = index;
        info.ConnectionStatus = port.connected ? DeviceConnected : NoDeviceConnected;
        info.DeviceIsHub = !port.attached_hub.empty();
        std::memcpy(&info.DeviceDescriptor, port.device_descriptor.data(), sizeof info.DeviceDescriptor);
        std::memcpy(out.data(), &info, sizeof info);
        returned = sizeof info;
        return true;
      }
      case IOCTL_USB_GET_NODE_CONNECTION_NAME:
        // Two ULONGs stand before NodeName here, not one as in the controller's answers, so the
        // offset is taken from the structure. A port without a hub gives an empty name.
        put_name(out, offsetof(USB_NODE_CONNECTION_NAME, NodeName), port.attached_hub, returned);
        return true;
      case IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION: {
        // The request starts with the 4-byte port index, followed by the 8-byte setup packet; the
        // descriptor's data begins at byte 12. The packet is kept raw so that a test can check its
        // byte order.
        last_setup_packet.assign(in.begin() + 4, in.begin() + 12);
        USB_DESCRIPTOR_REQUEST ask{};
        std::memcpy(&ask, in.data(), 12);
        auto found = port.descriptors.find({ask.SetupPacket.wValue, ask.SetupPacket.wIndex});
        // A descriptor that the port lacks still succeeds, with the 12 header bytes alone. One
        // that exists is cut to wLength: 300 bytes asked for with 2048 return 312.
        size_t data =
            found == port.descriptors.end() ? 0 : std::min<size_t>(found->second.size(), ask.SetupPacket.wLength);
        if (data > 0) std::memcpy(out.data() + 12, found->second.data(), data);
        returned = static_cast<DWORD>(12 + data);
        return true;
      }
      default:
        error = ERROR_INVALID_FUNCTION;
        return false;
    }
  }
  std::map<Handle, std::string> open_;
  Handle next_ = 0;
};

// USB stores 16-bit fields low byte first: vendor 0x1B3F becomes 0x3F in d[8] and 0x1B in d[9].
std::array<uint8_t, 18> device_descriptor(uint16_t vid, uint16_t pid, uint16_t bcd) {
  std::array<uint8_t, 18> d{18, 1, 0x00, 0x02, 0xEF, 2, 1, 64};
  d[8] = uint8_t(vid), d[9] = uint8_t(vid >> 8), d[10] = uint8_t(pid), d[11] = uint8_t(pid >> 8);
  d[12] = uint8_t(bcd), d[13] = uint8_t(bcd >> 8), d[14] = 1, d[15] = 2, d[16] = 3, d[17] = 1;
  return d;
}

FakePort device_on_port(std::array<uint8_t, 18> descriptor = {}) {
  FakePort port;
  port.connected = true;
  port.device_descriptor = descriptor;
  return port;
}

// A hub is a connected device whose name is filled in; its descriptor stays zero.
FakePort hub_on_port(const std::string& name) {
  FakePort port = device_on_port();
  port.attached_hub = name;
  return port;
}

// Controllers 0 and 3 exist, 1 and 2 do not open: the gap must not end the search, and the names
// come by controller number, not in the order written here.
TEST(UsbHubRequestsTest, RootHubsAreThoseOfTheControllersThatOpenInTheirOrder) {
  FakeHubDriverIo io;
  io.controllers = {{3, "USB#ROOT_HUB30#4&2B2D3F2A&0#{F18A0E88-C30C-11D0-8815-00A0C906BED8}"}, {0, "ROOT0"}};
  std::vector<std::string> names;
  ASSERT_EQ(root_hub_names(io, names), kOk);
  EXPECT_EQ(names,
            (std::vector<std::string>{"ROOT0", "USB#ROOT_HUB30#4&2B2D3F2A&0#{F18A0E88-C30C-11D0-8815-00A0C906BED8}"}));
  EXPECT_EQ(io.open_handles(), 0u);
}

// Number 2 opens but refuses the driver-key request with ERROR_INVALID_FUNCTION, which is 1, hence
// 0x80070001. The name found at 0 is kept, 5 is not reached, and the failing handle is closed as
// well.
TEST(UsbHubRequestsTest, AHandleThatIsNoControllerEndsTheSearchWithItsStatus) {
  FakeHubDriverIo io;
  io.controllers = {{0, "ROOT0"}, {5, "ROOT5"}};
  io.not_a_controller = 2;
  std::vector<std::string> names;
  EXPECT_EQ(root_hub_names(io, names), hresult(0x80070001));
  EXPECT_EQ(names, (std::vector<std::string>{"ROOT0"}));
  EXPECT_EQ(io.open_handles(), 0u);
}

TEST(UsbHubRequestsTest, AHubReportsItsPortsTheirDevicesAndTheHubsOnThem) {
  FakeHubDriverIo io;
  io.hubs["ROOT0"] = {device_on_port(device_descriptor(0x1B3F, 0x2E02, 0x0100)),
                      hub_on_port("USB#VID_05E3&PID_0610#5&1F2E&0&2#{HUB}"), FakePort{}};
  auto hub = HubRequests::open(io, "ROOT0");
  ASSERT_NE(hub, nullptr);
  uint32_t ports = 0;
  ASSERT_EQ(hub->port_count(ports), kOk);
  EXPECT_EQ(ports, 3u);
  HubPortReport report;
  ASSERT_EQ(hub->connection(1, report), kOk);
  EXPECT_TRUE(report.connected);
  EXPECT_FALSE(report.is_hub);
  EXPECT_EQ(report.device_descriptor, device_descriptor(0x1B3F, 0x2E02, 0x0100));
  ASSERT_EQ(hub->connection(2, report), kOk);
  EXPECT_TRUE(report.is_hub);
  std::string name;
  ASSERT_EQ(hub->attached_hub_name(2, name), kOk);
  EXPECT_EQ(name, "USB#VID_05E3&PID_0610#5&1F2E&0&2#{HUB}");
  ASSERT_EQ(hub->connection(3, report), kOk);
  EXPECT_FALSE(report.connected);
  EXPECT_EQ(HubRequests::open(io, "NO SUCH HUB"), nullptr);
  // A HubRequests keeps its handle open for its lifetime, so it has to go before the count is
  // checked.
  hub.reset();
  EXPECT_EQ(io.open_handles(), 0u);
}

TEST(UsbHubRequestsTest, ADescriptorRequestCarriesItsSetupPacketAndGivesTheDevicesBytes) {
  FakeHubDriverIo io;
  std::vector<uint8_t> configuration(300, 0x24);
  std::vector<uint8_t> serial{8, 3, 'S', 0, 'N', 0, '1', 0};
  FakePort port = device_on_port();
  // The high byte of wValue is the descriptor's type and the low byte its index: 0x0200 is the
  // first configuration, 0x0303 is string 3. For a string, wIndex is the language, 0x0409 being US
  // English.
  port.descriptors = {{{0x0200, 0}, configuration}, {{0x0303, 0x0409}, serial}};
  io.hubs["ROOT0"] = {port};
  auto hub = HubRequests::open(io, "ROOT0");
  ASSERT_NE(hub, nullptr);
  std::vector<uint8_t> out;
  ASSERT_EQ(hub->get_descriptor(1, 0x0200, 0, 2048, out), kOk);
  EXPECT_EQ(out, configuration);
  // A device-to-host GET_DESCRIPTOR. The words go low byte first: 0x0200 as 00 02, and the length
  // 2048, which is 0x0800, as 00 08.
  EXPECT_EQ(io.last_setup_packet, (std::vector<uint8_t>{0x80, 6, 0x00, 0x02, 0, 0, 0x00, 0x08}));
  ASSERT_EQ(hub->get_descriptor(1, 0x0303, 0x0409, 255, out), kOk);
  EXPECT_EQ(out, serial);
  // `out` still holds the serial from the request before, so it has to be emptied and not left as
  // it was.
  ASSERT_EQ(hub->get_descriptor(1, 0x0304, 0x0409, 255, out), kOk);
  EXPECT_TRUE(out.empty()) << "a descriptor the device does not have";
  ASSERT_EQ(hub->get_descriptor(1, 0x0200, 0, 60000, out), kOk);
  // Bytes 6 and 7 are the length as sent: 0x00 and 0x08 make 2048, although 60000 was asked for.
  EXPECT_EQ(io.last_setup_packet[6] | io.last_setup_packet[7] << 8, 2048) << "asked for 2048 bytes at most";
}

TEST(UsbHubRequestsTest, AFailedPortRequestGivesTheDriversErrorAsAStatus) {
  FakeHubDriverIo io;
  FakePort port = device_on_port();
  port.error = ERROR_DEVICE_NOT_CONNECTED;
  io.hubs["ROOT0"] = {port};
  auto hub = HubRequests::open(io, "ROOT0");
  ASSERT_NE(hub, nullptr);
  HubPortReport report;
  // Win32 errors come back as HRESULTs: ERROR_DEVICE_NOT_CONNECTED is 1167, or 0x48F, and the
  // ERROR_INVALID_PARAMETER for port 9 below is 87, or 0x57.
  EXPECT_EQ(hub->connection(1, report), hresult(0x8007048F));
  std::vector<uint8_t> out;
  EXPECT_EQ(hub->get_descriptor(1, 0x0200, 0, 2048, out), hresult(0x8007048F));
  EXPECT_EQ(hub->connection(9, report), hresult(0x80070057)) << "a port the hub does not have";
}

// Finding no controller is a success with no names, not an error.
TEST(UsbHubRequestsTest, AMachineWithoutHostControllersHasNoRootHub) {
  SystemHubDriverIo io;
  std::vector<std::string> names;
  EXPECT_EQ(root_hub_names(io, names), kOk);
  EXPECT_TRUE(names.empty()) << "wine has no USB host controller";
}

}  // namespace
}  // namespace burnbox::device::windows_backend
