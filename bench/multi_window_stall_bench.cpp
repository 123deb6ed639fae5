// How long the multi-camera window's thread is unavailable to its operator,
// in real time: while it starts with eight cameras plugged until their rows
// are ready (Start8), while it learns eight ports as their cameras arrive one
// after the other (Learn8), and while it burns eight ports with previews and
// verify, from "Burn-Mutiple" to the end of the sequence (Burn8). The longest
// wait of a task posted to the window's loop is the longest stall
// (longest_stall_ms), the time a drawn window would not repaint or answer a
// click. BURNBOX_TIME_SCALE (default 1 here: real time) shortens every wait.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/burnbox-sim/sim_cli.h"
#include "base/clock.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "multi/port_burner.h"
#include "platform/folders.h"
#include "sim/bench_port.h"
#include "stall_benchmarks.h"
#include "stall_probe.h"
#include "stall_script.h"
#include "support/remembered_ports.h"
#include "support/scripted_prompter.h"
#include "ui/event_loop.h"
#include "ui/window.h"

namespace burnbox::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kPorts = 8;
constexpr uint64_t kScriptTimer = 0xFFFF0004;

void sim(const fs::path& bench, std::vector<std::string> args) {
  args.insert(args.begin() + 1, bench.string());
  std::ostringstream out, err;
  app::run_sim_cli(args, out, err);
}

// What the operator does once the window has settled, and how the window
// shows it is over.
struct Scenario {
  bool cameras_plugged = true;  // and their ports remembered
  // The action is the window's start: it is drawn (its loop runs) before.
  bool act_starts_window = false;
  std::function<void(multi::MultiWindow&, ui::Window&, const fs::path& bench)> act;
  std::function<bool(multi::MultiWindow&, ui::Window&)> ready;
  std::function<bool(multi::MultiWindow&, ui::Window&)> done;
};

void plug_all(const fs::path& bench, const fs::path& image) {
  for (int p = 1; p <= kPorts; ++p) {
    sim(bench, {"plug", "--port", std::to_string(p), "--family", "k", "--image", image.string()});
  }
}

bool remember_ports(const fs::path& bench) {
  std::string error;
  std::unique_ptr<device::DevicePort> port = sim::open_bench(bench, error);
  return port && burnbox::testing::remember_ports_in_order(*port);
}

// The window's own controller, whose start waits for the scenario when the
// start is what is measured.
class DeferredStart final : public ui::Controller {
 public:
  DeferredStart(multi::MultiWindow& dialog, bool defer) : dialog_(dialog), defer_(defer) {}
  void on_init(ui::Window& window) override {
    if (!defer_) dialog_.on_init(window);
  }
  void on_command(ui::Window& window, int id) override { dialog_.on_command(window, id); }
  void on_timer(ui::Window& window, uint32_t id) override { dialog_.on_timer(window, id); }
  void on_close(ui::Window& window) override { dialog_.on_close(window); }

 private:
  multi::MultiWindow& dialog_;
  bool defer_;
};

bool all_rows_ready(multi::MultiWindow& d, ui::Window& w) {
  if (d.mode() != multi::kModeReady || !w.enabled(multi::ids::kBurn) || w.timer_running(multi::ids::kScanTimer))
    return false;
  for (int row = 0; row < kPorts; ++row) {
    if (d.job(row).state.load() != multi::kPortReady) return false;
  }
  return true;
}

// A station of its own, the window run on it until the scenario is over;
// the longest stall from the operator's action to its end.
double longest_stall_ms(const Scenario& scenario, bool& finished) {
  const fs::path dir = fs::temp_directory_path() / ("burnbox-multi-stall-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const char* sub : {"home", "config", "runtime"}) fs::create_directories(dir / sub);
  fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  platform::set_program_folder(dir / "home");
  const fs::path bench = dir / "bench";
  const fs::path image = dir / "home/cam.bin";
  const std::string command = std::string(BURNBOX_SOURCE_DIR) + "/data/demo/make-sample-image.sh '" + image.string() +
                              "' 1B40 C123 0102 'Burnbox Test' 'Test Camera' SN1 >/dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  std::ofstream(dir / "home/setting.ini")
      << "[SETTING]\nBIN=cam.bin\nVerifyFW=1\nMultiDeviceCount=" << kPorts << "\n[PREVIEW]\nPreview=1\nPreviewTime=1\n"
      << "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n";
  std::ofstream(dir / "home/iSerialNumber.txt") << "LINE-****\r\nLINE-0001\r\n";
  sim(bench, {"new"});
  if (scenario.cameras_plugged) {
    plug_all(bench, image);
    if (!remember_ports(bench)) return -1;
  }

  std::string error;
  std::unique_ptr<device::DevicePort> port = sim::open_bench(bench, error);
  if (!port) return -1;
  double result = -1;
  finished = false;
  {
    std::unique_ptr<multi::PortBurner> burner = multi::make_port_burner();
    multi::MultiWindow dialog(*port, *burner, platform::PortMemoryStore());
    ui::EventLoop loop;
    ui::ScriptedPrompter prompter;
    ui::Window window(loop, prompter);
    StallProbe probe(loop);
    StallScript script(probe, {.ready = [&] { return scenario.ready(dialog, window); },
                               .act = [&] { scenario.act(dialog, window, bench); },
                               .done = [&] { return scenario.done(dialog, window); },
                               .close = [&] { dialog.on_close(window); }});
    loop.set_timer(kScriptTimer, 10, [&] { script.tick(); });
    DeferredStart controller(dialog, scenario.act_starts_window);
    window.run_modal(controller);
    loop.kill_timer(kScriptTimer);
    result = script.result();
    finished = script.finished();
  }
  port.reset();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return result;
}

std::vector<std::pair<std::string, Scenario>> scenarios() {
  return {
      {"Start8",
       {.cameras_plugged = true,
        .act_starts_window = true,
        .act = [](multi::MultiWindow& d, ui::Window& w, const fs::path&) { d.on_init(w); },
        .ready = [](multi::MultiWindow&, ui::Window&) { return true; },
        .done = all_rows_ready}},
      {"Learn8",
       {.cameras_plugged = false,
        .act =
            [](multi::MultiWindow&, ui::Window&, const fs::path& bench) {
              // The operator plugs the cameras one after the other.
              std::thread([bench] {
                for (int p = 1; p <= kPorts; ++p) {
                  sim(bench, {"plug", "--port", std::to_string(p), "--family", "k"});
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
              }).detach();
            },
        .ready = [](multi::MultiWindow&, ui::Window&) { return true; },
        .done = [](multi::MultiWindow& d, ui::Window&) { return d.port_memory().learned_count() == kPorts; }}},
      {"Burn8",
       {.cameras_plugged = true,
        .act = [](multi::MultiWindow& d, ui::Window& w, const fs::path&) { d.on_command(w, multi::ids::kBurn); },
        .ready = all_rows_ready,
        .done =
            [](multi::MultiWindow& d, ui::Window&) {
              if (d.burning() || d.mode() != multi::kModeFinished) return false;
              for (int row = 0; row < kPorts; ++row) {
                if (d.job(row).state.load() != multi::kPortPassed) return false;
              }
              return true;
            }}},
  };
}

const int registered = register_stall_benchmarks("MultiWindowStall", scenarios(), longest_stall_ms);

}  // namespace
}  // namespace burnbox::bench
