// How long the single-camera window's thread is unavailable to its operator
// from its start (eight cameras listed) and while it selects a camera (also
// one no device set fits), refreshes a list of eight cameras (one plugged
// in, one unplugged), burns one, walks Download ALL to a camera no device
// set fits, erases and dumps its flash, and runs a stress test, in real
// time. A probe
// thread posts a task to the window's loop every millisecond and times how
// long it waits to run: the longest wait is the longest stall, the time a
// drawn window would not repaint or answer a click (longest_stall_ms).
// BURNBOX_TIME_SCALE (default 1 here: real time) shortens every wait.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/burnbox-sim/sim_cli.h"
#include "base/clock.h"
#include "platform/folders.h"
#include "sim/bench_port.h"
#include "single/dialog_ids.h"
#include "single/single_window_session.h"
#include "stall_benchmarks.h"
#include "stall_probe.h"
#include "stall_script.h"
#include "support/scripted_prompter.h"
#include "ui/event_loop.h"
#include "ui/prompter.h"

namespace burnbox::bench {
namespace {

namespace fs = std::filesystem;
namespace ids = single::ids;

// What the operator does, and how the window shows it is over.
struct Scenario {
  int cameras = 1;
  // The chip family of each camera by port; 'k' for the ports not named.
  std::string families = "";
  std::string settings;
  std::function<void(single::SingleWindowSession&, const fs::path& bench)> act;
  std::function<bool(single::SingleWindowSession&, const std::string& log)> done;
  bool from_start = false;
};

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void sim(const fs::path& bench, std::vector<std::string> args) {
  args.insert(args.begin() + 1, bench.string());
  std::ostringstream out, err;
  app::run_sim_cli(args, out, err);
}

void click(single::SingleWindowSession& session, int id) { session.dialog().on_command(session.window(), id); }

// A station of its own, the window run on it until the scenario is over;
// the longest stall from the operator's action to its end.
double longest_stall_ms(const Scenario& scenario, bool& finished) {
  const fs::path dir = fs::temp_directory_path() / ("burnbox-stall-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
  platform::set_program_folder(dir / "home");
  const fs::path bench = dir / "bench";
  sim(bench, {"new"});
  for (int p = 1; p <= scenario.cameras; ++p) {
    const size_t at = static_cast<size_t>(p - 1);
    const std::string family = at < scenario.families.size() ? scenario.families.substr(at, 1) : "k";
    sim(bench, {"plug", "--port", std::to_string(p), "--family", family});
  }
  {
    std::ofstream image(dir / "home/SF.bin", std::ios::binary);
    const std::string command = std::string(BURNBOX_SOURCE_DIR) + "/data/demo/make-sample-image.sh '" +
                                (dir / "home/SF.bin").string() + "' 1B40 C123 0102 'Burnbox Test' 'Test Camera' SN1";
    image.close();
    if (std::system((command + " >/dev/null").c_str()) != 0) return -1;
  }
  std::ofstream(dir / "home/setting.ini") << "[SETTING]\nBIN=SF.bin\n" << scenario.settings;

  std::string error;
  std::unique_ptr<device::DevicePort> port = sim::open_bench(bench, error);
  ui::ScriptedPrompter prompter;
  prompter.choices = {(dir / "dump.bin").string()};
  std::mutex log_mutex;
  std::string log;
  double result = -1;
  finished = false;
  {
    single::SingleWindowSession session(*port, {}, prompter, [&](const std::string& text) {
      std::lock_guard lock(log_mutex);
      log += text;
    });
    StallProbe probe(session.loop());
    std::string seen;
    StallScript script(probe, {.ready = [&] { return seen.find("USB Driver Connected") != std::string::npos; },
                               .act = [&] { scenario.act(session, bench); },
                               .done = [&] { return scenario.done(session, seen); },
                               .close = [&] { session.request_close(); },
                               .from_start = scenario.from_start});
    constexpr uint64_t kScriptTimer = 0xFFFF0003;
    session.loop().set_timer(kScriptTimer, 10, [&] {
      {
        std::lock_guard lock(log_mutex);
        seen = log;
      }
      script.tick();
    });
    session.run();
    session.loop().kill_timer(kScriptTimer);
    result = script.result();
    finished = script.finished();
  }
  port.reset();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return result;
}

// One device set, for the family 'k' chip (AVC6120B-LQ64): a family 'h'
// camera fits none.
constexpr const char* kOneChipSets =
    "FindDeviceInSet=1\nDeviceSetCount=1\n[DEVICE]\nBACKEND_1=AVC6120B-LQ64\nVID_1=1B40\nPID_1=C123\nBIN_1=SF.bin\n";

std::vector<std::pair<std::string, Scenario>> scenarios() {
  return {
      {"Start",
       {.cameras = 8,
        .families = "",
        .settings = "",
        .act = [](single::SingleWindowSession&, const fs::path&) {},
        // The window lists its cameras and selects the first.
        .done = [](single::SingleWindowSession&,
                   const std::string& log) { return log.find("USB Driver Connected") != std::string::npos; },
        .from_start = true}},
      {"DownloadAllUnmatched",
       {.cameras = 3,
        // The 'h' camera last fits no device set: its selection refuses it
        // and the walk ends by leaving it out.
        .families = "kkh",
        .settings = std::string("DownloadAll=1\n") + kOneChipSets,
        .act = [](single::SingleWindowSession& s, const fs::path&) { click(s, ids::kDownload); },
        .done = [](single::SingleWindowSession&,
                   const std::string& log) { return log.find("left out") != std::string::npos; }}},
      {"SelectUnmatched",
       {.cameras = 2,
        .families = "kh",
        .settings = kOneChipSets,
        .act =
            [](single::SingleWindowSession& s, const fs::path&) {
              s.window().select_row(ids::kCameraList, 1);
              click(s, ids::kCameraList);
            },
        .done = [](single::SingleWindowSession&,
                   const std::string& log) { return log.find("Device not match.") != std::string::npos; }}},
      {"Select",
       {.cameras = 1,
        .settings = "",
        .act =
            [](single::SingleWindowSession& s, const fs::path&) {
              s.window().select_row(ids::kCameraList, 0);
              click(s, ids::kCameraList);
            },
        .done = [](single::SingleWindowSession&, const std::string&) { return true; }}},
      {"Refresh8",
       {.cameras = 7,
        .settings = "",
        .act =
            [](single::SingleWindowSession&, const fs::path& bench) {
              // The eighth camera arrives; the window lists all eight again.
              std::thread([bench] { sim(bench, {"plug", "--port", "8", "--family", "k"}); }).detach();
            },
        .done =
            [](single::SingleWindowSession& s, const std::string& log) {
              return s.window().row_count(ids::kCameraList) == 8 && count(log, "USB Driver Connected") >= 2;
            }}},
      {"Unplug8",
       {.cameras = 8,
        .settings = "",
        .act =
            [](single::SingleWindowSession&, const fs::path& bench) {
              // The eighth camera goes; after its pause the window lists seven.
              std::thread([bench] { sim(bench, {"unplug", "--port", "8"}); }).detach();
            },
        .done =
            [](single::SingleWindowSession& s, const std::string& log) {
              return s.window().row_count(ids::kCameraList) == 7 && log.find("Camera Plug Out") != std::string::npos &&
                     count(log, "USB Driver Connected") >= 2;
            }}},
      {"Burn",
       {.cameras = 1,
        .settings = "",
        .act = [](single::SingleWindowSession& s, const fs::path&) { click(s, ids::kDownload); },
        .done =
            [](single::SingleWindowSession&, const std::string& log) {
              return log.find("Download complete.") != std::string::npos && count(log, "USB Driver Connected") >= 2;
            }}},
      {"Erase",
       {.cameras = 1,
        .settings = "Erase=1\n",
        .act = [](single::SingleWindowSession& s, const fs::path&) { click(s, ids::kErase); },
        .done = [](single::SingleWindowSession&,
                   const std::string& log) { return log.find("Erase SF ") != std::string::npos; }}},
      {"Dump",
       {.cameras = 1,
        .settings = "ShowDump=1\n",
        .act = [](single::SingleWindowSession& s, const fs::path&) { click(s, ids::kDump); },
        .done =
            [](single::SingleWindowSession&, const std::string& log) {
              return log.find("DUMP internal Serial Flash to") != std::string::npos ||
                     log.find("Read flash fail.") != std::string::npos;
            }}},
      {"StressTest",
       {.cameras = 1,
        .settings = "StressTest=1\n",
        .act =
            [](single::SingleWindowSession& s, const fs::path&) {
              s.window().set_text(ids::kStressTimes, "1");
              s.window().set_checked(ids::kStressCheck, true);
              click(s, ids::kStressCheck);
              click(s, ids::kDownload);
            },
        // The button reads "Cancel test" while the test runs, then "Stress test" again.
        .done =
            [running = std::make_shared<bool>(false)](single::SingleWindowSession& s, const std::string&) {
              const std::string caption = s.window().text(ids::kDownload);
              if (caption == "Cancel test") *running = true;
              return *running && caption == "Stress test";
            }}},
  };
}

const int registered = register_stall_benchmarks("WindowStall", scenarios(), longest_stall_ms);

}  // namespace
}  // namespace burnbox::bench
