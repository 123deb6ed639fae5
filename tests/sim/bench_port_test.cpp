/*
 * Drives a simulated bench through the same device interface that camera code uses, and checks
 * what that code would see. Each test makes a bench folder with the simulator's verbs, opens a
 * port on it, and then enumerates, binds filters, sends extension-unit requests or listens for
 * events. Verbs also run while a port is open; the port notices the changed folder by itself and
 * reports it from its own thread, so those tests wait or poll. A port holds its bench exclusively
 * until it is destroyed, so tests that reopen a bench must release the first port.
 */
#include "sim/bench_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "base/text.h"
#include "bench_fixture.h"
#include "device/windows_device_view.h"
#include "sim/bench_files.h"
#include "sim/bench_filter.h"
#include "test_images.h"

namespace burnbox::sim {
namespace {

using testing::BenchTest;
using testing::EventLog;
using ::testing::HasSubstr;
using testing::XuDriver;

namespace fs = std::filesystem;

// Binary mode keeps every byte as given, where text mode on Windows would turn each 0x0A into two
// bytes.
void write_bytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class BenchPortTest : public BenchTest {};

TEST_F(BenchPortTest, RefusesABadBenchNamingTheFileAndLine) {
  new_bench();
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "k"}), 0);
  fs::path description = env.bench() / kDescriptionFile;
  // The valid description is the base of every row: each appends one fault to it, so nothing else
  // can cause the error.
  std::string good = burnbox::testing::TestEnv::read_file(description);

  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {good + "colour = blue\n", "bench.txt:" + std::to_string(std::count(good.begin(), good.end(), '\n') + 1)},
      {good + "\n[camera hub1 9]\nid = 7\nchip = 0xC5\nflash-type = 137\nflash-file = x.bin\n", "hub hub1 has 8 ports"},
      {good + "\n[camera hub9 1]\nid = 8\nchip = 0xC5\nflash-type = 137\nflash-file = y.bin\n", "no hub named hub9"},
      {good + "\n[camera hub1 4]\nid = 9\nchip = 0xC5\nflash-file = z.bin\n", "no flash-type or flash-id"},
  };
  std::string error;
  for (const Case& c : cases) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the bench is opened.
    std::ofstream(description) << c.text;
    EXPECT_EQ(open_bench(env.bench(), error), nullptr);
    EXPECT_THAT(error, HasSubstr(description.string())) << c.text;
    EXPECT_THAT(error, HasSubstr(c.message));
  }

  // The good description is put back first, so the refusal that follows can only come from the
  // flash file's wrong size. The error must name both that file and the description.
  std::ofstream(description) << good;
  fs::resize_file(env.bench() / "hub1-port2.bin", 1000);
  EXPECT_EQ(open_bench(env.bench(), error), nullptr);
  EXPECT_THAT(error, HasSubstr("hub1-port2.bin"));
  EXPECT_THAT(error, HasSubstr("1000 bytes"));
  EXPECT_THAT(error, HasSubstr("bench.txt:"));
}

TEST_F(BenchPortTest, OneProcessDrivesABenchAtATime) {
  new_bench();
  auto first = open();
  std::string error;
  EXPECT_EQ(open_bench(env.bench(), error), nullptr);
  EXPECT_THAT(error, HasSubstr("driven by another burnbox process"));
  // Destroying the port is what gives the bench up; nothing else has changed when the next open
  // succeeds.
  first.reset();
  EXPECT_NE(open_bench(env.bench(), error), nullptr) << error;
}

TEST_F(BenchPortTest, CameraNamesHaveTheFormsTheCameraCodeReads) {
  new_bench();
  write_bytes(env.root() / "image.bin", testing::header_image({0x1B40, 0x812C, 0x0305}, {"Maker", "Cam", "SN7"}));
  // Two interfaces make one camera appear as two video functions, numbered 0 and 2, which the
  // lists below show as separate entries.
  ASSERT_EQ(sim({"plug", "--port", "3", "--family", "j", "--image", (env.root() / "image.bin").string(), "--interfaces",
                 "0,2"}),
            0);
  auto port = open();
  std::vector<device::VideoInputDevice> devices;
  ASSERT_EQ(device::enumerate_video_inputs(*port, devices), kOk);
  ASSERT_EQ(devices.size(), 2u);
  const std::string& path = devices[0].device_path;
  EXPECT_THAT(path, ::testing::StartsWith("\\\\?\\usb#vid_1b40&pid_812c&mi_00#"));
  EXPECT_THAT(devices[1].device_path, HasSubstr("&mi_02#"));
  EXPECT_EQ(devices[0].friendly_name, "Cam");

  std::vector<device::DeviceRecord> records;
  ASSERT_EQ(device::present_devices(*port, device::SetupClass::kImage, records), kOk);
  ASSERT_EQ(records.size(), 2u);
  const device::DeviceRecord& r = records[0];
  // The device path writes # where the instance ID has a backslash, and it is in lower case. Both
  // are brought to one form before the search.
  EXPECT_THAT(replace_all(path, '#', '\\'), HasSubstr(to_lower_ascii(r.instance_id)));
  const std::string& hardware_id = r.hardware_ids.at(0);
  // The offsets follow from the form USB\VID_1B40&PID_812C&REV_0305: the prefix USB\VID_ has 8
  // characters, the PID digits start at 8 + 4 + 5 = 17 and the REV digits at 17 + 4 + 5 = 26.
  EXPECT_EQ(hardware_id.substr(8, 4), "1B40");
  EXPECT_EQ(hardware_id.substr(17, 4), "812C");
  EXPECT_EQ(hardware_id.substr(26, 4), "0305");
  EXPECT_EQ(r.address, 3u);
  EXPECT_EQ(records[1].address, 5u) << "interface 2 reports its address two higher";

  std::vector<device::UsbVideoFunction> listed;
  ASSERT_EQ(port->list_video_functions(listed), kOk);
  ASSERT_EQ(listed.size(), 2u);
  // The port chain runs from the root: port 1 of the root hub leads to the bench hub, and the
  // camera is on port 3 of that.
  EXPECT_EQ(listed[0].ports, (std::vector<uint8_t>{1, 3}));
  ASSERT_EQ(listed[0].extension_units.size(), 2u);
  EXPECT_EQ(listed[0].extension_units[1], (device::ExtensionUnitInfo{4, protocol::kXuPrimaryGuid}));
  ASSERT_EQ(listed[1].extension_units.size(), 1u) << "the second function has only the other maker's unit";
  EXPECT_NE(listed[1].extension_units[0].guid, protocol::kXuPrimaryGuid);

  // A function's parent is the composite device and the parent of that is the hub. The hub walk
  // below must arrive at the same hub from the other end.
  auto composite = device::parent_instance_id(*port, r.instance_id);
  ASSERT_TRUE(composite);
  auto hub_id = device::parent_instance_id(*port, *composite);
  ASSERT_TRUE(hub_id);

  // The hub walk reaches the camera through the root hub.
  std::vector<std::unique_ptr<device::Hub>> roots;
  ASSERT_EQ(port->open_root_hubs(roots), kOk);
  ASSERT_EQ(roots.size(), 1u);
  auto& root = roots[0];
  device::PortConnection connection;
  ASSERT_EQ(root->connection(1, connection), kOk);
  EXPECT_TRUE(connection.is_hub);
  auto hub = root->open_attached_hub(1);
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->instance_id(), *hub_id);
  ASSERT_EQ(hub->connection(3, connection), kOk);
  EXPECT_TRUE(connection.connected);
  // Offset 10 of a USB device descriptor holds the product ID, low byte first.
  EXPECT_EQ(get_le16(&connection.device_descriptor[10]), 0x812C);
  ASSERT_EQ(hub->connection(4, connection), kOk);
  EXPECT_FALSE(connection.connected);

  std::vector<uint8_t> d;
  // The value's high byte is the descriptor type and the low byte its index. String 0 lists the
  // languages: length 4, type 3, then 0x0409 with the low byte first.
  ASSERT_EQ(hub->get_descriptor(3, 0x0300, 0, 4, d), kOk);
  EXPECT_EQ(d, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));
  // String 3 is the serial number in UTF-16: two header bytes and two for each of the three
  // characters of SN7 make 8.
  ASSERT_EQ(hub->get_descriptor(3, 0x0303, 0x0409, 255, d), kOk);
  EXPECT_EQ(d, (std::vector<uint8_t>{8, 3, 'S', 0, 'N', 0, '7', 0}));
  // Type 2 is the configuration descriptor, which carries the extension unit's GUID as raw bytes;
  // finding them shows that the unit is announced there too.
  ASSERT_EQ(hub->get_descriptor(3, 0x0200, 0, 2048, d), kOk);
  auto guid = protocol::kXuPrimaryGuid.bytes;
  EXPECT_NE(std::search(d.begin(), d.end(), guid.begin(), guid.end()), d.end());
}

TEST_F(BenchPortTest, OnlyTheCamerasOwnUnitAnswersItsPropertySet) {
  new_bench();
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k", "--xu", "alternate", "--block", "4096"}), 0);
  auto port = open();
  std::vector<device::VideoInputDevice> devices;
  // The list is checked below.
  (void)device::enumerate_video_inputs(*port, devices);
  auto filter = device::bind_capture_filter(*port, devices.at(0));
  ASSERT_NE(filter->topology(), nullptr);
  EXPECT_EQ(filter->tunnel(), nullptr);
  // Starts at zero for the node count that the topology fills in; the loop then gathers the nodes
  // of the vendor-specific type, which alone does not tell the camera's own unit from the other
  // one.
  uint32_t nodes = 0;
  ASSERT_EQ(filter->topology()->num_nodes(nodes), kOk);
  std::vector<uint32_t> dev_specific;
  for (uint32_t i = 0; i < nodes; ++i) {
    Guid type;
    // A node that does not answer keeps no type and is not counted.
    (void)filter->topology()->node_type(i, type);
    if (type == protocol::kNodeTypeDevSpecific) dev_specific.push_back(i);
  }
  EXPECT_EQ(dev_specific.size(), 2u) << "another vendor's unit sits beside the camera's own";

  for (uint32_t node : dev_specific) {
    // The camera was plugged with the alternate set, so the primary set must be unknown at both
    // nodes. The returned size is of no use here; the status tells a missing set from other
    // failures.
    XuDriver primary = ks_driver(filter->ks_control(), node, protocol::kXuPrimaryGuid);
    primary.size(2);
    EXPECT_EQ(primary.last_status, kStatusSetNotFound) << node;
  }
  XuDriver alternate = ks_driver(filter->ks_control(), kXuNode, protocol::kXuAlternateGuid);
  EXPECT_EQ(alternate.size(2), 2u);
  EXPECT_EQ(alternate.size(3), 1u);
  // Selector 15 reports the block size, which is the 4096 given when the camera was plugged.
  EXPECT_EQ(alternate.size(15), 4096u);
  EXPECT_EQ(alternate.read_reg(0x20FF), chip_profile('k').chip);
}

TEST_F(BenchPortTest, TunnelCameraAnswersThroughTheDriversPacket) {
  new_bench();
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "m", "--transport", "tunnel"}), 0);
  auto port = open();
  std::vector<device::VideoInputDevice> devices;
  // The list is checked below.
  (void)device::enumerate_video_inputs(*port, devices);
  auto filter = device::bind_capture_filter(*port, devices.at(0));
  EXPECT_NE(filter->ks_control(), nullptr);
  EXPECT_EQ(filter->topology(), nullptr);
  auto tunnel = filter->tunnel();
  ASSERT_NE(tunnel, nullptr);

  // The header is one little-endian word of selector, request and count. packet(2, 0x01, 2, {0xFF,
  // 0x20}) gives 0x02010002, so the bytes are 02 00 01 02 FF 20. An empty payload is filled up to
  // four zero bytes.
  auto packet = [](uint8_t selector, uint8_t request, uint16_t count, std::vector<uint8_t> payload) {
    std::vector<uint8_t> p(4);
    put_le32(p.data(), uint32_t{selector} << 24 | uint32_t{request} << 16 | count);
    if (payload.empty()) payload.assign(4, 0);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
  };
  // A register read takes two packets: the address 0x20FF is set on selector 2, low byte first,
  // and then one byte is requested from selector 3. The receive call fetches that answer.
  EXPECT_EQ(tunnel->send(35, packet(2, 0x01, 2, {0xFF, 0x20})), kOk);
  EXPECT_EQ(tunnel->send(35, packet(3, 0x81, 1, {})), kOk);
  // The filler 0xEE differs from the zeros an overlong reply might bring, so a write past the
  // first byte would show.
  std::vector<uint8_t> reply(4096, 0xEE);
  EXPECT_EQ(tunnel->receive(35, reply), kOk);
  EXPECT_EQ(reply[0], chip_profile('m').chip);
  EXPECT_EQ(reply[1], 0xEE) << "only the bytes asked for are written";

  EXPECT_EQ(tunnel->send(35, packet(15, 0x85, 2, {})), kOk);
  // The request packet doubles as the receive buffer here, and the two-byte length overwrites its
  // first bytes.
  std::vector<uint8_t> size_packet = packet(15, 0x85, 2, {});
  EXPECT_EQ(tunnel->receive(35, size_packet), kOk);
  EXPECT_EQ(get_le16(size_packet.data()), 1024);
  // The same packet under a different property number is refused, so the number is checked and not
  // only the contents.
  EXPECT_NE(tunnel->send(34, packet(3, 0x81, 1, {})), kOk);
}

TEST_F(BenchPortTest, RestartReachesTheListenerAsRemovalAndArrivalOfANewInstance) {
  new_bench();
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  auto port = open();
  EventLog log;
  // The listener is in place before the reset, otherwise the removal could happen unobserved.
  port->set_event_listener(log.listener());
  std::string before;
  XuDriver xu = first_camera(*port, &before);
  xu.reset_chip();
  auto events = log.wait_for(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, device::DeviceEvent::Kind::kRemoval);
  EXPECT_EQ(device::windows_device_path(events[0].function), before);
  EXPECT_EQ(events[1].kind, device::DeviceEvent::Kind::kArrival);
  EXPECT_NE(device::windows_device_path(events[1].function), before);
  // `xu` still holds the filter bound before the restart. Such a driver does not follow the camera
  // to its new instance; the caller has to enumerate and bind again, as done below.
  EXPECT_EQ(xu.read_reg(0x20FF), 0) << "the old instance is gone";
  EXPECT_EQ(xu.last_status, kStatusDeviceNotFunctioning);

  std::string after;
  first_camera(*port, &after);
  EXPECT_EQ(after, device::windows_device_path(events[1].function));
}

TEST_F(BenchPortTest, CamerasPluggedAndUnpluggedWhileTheBenchRunsAreEvents) {
  new_bench();
  auto port = open();
  EventLog log;
  port->set_event_listener(log.listener());
  ASSERT_EQ(sim({"plug", "--port", "5", "--family", "n"}), 0);
  auto events = log.wait_for(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, device::DeviceEvent::Kind::kArrival);
  std::vector<device::VideoInputDevice> devices;
  // The list is checked below.
  (void)device::enumerate_video_inputs(*port, devices);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].device_path, device::windows_device_path(events[0].function));

  ASSERT_EQ(sim({"unplug", "--port", "5"}), 0);
  // wait_for returns every event since the start and not just new ones, so the arrival is still at
  // index 0 and the removal is at index 1.
  events = log.wait_for(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, device::DeviceEvent::Kind::kRemoval);
  EXPECT_EQ(device::windows_device_path(events[1].function), device::windows_device_path(events[0].function));
  // With no camera left, the enumeration reports a failure status instead of success with an empty
  // list.
  EXPECT_EQ(device::enumerate_video_inputs(*port, devices), kFail);
}

// A changed description that cannot be read yet (here: a camera whose flash
// file is not there yet; on Windows also the file met while burnbox-sim puts
// its new version in place) is read again until it can be.
TEST_F(BenchPortTest, ADescriptionThatCouldNotBeReadIsReadAgain) {
  new_bench();
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k"}), 0);
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "k"}), 0);
  // Both cameras are plugged only to obtain a valid description and flash file for the second.
  // They are saved before the unplug and put back later in separate steps.
  const std::string two_cameras = burnbox::testing::TestEnv::read_file(env.bench() / "bench.txt");
  const std::string flash = burnbox::testing::TestEnv::read_file(env.bench() / "hub1-port2.bin");
  ASSERT_EQ(sim({"unplug", "--port", "2"}), 0);
  auto port = open();
  EventLog log;
  port->set_event_listener(log.listener());

  // The text is written under another name and then renamed, so the watcher never meets a
  // half-written description and the missing flash file is the only obstacle.
  env.write_file("bench/bench.new", two_cameras);
  fs::rename(env.bench() / "bench.new", env.bench() / "bench.txt");
  // Camera 1's restart reaches the listener only after the watcher has
  // looked at the new description, which it could not read then.
  first_camera(*port).reset_chip();
  ASSERT_EQ(log.wait_for(2).size(), 2u);
  // Only the flash file is added here and the description stays as it was. The third event
  // therefore proves that the port tried the description again.
  env.write_file("bench/hub1-port2.bin", flash);
  auto events = log.wait_for(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].kind, device::DeviceEvent::Kind::kArrival);
  std::vector<device::VideoInputDevice> devices;
  EXPECT_EQ(device::enumerate_video_inputs(*port, devices), kOk);
  EXPECT_EQ(devices.size(), 2u);
}

TEST_F(BenchPortTest, FlashPersistsAcrossProcessesAndIsLogged) {
  new_bench();
  fs::path trace = env.root() / "trace.log";
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k", "--flash-type", "140", "--trace", trace.string()}), 0);
  std::vector<uint8_t> image(1024 * 1024);
  // The term i * 31 alone repeats every 256 bytes, so all 4096-byte sectors would be equal. Adding
  // i >> 12 shifts each sector by one: offset 0 holds 0 in sector 0 and 1 in sector 1, so data
  // written to the wrong sector is noticed.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
  {
    // The block destroys the driver and the port before the image is read back, so the read works
    // on what reached the disk and finds the bench free.
    auto port = open();
    XuDriver xu = first_camera(*port);
    xu.load_table(XuDriver::class_table(0));
    // Flash bits can only be cleared by writing, so every sector is erased before its four blocks
    // of 1024 bytes are written.
    for (uint32_t a = 0; a < image.size(); a += 4096) ASSERT_EQ(xu.erase(a), kOk);
    for (uint32_t a = 0; a < image.size(); a += 1024) {
      ASSERT_EQ(xu.write_block(a, std::vector<uint8_t>(image.begin() + a, image.begin() + a + 1024)), kOk);
    }
  }
  fs::path copy = env.root() / "copy.bin";
  ASSERT_EQ(sim({"read", "--port", "1", "--out", copy.string()}), 0);
  std::string bytes = burnbox::testing::TestEnv::read_file(copy);
  ASSERT_EQ(bytes.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), reinterpret_cast<const uint8_t*>(bytes.data())));

  std::string log = burnbox::testing::TestEnv::read_file(trace);
  size_t lines = std::count(log.begin(), log.end(), '\n');
  // The table takes 26 transfers, 1 MiB has 256 sectors to erase, and each of the 1024 blocks
  // needs an address and a data transfer: 2330 lines. Transfer 27 is thus the first erase, at
  // address 0.
  EXPECT_EQ(lines, 26u + 256u + 2u * 1024u) << "table, erases, address and block of every block";
  EXPECT_THAT(log, HasSubstr("hub1:1 #27 ks SET_CUR sel=13 size=4 data=00000000 status=0x00000000 time="));
}

TEST_F(BenchPortTest, FaultsSetWhileTheBenchRunsCountFromThenOn) {
  new_bench();
  fs::path all = env.root() / "all.log";
  ::setenv("BURNBOX_BENCH_TRACE", all.string().c_str(), 1);
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "k"}), 0);
  auto port = open();
  ::unsetenv("BURNBOX_BENCH_TRACE");
  EventLog log;
  port->set_event_listener(log.listener());
  XuDriver xu = first_camera(*port);
  // These transfers precede the fault and must not count towards it; if they did, the second
  // transfer would already be past.
  for (int i = 0; i < 10; ++i) xu.read_reg(0x20FF);

  ASSERT_EQ(sim({"fault", "--port", "2", "--fail-transfer", "2", "--status", "0x80004005"}), 0);
  // The running port picks the change up by itself; wait until it has.
  int asked = 0;
  // The fault takes effect at an unknown moment, so transfers are sent until one fails. With 5 ms
  // between tries, 2000 of them give the port about ten seconds.
  for (int tries = 0; tries < 2000 && xu.last_status != E_FAIL_STATUS; ++tries) {
    xu.size(3);
    ++asked;
    if (xu.last_status != E_FAIL_STATUS) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(xu.last_status, E_FAIL_STATUS);
  EXPECT_GE(asked, 2) << "the second transfer after the fault was armed";
  EXPECT_EQ(xu.read_reg(0x20FF), chip_profile('k').chip) << "and only that one";

  ASSERT_EQ(sim({"fault", "--port", "2", "--drop-at", "1"}), 0);
  // wait_for(0) is satisfied at once and serves as a snapshot of the events so far. The register
  // reads supply the transfer at which the camera drops off.
  for (int tries = 0; tries < 2000 && log.wait_for(0).empty(); ++tries) {
    xu.read_reg(0x20FF);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto events = log.wait_for(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, device::DeviceEvent::Kind::kRemoval);
  std::string out;
  sim({"show"}, &out);
  EXPECT_THAT(out, HasSubstr(" off\n"));

  // Clearing the fault also brings the dropped camera back, which the listener sees as an arrival.
  ASSERT_EQ(sim({"fault", "--port", "2", "--clear"}), 0);
  events = log.wait_for(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, device::DeviceEvent::Kind::kArrival);
  std::string trace = burnbox::testing::TestEnv::read_file(all);
  EXPECT_THAT(trace, HasSubstr("GET_LEN sel=3 size=0 status=0x80004005"));
}

TEST_F(BenchPortTest, PreviewStreamsOnlyFromARunningImage) {
  new_bench();
  write_bytes(env.root() / "image.bin", testing::header_image({0x1B40, 0x812C, 0x0305}, {"A", "B", "C"}));
  // Only the first camera gets an image; the second has none and stays in its boot code, which the
  // test uses as the counterexample.
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "j", "--image", (env.root() / "image.bin").string()}), 0);
  ASSERT_EQ(sim({"plug", "--port", "2", "--family", "j"}), 0);
  auto port = open();
  std::vector<device::VideoInputDevice> devices;
  // The list is checked below.
  (void)device::enumerate_video_inputs(*port, devices);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(device::open_video_source(*port, devices[1]), nullptr) << "boot code has no stream";
  auto source = device::open_video_source(*port, devices[0]);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->set_format({device::kFourccYuy2, 320, 240}), kOk);
  std::mutex mutex;
  std::condition_variable seen;
  size_t frames = 0;
  size_t bytes = 0;
  // Frames arrive on another thread, so the counters are changed under the mutex that the wait
  // below also takes.
  source->start([&](const device::VideoFrame& f) {
    std::lock_guard lock(mutex);
    ++frames;
    bytes = f.data.size();
    seen.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    seen.wait_for(lock, std::chrono::seconds(20), [&] { return frames >= 3; });
  }
  // The callback refers to local variables, so the stream must stop before they go out of scope.
  // The checks below read the counters without the lock and depend on this stop too.
  source->stop();
  EXPECT_GE(frames, 3u);
  // YUY2 uses two bytes per pixel, so a 320 by 240 frame has 153600 bytes.
  EXPECT_EQ(bytes, 320u * 240u * 2u);
}

TEST_F(BenchPortTest, VirtualCameraIsListedWithoutAUsbPath) {
  new_bench();
  ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k", "--virtual"}), 0);
  auto port = open();
  std::vector<device::VideoInputDevice> devices;
  ASSERT_EQ(device::enumerate_video_inputs(*port, devices), kOk);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_NE(to_lower_ascii(devices[0].device_path.substr(4, 3)), "usb");
  auto filter = device::bind_capture_filter(*port, devices[0]);
  ASSERT_NE(filter, nullptr);
  uint32_t nodes = 0;
  // A failure leaves no node, which the checks below show.
  (void)filter->topology()->num_nodes(nodes);
  // Without a vendor-specific node, camera code finds no extension unit to address on the virtual
  // camera.
  for (uint32_t i = 0; i < nodes; ++i) {
    Guid type;
    // A node that does not answer keeps no type and is not counted.
    (void)filter->topology()->node_type(i, type);
    EXPECT_NE(type, protocol::kNodeTypeDevSpecific);
  }
}

}  // namespace
}  // namespace burnbox::sim
