/*
 * Drives simulated cameras from end to end: a test creates a bench with simulator verbs, plugs
 * cameras into numbered ports and opens the bench as a device port for the camera code to work on.
 * Counting fills a list indexed from 0, while the bench ports used here start at 1, and a camera
 * is opened by its index in that list. So `new` comes before plugging, plugging before counting,
 * and counting before opening. The last test runs the built program instead and takes its printed
 * table apart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/clock.h"
#include "camera/camera.h"
#include "camera/capture_preview.h"
#include "camera/count_cameras.h"
#include "camera/hub_walk.h"
#include "camera/register_map.h"
#include "device/windows_device_view.h"
#include "sim/bench_port.h"
#include "sim/test_images.h"
#include "support/bench_verb.h"
#include "support/test_env.h"

// The camera layer against the virtual bench: the cameras the bench
// simulates, with their own reading of the protocol, are found, told apart
// and opened as on a production line.
namespace burnbox::camera {
namespace {

// The verbs, the opened port and the program run by the list test all go through env.bench(), so
// they meet the same simulated bench.
class BenchCameraTest : public burnbox::testing::EnvTest {
 protected:
  // Runs a burnbox-sim verb on the test's bench.
  void sim(std::vector<std::string> args) {
    std::string output;
    // A fatal assertion leaves only this helper: the test that called it runs on with the failure
    // recorded and the verb's output in the message.
    ASSERT_EQ(burnbox::testing::run_bench_verb(env.bench(), std::move(args), &output), 0) << output;
  }
  void plug(const std::string& port, std::vector<std::string> options = {}) {
    std::vector<std::string> args{"plug", "--port", port};
    // Options follow the port, so plug("1", {"--family", "k"}) runs `plug --port 1 --family k`.
    args.insert(args.end(), options.begin(), options.end());
    sim(args);
  }
  // A firmware image the camera boots, with its own ids and strings.
  std::string image(const std::string& serial) {
    std::vector<uint8_t> bytes =
        sim::testing::header_image({0x1B40, 0x3A01, 0x0210}, {"Maker", "Line Cam", serial}, 0x10000);
    // Named after the serial, so two images in one test need different serials or the second
    // overwrites the first.
    const std::filesystem::path file = env.root() / (serial + ".bin");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // path goes to the bench.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  std::unique_ptr<device::DevicePort> open() {
    std::string error;
    auto port = sim::open_bench(env.bench(), error);
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded
    // here and the null port still reaches the caller.
    EXPECT_NE(port, nullptr) << error;
    return port;
  }
  std::vector<CameraListEntry> count(CameraList& list) {
    uint32_t n = 0;
    EXPECT_EQ(count_cameras(list, n), 0);
    EXPECT_EQ(n, list.size());
    // Returned by value: the caller's entries stay as counted even when the list is replaced
    // later.
    return list.entries();
  }
};

TEST_F(BenchCameraTest, CamerasOfEveryFamilyAreFoundAndDecided) {
  // Ten families take ports 1 to 10, so the bench is made with 12.
  sim({"new", "--ports", "12"});
  const std::string families = "fghijklmno";
  for (size_t i = 0; i < families.size(); ++i) {
    plug(std::to_string(i + 1), {"--family", std::string(1, families[i])});
  }
  auto port = open();
  CameraList list(*port);
  auto entries = count(list);
  ASSERT_EQ(entries.size(), families.size());
  for (size_t i = 0; i < families.size(); ++i) {
    // The list comes in port order, which lets index i stand for families[i] in the rest of the
    // loop: index 0 is port 1 and 'f'.
    EXPECT_EQ(entries[i].identity.port, i + 1);
    Camera cam(list);
    ASSERT_EQ(cam.open(camera::FamilyCode::kAny, static_cast<int>(i)), 0) << families[i];
    FamilyCode family = FamilyCode::kUndecided;
    // A failure leaves the family undecided, which the check below shows.
    (void)cam.read_family(family);
    EXPECT_EQ(letter(family), families[i]);
    const bool selects_with_two = families[i] == 'f' || families[i] == 'g';
    EXPECT_EQ(cam.engine->channel->cs_hold_value, selects_with_two ? 2 : 0) << families[i];
    // A request for the family itself opens the same camera; 'o' cannot be asked for.
    if (families[i] != 'o') {
      // The same Camera object is opened again without a close in between; the path check then
      // shows that it reached the same device.
      ASSERT_EQ(cam.open(*family_from_letter(families[i]), static_cast<int>(i)), 0) << families[i];
      EXPECT_EQ(cam.engine->device_path, entries[i].device_path);
    }
  }
}

TEST_F(BenchCameraTest, EveryUnitShapeAndTransportIsReached) {
  sim({"new"});
  plug("1", {"--family", "i", "--xu", "alternate"});
  plug("2", {"--family", "k", "--transport", "tunnel"});
  plug("3", {"--family", "k", "--transport", "both"});
  plug("4", {"--family", "m", "--block", "4096", "--size", "10=512"});
  plug("5", {"--family", "n", "--size", "10=0", "--size", "15=0", "--size", "23=4096"});
  auto port = open();
  CameraList list(*port);
  ASSERT_EQ(count(list).size(), 5u);
  // In plug order: entry i describes the camera on port i + 1.
  const struct {
    XuTransport transport;
    FamilyCode family;
  } expected[] = {{XuTransport::kKs, camera::FamilyCode::kI},
                  {XuTransport::kTunnel, camera::FamilyCode::kK},
                  {XuTransport::kKsWithTunnel, camera::FamilyCode::kK},
                  {XuTransport::kKs, camera::FamilyCode::kM},
                  {XuTransport::kKs, camera::FamilyCode::kN}};
  for (int i = 0; i < 5; ++i) {
    Camera cam(list);
    ASSERT_EQ(cam.open(camera::FamilyCode::kAny, i), 0) << i;
    EXPECT_EQ(cam.engine->channel->transport, expected[i].transport) << i;
    EXPECT_EQ(cam.engine->channel->family, expected[i].family) << i;
    // Starts at 0 so that the check for a non-zero value proves the read delivered something
    // through this transport.
    uint8_t identity = 0;
    EXPECT_EQ(cam.read_register(camera::reg::kChipIdentity, identity), 0);
    EXPECT_NE(identity, 0);
  }
  Camera alternate(list);
  ASSERT_EQ(alternate.open(camera::FamilyCode::kI, 0), 0);
  // Only the camera on port 1 was plugged with the alternate unit, so only index 0 can show this
  // property set.
  EXPECT_EQ(alternate.engine->channel->property_set, protocol::kXuAlternateGuid);
}

TEST_F(BenchCameraTest, UnitThatIsNotReadyAtFirstIsWaitedFor) {
  sim({"new"});
  plug("1", {"--family", "k"});
  // Set before the port is opened, so the count itself meets the unready unit and must still list
  // the camera.
  sim({"fault", "--port", "1", "--not-ready", "6"});
  auto port = open();
  CameraList list(*port);
  EXPECT_EQ(count(list).size(), 1u);
}

TEST_F(BenchCameraTest, ChipsTheRequestRefusesOrNoRuleNamesAreHandled) {
  sim({"new"});
  plug("1", {"--chip", "0xE3"});
  plug("2", {"--chip", "0x07"});
  auto port = open();
  CameraList list(*port);
  ASSERT_EQ(count(list).size(), 2u);
  Camera cam(list);
  EXPECT_EQ(cam.open(camera::FamilyCode::kK, 0), 1);  // 0xE3 decides 'k' but only 'e' opens it
  // A refused open leaves the object usable: the same Camera now opens the same entry with no
  // family asked for.
  ASSERT_EQ(cam.open(camera::FamilyCode::kAny, 0), 0);
  EXPECT_EQ(camera::letter(cam.engine->channel->family), 'k');
  Camera odd(list);
  // Chip 0x07 opens on a request for 'n' although its family is decided as 'd', so a successful
  // open does not prove that the camera is of the requested family.
  ASSERT_EQ(odd.open(camera::FamilyCode::kN, 1), 0);
  EXPECT_EQ(camera::letter(odd.engine->channel->family), 'd');
}

TEST_F(BenchCameraTest, OnlyProgrammableFirstInterfacesAreCounted) {
  sim({"new"});
  plug("1", {"--family", "k", "--interfaces", "0,2"});
  plug("2", {"--family", "k", "--virtual"});
  plug("3", {"--family", "k", "--xu", "none"});
  plug("4", {"--family", "m", "--setup-class", "camera"});
  auto port = open();
  CameraList list(*port);
  auto entries = count(list);
  // Four are plugged and two counted: ports 2 and 3 drop out, and the two interfaces on port 1
  // give one entry, for interface 0.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].identity.port, 1);
  EXPECT_EQ(entries[0].identity.interface_number, 0);
  // The identity of a camera listed in the Camera class is found there.
  EXPECT_EQ(entries[1].identity.port, 4);
  EXPECT_FALSE(entries[1].identity.hub_id.empty());
  EXPECT_EQ(entries[0].identity.hub_id, entries[1].identity.hub_id);
}

// The restart sequence of the controller's timer, as after a download.
void restart(Camera& cam) {
  // Register 0x2034 is written 0 first and 1 last, with the four other registers filled in
  // between, so their values are in place when it is set.
  const std::pair<uint16_t, uint8_t> sequence[] = {{0x2034, 0}, {0x2030, 0xFF}, {0x2031, 0},
                                                   {0x2032, 0}, {0x2033, 2},    {0x2034, 1}};
  // The camera leaving the bus is what the tests check.
  for (auto [address, value] : sequence) (void)cam.write_register(address, value);
}

// The path at `position` once it differs from `old_path` (empty when the
// camera does not come back).
std::string path_after_restart(device::DevicePort& port, size_t position, const std::string& old_path) {
  // Gives up after 2000 rounds of 100 ms, about 200 seconds on the clock that sleep_ms follows.
  for (int round = 0; round < 2000; ++round) {
    std::vector<device::VideoInputDevice> devices;
    // A failed enumeration lists nothing: another round.
    (void)device::enumerate_video_inputs(port, devices);
    // The size check comes first because the enumeration is shorter while the camera is off the
    // bus: position 1 needs at least two devices before it may be read.
    if (devices.size() > position && devices[position].device_path != old_path) return devices[position].device_path;
    clock::sleep_ms(100);
  }
  return {};
}

TEST_F(BenchCameraTest, RestartedCameraIsOpenedByItsPlaceNotItsOldPath) {
  sim({"new"});
  plug("2", {"--family", "k", "--image", image("A1")});
  plug("5", {"--family", "m", "--image", image("B2")});
  auto port = open();
  CameraList list(*port);
  const std::vector<CameraListEntry> before = count(list);
  ASSERT_EQ(before.size(), 2u);
  {
    // The block destroys this Camera before the wait, so the open after the restart starts from a
    // new object.
    Camera cam(list);
    ASSERT_EQ(cam.open(camera::FamilyCode::kM, 1), 0);
    restart(cam);
  }
  const std::string new_path = path_after_restart(*port, 1, before[1].device_path);
  ASSERT_FALSE(new_path.empty());
  // The list still holds the old path: the camera is found by hub, port and interface.
  Camera cam(list);
  ASSERT_EQ(cam.open(camera::FamilyCode::kM, 1), 0);
  EXPECT_EQ(cam.engine->device_path, new_path);
  // Opening by place does not write the new path back into the list.
  EXPECT_EQ(list.entry(1)->device_path, before[1].device_path);
  // A camera on another port is not the listed one.
  CameraListEntry moved = before[1];
  moved.device_path = "\\\\?\\usb#gone";
  moved.identity.port = 6;
  // Entry 0 is kept so that the moved camera stays at index 1. With neither its path nor its port
  // matching, open returns 1 although the real camera is still on port 5.
  list.replace({before[0], moved});
  EXPECT_EQ(cam.open(camera::FamilyCode::kM, 1), 1);
}

TEST_F(BenchCameraTest, StringsAndPlaceComeFromTheHubTree) {
  sim({"new"});
  sim({"hub", "hub2", "--ports", "4"});
  plug("3", {"--family", "k", "--image", image("SN-0001")});
  // Both cameras sit on port 3 of their own hub, so the port number alone cannot tell them apart.
  plug("3", {"--hub", "hub2", "--family", "m", "--image", image("SN-0002")});
  auto port = open();
  CameraList list(*port);
  auto entries = count(list);
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_NE(entries[0].identity.hub_id, entries[1].identity.hub_id);
  for (int i = 0; i < 2; ++i) {
    Camera cam(list);
    ASSERT_EQ(cam.open(camera::FamilyCode::kAny, i), 0);
    std::string manufacturer, product, serial;
    ASSERT_EQ(cam.read_current_strings(&manufacturer, &product, &serial), 0);
    HubWalkResult walked;
    // The port is 3 for both cameras; the hub id is what leads the walk to the right one.
    ASSERT_EQ(read_device_strings_via_hub(*port, 3, entries[i].identity.vid, entries[i].identity.pid,
                                          entries[i].identity.hub_id, walked),
              0);
    EXPECT_EQ(walked.vid, entries[i].identity.vid);
    EXPECT_EQ(walked.bcd_device, entries[i].identity.bcd_device);
    EXPECT_EQ(serial, i == 0 ? "SN-0001" : "SN-0002");
    EXPECT_EQ(manufacturer, "Maker");
    EXPECT_EQ(serial, walked.serial);
    EXPECT_EQ(product, walked.product);
  }
}

TEST_F(BenchCameraTest, PreviewShowsTheSyntheticStream) {
  sim({"new"});
  plug("1", {"--family", "k", "--image", image("P1")});
  auto port = open();
  CameraList list(*port);
  auto entries = count(list);
  CapturePreview preview(*port, false, 1029);
  preview.set_owner_area(320, 240);
  preview.whole_area = true;
  preview.smallest_format = true;
  ASSERT_TRUE(preview.start_preview(entries.at(0).device_path));
  // Waits in real time, at most 2000 times 5 ms or about 10 seconds, and stops early once two
  // frames are in.
  for (int i = 0; i < 2000 && preview.frames_received() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // At least two, not exactly two: more frames may arrive between the loop and this check.
  EXPECT_GE(preview.frames_received(), 2u);
  ASSERT_TRUE(preview.format());
  ASSERT_TRUE(preview.latest_frame());
  EXPECT_EQ(preview.latest_frame()->format.width, preview.format()->width);
  EXPECT_TRUE(preview.stop_preview());
  EXPECT_EQ(preview.verdict()->text, "No. 1 OK");
}

TEST_F(BenchCameraTest, ListCommandPrintsOneLinePerCamera) {
  sim({"new"});
  std::string output;
  const std::string command =
      (burnbox::testing::bin_dir() / "burnbox").string() + " --list --bench " + env.bench().string();
  ASSERT_EQ(burnbox::testing::run_command(command, &output), 0);
  // An empty bench is not an error: the program exits with 0 and prints this line in place of the
  // table.
  EXPECT_EQ(output, "No camera found.\n");

  plug("1", {"--family", "k"});
  plug("2", {"--family", "l", "--transport", "tunnel"});
  ASSERT_EQ(burnbox::testing::run_command(command, &output), 0);
  std::istringstream lines(output);
  std::vector<std::vector<std::string>> rows;
  std::string header;
  ASSERT_TRUE(std::getline(lines, header));
  EXPECT_EQ(header, "#\tname\tvid:pid\tbcd\tfamily\tflash\tflash name\tport\thub\tdevice id") << output;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    rows.push_back(fields);
  }
  // Fatal, because the checks below index both rows. Their column numbers follow the header from
  // 0: family is 4 and port is 7.
  ASSERT_EQ(rows.size(), 2u) << output;
  EXPECT_EQ(rows[0][0], "0");
  EXPECT_EQ(rows[1][0], "1");
  EXPECT_EQ(rows[0][4], "k");
  EXPECT_EQ(rows[1][4], "l");
  // Four digits, a colon and four digits make 9 characters.
  EXPECT_EQ(rows[0][2].size(), 9u);  // vid:pid
  EXPECT_EQ(rows[0][3].size(), 4u);  // bcdDevice
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(rows[0].back().rfind("usb\\vid_", 0), 0u) << output;
  EXPECT_EQ(rows[0][7], "1");  // the hub port
  EXPECT_EQ(rows[1][7], "2");
}

}  // namespace
}  // namespace burnbox::camera
