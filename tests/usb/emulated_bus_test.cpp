#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "sim/test_images.h"
#include "usb/usb_station.h"

// The cameras of a bench on an emulated Linux USB bus, driven by the
// unchanged Linux backend through libusb and libudev: the same jobs as on the
// bench's own device port, with the same outcome.
namespace burnbox::e2e {
namespace {

namespace fs = std::filesystem;
using burnbox::testing::bin_dir;
using burnbox::testing::TestEnv;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A --list line without its last two columns, the hub and the device id: the
// bench and Linux name hubs and device instances each their own way.
std::string without_device_id(const std::string& line) {
  const std::string without_id = line.substr(0, line.rfind('\t'));
  return without_id.substr(0, without_id.rfind('\t'));
}

using EmulatedBus = UsbStation;

TEST_F(EmulatedBus, ListShowsTheBenchsCamerasWithTheirPortPaths) {
  plug(1, "k");
  plug(3, "f", {"--transport", "tunnel"});
  plug(5, "i", {"--interfaces", "0,2"});
  std::string on_bench;
  std::string on_bus;
  ASSERT_EQ(burnbox({"--list"}, &on_bench), 0) << on_bench;
  ASSERT_EQ(usb_burnbox({"--list"}, &on_bus), 0) << on_bus;
  const std::vector<std::string> bench_lines = lines_of(on_bench);
  const std::vector<std::string> bus_lines = lines_of(on_bus);
  ASSERT_EQ(bus_lines.size(), bench_lines.size()) << on_bench << on_bus;
  for (size_t i = 0; i < bus_lines.size(); ++i)
    EXPECT_EQ(without_device_id(bus_lines[i]), without_device_id(bench_lines[i]));
  EXPECT_TRUE(contains(on_bus, "&1-1.1&0&0000")) << on_bus;
  EXPECT_TRUE(contains(on_bus, "&1-1.3&0&0000")) << on_bus;
  EXPECT_TRUE(contains(on_bus, "&1-1.5&0&0000")) << on_bus;
}

// One camera of a family, the image it takes and the settings it needs.
struct FamilyBurn {
  const char* family;
  std::vector<std::string> plug;
  const char* settings;
  char image;  // 's' the sample image, 'b' a boot-block image, 'c' a configuration-block image
  const char* shown;
};

void PrintTo(const FamilyBurn& burn, std::ostream* out) { *out << burn.family; }

class EveryFamily : public UsbStation, public ::testing::WithParamInterface<FamilyBurn> {
 protected:
  void image(const fs::path& home) {
    std::vector<uint8_t> bytes;
    if (GetParam().image == 'b') bytes = sim::testing::boot_block_image({0x1B40, 0xC200, 0x0305});
    if (GetParam().image == 'c') {
      bytes = sim::testing::config_block_image({0x1B40, 0xC123, 0x0102});
      bytes[0x100] = 'C';
      bytes[0x101] = 'Y';
    }
    if (bytes.empty()) {
      sample_image("cam.bin");
      if (home != env.home()) fs::copy_file(env.home() / "cam.bin", home / "cam.bin");
      return;
    }
    env.write_file(fs::relative(home / "cam.bin", env.root()), std::string(bytes.begin(), bytes.end()));
  }
  // The flash of hub1's port 1 on `bench`.
  std::string flash(const fs::path& bench) {
    fs::path out = env.root() / ("flash-" + bench.filename().string() + ".bin");
    std::string output;
    EXPECT_EQ(
        run_to_end(bin_dir() / "burnbox-sim", {"read", bench.string(), "--port", "1", "--out", out.string()}, &output),
        0)
        << output;
    return TestEnv::read_file(out);
  }
};

// The driver lets go of the camera's function for the work and gets it back
// after: every request to the extension unit comes while a program holds
// the interface through usbfs, and the camera ends bound to its driver, or
// gone to restart with what it was given.
void expect_driver_detached_for_the_work(const std::string& log) {
  std::string holder = "uvcvideo";
  size_t unit_requests = 0;
  for (const std::string& line : lines_of(log)) {
    if (contains(line, " arrived ")) holder = "uvcvideo";
    if (contains(line, " left")) holder = "left";
    if (contains(line, " interface 0 ")) holder = line.substr(line.rfind(' ') + 1);
    if (contains(line, " control 21 ") || contains(line, " control a1 ")) {
      ++unit_requests;
      EXPECT_EQ(holder, "usbfs") << line;
    }
  }
  EXPECT_GT(unit_requests, 0u);
  EXPECT_TRUE(holder == "uvcvideo" || holder == "left") << log;
}

TEST_P(EveryFamily, BurnsLikeTheBenchAndComesBackWithTheImagesIds) {
  // The search for the restarted camera gets more real time than the other
  // cases give it: on a loaded machine the bus re-enumerates slowly.
  ::setenv("BURNBOX_TIME_SCALE", "0.05", 1);
  const FamilyBurn& burn = GetParam();
  // The same burn on a second bench through the bench's own port, to compare.
  const fs::path twin = env.root() / "twin";
  const fs::path twin_home = env.root() / "twin-home";
  fs::create_directories(twin_home);
  for (const fs::path& bench : {env.bench(), twin}) {
    std::vector<std::string> args = {"plug", bench.string(), "--port", "1", "--family", burn.family};
    args.insert(args.end(), burn.plug.begin(), burn.plug.end());
    std::string output;
    ASSERT_EQ(run_to_end(bin_dir() / "burnbox-sim", {"new", bench.string()}, &output), 0) << output;
    ASSERT_EQ(run_to_end(bin_dir() / "burnbox-sim", args, &output), 0) << output;
  }
  settings(burn.settings);
  env.write_file("twin-home/setting.ini", burn.settings);
  image(env.home());
  image(twin_home);

  std::string output;
  ASSERT_EQ(
      run_to_end(bin_dir() / "burnbox", {"--bench", twin.string(), "-silent", "-s", "cam.bin"}, &output, twin_home), 0)
      << output;
  EXPECT_EQ(usb_burnbox({"-silent", "-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(shown(1), burn.shown)) << shown(1);
  EXPECT_TRUE(flash(env.bench()) == flash(twin)) << "the flash differs from the bench's own burn";
  expect_driver_detached_for_the_work(bus_log());
}

const char* const kSampleIds = "1b40:c123 bcdDevice 0102 \"Burnbox Test\" \"Test Camera\" \"SN0001\"";

INSTANTIATE_TEST_SUITE_P(
    Families, EveryFamily,
    ::testing::Values(FamilyBurn{"f", {}, "", 's', kSampleIds}, FamilyBurn{"g", {}, "", 's', kSampleIds},
                      FamilyBurn{"h", {}, "", 's', kSampleIds}, FamilyBurn{"i", {}, "", 's', kSampleIds},
                      FamilyBurn{"j", {}, "", 's', kSampleIds}, FamilyBurn{"k", {}, "", 's', kSampleIds},
                      FamilyBurn{"l",
                                 {"--flash-type", "254"},
                                 "[PARALLEL_FLASH]\nPF_Burn=1\n[SETTING]\nisMCM=1\n",
                                 'b',
                                 "1b40:c200 bcdDevice 0305"},
                      FamilyBurn{"m", {"--flash-type", "254"}, "[SETTING]\nisMCM=1\n", 's', kSampleIds},
                      FamilyBurn{"n", {}, "", 'c', "1b40:c123 bcdDevice 0102"},
                      FamilyBurn{"o", {}, "", 's', kSampleIds}),
    [](const ::testing::TestParamInfo<FamilyBurn>& param) { return std::string(param.param.family); });

TEST_F(EmulatedBus, CameraUnpluggedMidBurnFailsTheJobNamingIt) {
  plug(1, "k");
  sample_image("cam.bin");
  settings("[SETTING]\nBIN=cam.bin\n");
  std::unique_ptr<Process> burning = start_usb_burnbox({"-s", "cam.bin"});
  for (int i = 0; i < 12000 && burning->running() && !contains(burning->output(), "Start Download"); ++i)
    ::usleep(2000);
  sim("unplug", {"--port", "1"});
  EXPECT_EQ(burning->wait(120), 1) << burning->output();
  EXPECT_EQ(home_file("Result.txt"), "TestResult = fail");
  EXPECT_TRUE(contains(burning->output(), "=== Select camera 0 : USB Video Device ===")) << burning->output();
  EXPECT_TRUE(contains(burning->output(), "Download fail.")) << burning->output();
  EXPECT_TRUE(contains(bus_log(), "1-1.1 left")) << bus_log();
}

TEST_F(EmulatedBus, CameraPluggedWhileTheToolWaitsArrivesByUeventAndIsBurned) {
  // The search for the restarted camera gets more real time than the other
  // cases give it: on a loaded machine the bus re-enumerates slowly.
  ::setenv("BURNBOX_TIME_SCALE", "0.05", 1);
  sample_image("cam.bin");
  std::unique_ptr<Process> waiting = start_usb_burnbox({"-s", "cam.bin"});
  ASSERT_TRUE(wait_for_window(*waiting)) << waiting->output();
  plug(3, "k");
  EXPECT_EQ(waiting->wait(120), 0) << waiting->output();
  EXPECT_TRUE(contains(shown(3), "1b40:c123 bcdDevice 0102")) << shown(3);
}

// A fault of the camera ends the job as a failure; a stall of its unit is
// what the Linux backend maps to a generic failure.
struct Fault {
  const char* name;
  std::vector<std::string> args;
  const char* urb_status;  // as the bus log shows the request's end
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class InjectedFault : public UsbStation, public ::testing::WithParamInterface<Fault> {};

TEST_P(InjectedFault, EndsTheBurnAsAFailure) {
  plug(1, "k");
  sample_image("cam.bin");
  settings("[SETTING]\nBIN=cam.bin\n");
  std::vector<std::string> args = {"--port", "1"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  sim("fault", args);
  std::string output;
  EXPECT_EQ(usb_burnbox({"-s", "cam.bin"}, &output), 1) << output;
  EXPECT_EQ(home_file("Result.txt"), "TestResult = fail");
  EXPECT_TRUE(contains(output, "Download fail.")) << output;
  EXPECT_TRUE(contains(bus_log(), std::string("-> ") + GetParam().urb_status)) << bus_log();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InjectedFault,
    ::testing::Values(Fault{"NotFunctioning", {"--fail-transfer", "200", "--count", "50"}, "-71"},
                      Fault{"Stall", {"--fail-transfer", "200", "--count", "50", "--status", "0x80004005"}, "-32"},
                      Fault{"PowerLoss", {"--drop-at", "200"}, "-71"}),
    [](const ::testing::TestParamInfo<Fault>& param) { return std::string(param.param.name); });

// Eight processes of one station (-sa), each choosing its camera with
// -HWID, burn at once on one bus: each camera is burned once, by its own
// process, with a serial number of its own; none falls back to another
// camera or waits without end while the others hold theirs.
TEST_F(EmulatedBus, EightProcessesEachBurnTheirOwnCameraOnce) {
#if defined(__SANITIZE_THREAD__)
  // A thread-sanitizer build's bus preloads the sanitizer's runtime into the
  // command it runs, and the shell that starts the eight processes is not
  // built with it.
  GTEST_SKIP() << "the bus runs a shell that is not built with the sanitizer";
#endif
  constexpr int kCameras = 8;
  for (int port = 1; port <= kCameras; ++port) plug(port, "k");
  sample_image("cam.bin");
  settings("[SETTING]\nBIN=cam.bin\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  std::string listed;
  ASSERT_EQ(usb_burnbox({"--list"}, &listed), 0) << listed;
  std::vector<std::string> ids;
  for (const std::string& line : lines_of(listed)) {
    if (contains(line, "\tusb\\")) ids.push_back(line.substr(line.rfind('\t') + 1));
  }
  ASSERT_EQ(ids.size(), static_cast<size_t>(kCameras)) << listed;

  std::string script;
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string out = (env.root() / ("station-" + std::to_string(i) + ".out")).string();
    script += "('" + (bin_dir() / "burnbox").string() + "' -sa -s cam.bin -HWID '" + ids[i] + "' > '" + out +
              "' 2>&1; echo \"exit $?\" >> '" + out + "') &\n";
  }
  script += "wait\n";
  env.write_file("stations.sh", script);
  std::string output;
  ASSERT_EQ(run_to_end(bin_dir() / "burnbox-sim",
                       {"usb", env.bench().string(), "--", "/bin/sh", (env.root() / "stations.sh").string()}, &output,
                       env.home()),
            0)
      << output;
  std::set<std::string> serials;
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string out = TestEnv::read_file(env.root() / ("station-" + std::to_string(i) + ".out"));
    EXPECT_TRUE(contains(out, "exit 0")) << out;
    EXPECT_TRUE(contains(out, "=== Select camera 0 ")) << "only its own camera is listed\n" << out;
  }
  for (int port = 1; port <= kCameras; ++port) {
    const std::string camera = shown(port);
    const size_t at = camera.find("\"LINE-");
    ASSERT_NE(at, std::string::npos) << camera;
    serials.insert(camera.substr(at, 11));
  }
  EXPECT_EQ(serials.size(), static_cast<size_t>(kCameras)) << "a serial number was given twice";
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0015\r\n");
}

TEST_F(EmulatedBus, FourCamerasBurnAtOnceOnTheMultiCameraStation) {
  sample_image("cam.bin");
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=4\n"
      "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  // The ports are learned by plugging a camera into each in turn while the
  // tool listens for uevents.
  std::unique_ptr<Process> learning = start_usb_burnbox({"--learn-ports", "4"});
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 12000 && learning->running() && !contains(learning->output(), text); ++i) ::usleep(10000);
    return contains(learning->output(), text);
  };
  ASSERT_TRUE(wait_for("Please use the same camera plug in!")) << learning->output();
  for (int port = 1; port <= 4; ++port) {
    plug(port, "h");
    char text[32];
    std::snprintf(text, sizeof text, "Port %02d remember!", port);
    ASSERT_TRUE(wait_for(text)) << learning->output();
    sim("unplug", {"--port", std::to_string(port)});
  }
  ASSERT_EQ(learning->wait(120), 0) << learning->output();

  for (int port = 1; port <= 4; ++port) plug(port, port % 2 == 0 ? "k" : "h");
  std::string output;
  EXPECT_EQ(usb_burnbox({"--multi-once"}, &output), 0) << output;
  for (int port = 1; port <= 4; ++port) {
    char row[24];
    std::snprintf(row, sizeof row, "port %02d: state 38 pass", port);
    EXPECT_TRUE(contains(output, row)) << output;
    char serial[24];
    std::snprintf(serial, sizeof serial, "\"LINE-%04d\"", 6 + port);
    EXPECT_TRUE(contains(shown(port), serial)) << shown(port);
  }
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0011\r\n");
}

// A camera on a learned port that is there but answers "not ready" to every
// request fails its port by name; the batch is no pass.
TEST_F(EmulatedBus, ACameraThatDoesNotAnswerFailsItsPortOnTheMultiCameraStation) {
  sample_image("cam.bin");
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=2\n"
      "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  std::unique_ptr<Process> learning = start_usb_burnbox({"--learn-ports", "2"});
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 12000 && learning->running() && !contains(learning->output(), text); ++i) ::usleep(10000);
    return contains(learning->output(), text);
  };
  ASSERT_TRUE(wait_for("Please use the same camera plug in!")) << learning->output();
  for (int port = 1; port <= 2; ++port) {
    plug(port, "h");
    ASSERT_TRUE(wait_for("Port 0" + std::to_string(port) + " remember!")) << learning->output();
    sim("unplug", {"--port", std::to_string(port)});
  }
  ASSERT_EQ(learning->wait(120), 0) << learning->output();

  plug(1, "h");
  plug(2, "h");
  sim("fault", {"--port", "2", "--not-ready", "1000000"});
  std::string output;
  EXPECT_EQ(usb_burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "port 01: state 38 pass")) << output;
  EXPECT_TRUE(contains(output, "port 02: state 39 fail (camera does not answer)")) << output;
  EXPECT_TRUE(contains(output, "does not answer: it is not ready and cannot be burned.")) << output;
}

}  // namespace
}  // namespace burnbox::e2e
