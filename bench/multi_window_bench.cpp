// The multi-camera window burning one and eight ports of a bench end to end,
// reporting the window's opening and first scan (open_ms) and the burn from
// "Burn-Mutiple" to the end of its sequence (burn_ms): the images prepared,
// the downloads run in parallel, the cameras counted back and bound to their
// ports, and verified. Counting the cameras pauses 300 ms after binding each
// one, so those steps grow with the ports; the downloads do not.
// BURNBOX_TIME_SCALE (default 1 here: real time) shortens every wait.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/burnbox-sim/sim_cli.h"
#include "base/clock.h"
#include "bench_images.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "multi/port_burner.h"
#include "platform/folders.h"
#include "sim/bench_port.h"
#include "support/remembered_ports.h"
#include "ui/event_loop.h"
#include "ui/prompter.h"
#include "ui/window.h"

namespace burnbox::bench {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWatchTimer = 9301;

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// Presses "Burn-Mutiple" once the window's scan made its ports ready, and
// ends the window when the sequence has finished.
class BurnOnce final : public ui::Controller {
 public:
  explicit BurnOnce(multi::MultiWindow& dlg) : dlg_(dlg) {}
  void on_init(ui::Window& window) override {
    dlg_.on_init(window);
    window.set_timer(kWatchTimer, 10);
  }
  void on_command(ui::Window& window, int id) override { dlg_.on_command(window, id); }
  void on_timer(ui::Window& window, uint32_t id) override {
    if (id != kWatchTimer) return dlg_.on_timer(window, id);
    if (!started_) {
      if (dlg_.mode() != multi::kModeReady || !window.enabled(multi::ids::kBurn)) return;
      if (window.timer_running(multi::ids::kScanTimer)) return;
      started_ = true;
      pressed = std::chrono::steady_clock::now();
      dlg_.on_command(window, multi::ids::kBurn);
      return;
    }
    if (dlg_.burning() || dlg_.mode() != multi::kModeFinished) return;
    finished = std::chrono::steady_clock::now();
    window.kill_timer(kWatchTimer);
    window.end_dialog(ui::IDOK);
  }

  std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point pressed = opened;
  std::chrono::steady_clock::time_point finished = opened;

 private:
  multi::MultiWindow& dlg_;
  bool started_ = false;
};

// A station of its own: program folder with settings and image, port memory,
// and a bench with one camera per hub port.
class Station {
 public:
  explicit Station(int cameras) : cameras_(cameras) {
    dir_ = fs::temp_directory_path() /
           ("burnbox-window-bench-" + std::to_string(::getpid()) + "-" + std::to_string(cameras));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "config");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    platform::set_program_folder(dir_ / "home");
    sim({"new"});
    for (int p = 1; p <= cameras; ++p)
      sim({"plug", "--port", std::to_string(p), "--family", "k", "--flash-type", "145"});
    const std::vector<uint8_t> image = header_image(0x10000, 0x7C05);
    write_file(dir_ / "home/cam.bin", std::string(image.begin(), image.end()));
    write_file(dir_ / "home/setting.ini",
               "[SETTING]\nBIN=cam.bin\nVerifyFW=1\nMultiDeviceCount=" + std::to_string(cameras) + "\n");
    std::string error;
    port_ = sim::open_bench(dir_ / "bench", error);
    if (port_) remember_ports();
  }
  ~Station() {
    port_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The window's opening and first scan, and the burn from "Burn-Mutiple"
  // to the end of the sequence.
  double open_ms = 0;
  double burn_ms = 0;

  // True when every port ended in 38.
  bool burn() {
    if (!port_) return false;
    std::unique_ptr<multi::PortBurner> burner = multi::make_port_burner();
    ui::EventLoop loop;
    ui::HeadlessPrompter prompter;
    ui::Window window(loop, prompter);
    multi::MultiWindow dlg(*port_, *burner, platform::PortMemoryStore());
    BurnOnce once(dlg);
    window.run_modal(once);
    open_ms = std::chrono::duration<double, std::milli>(once.pressed - once.opened).count();
    burn_ms = std::chrono::duration<double, std::milli>(once.finished - once.pressed).count();
    for (int row = 0; row < cameras_; ++row) {
      if (dlg.job(row).state.load() != multi::kPortPassed) return false;
    }
    return true;
  }

 private:
  void sim(std::vector<std::string> args) {
    args.insert(args.begin() + 1, (dir_ / "bench").string());
    std::ostringstream out, err;
    app::run_sim_cli(args, out, err);
  }
  // Every port learned, as a station starts its day.
  void remember_ports() { burnbox::testing::remember_ports_in_order(*port_); }

  int cameras_;
  fs::path dir_;
  std::unique_ptr<device::DevicePort> port_;
};

void WindowBurn(benchmark::State& state) {
  const int cameras = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto station = std::make_unique<Station>(cameras);
    state.ResumeTiming();
    const bool passed = station->burn();
    state.PauseTiming();
    state.counters["open_ms"] = station->open_ms;
    state.counters["burn_ms"] = station->burn_ms;
    station.reset();
    state.ResumeTiming();
    if (!passed) state.SkipWithError("a port did not pass");
  }
}

int register_window_burns() {
  if (std::getenv("BURNBOX_TIME_SCALE") == nullptr) clock::set_time_scale(1.0);
  benchmark::RegisterBenchmark("MultiWindow/k/64K/verify", WindowBurn)
      ->ArgName("ports")
      ->Arg(1)
      ->Arg(8)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return 0;
}

const int registered = register_window_burns();

}  // namespace
}  // namespace burnbox::bench
