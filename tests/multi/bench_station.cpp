#include "bench_station.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "camera/camera_list.h"
#include "camera/count_cameras.h"
#include "platform/port_memory_store.h"
#include "sim/bench_port.h"
#include "support/bench_verb.h"

namespace burnbox::multi::testing {
namespace {

// Quotes text for the shell. A single quote cannot stand inside single quotes, so each one closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// The window uses the bench port and the burner by reference, so it goes first, while the other
// members are still alive.
BenchStation::~BenchStation() { dlg.reset(); }

std::string BenchStation::sim(const std::string& verb, const std::vector<std::string>& args) {
  std::vector<std::string> all = {verb};
  all.insert(all.end(), args.begin(), args.end());
  std::string output;
  EXPECT_EQ(burnbox::testing::run_bench_verb(env.bench(), std::move(all), &output), 0) << output;
  return output;
}

void BenchStation::plug(int port, const std::string& family, const std::vector<std::string>& more) {
  // Only the first plug creates the bench; later ones add cameras to it.
  if (!std::filesystem::exists(env.bench() / "bench.txt")) sim("new");
  std::vector<std::string> args = {"--port", std::to_string(port), "--family", family};
  args.insert(args.end(), more.begin(), more.end());
  sim("plug", args);
}

void BenchStation::remember_ports() {
  std::string error;
  if (!bench_port) bench_port = sim::open_bench(env.bench(), error);
  ASSERT_NE(bench_port, nullptr) << error;
  ASSERT_TRUE(remember_ports_in_order(*bench_port));
}

void BenchStation::settings(const std::string& text) { env.write_file("home/setting.ini", text); }

void BenchStation::sample_image(const std::string& name, const std::string& pid) {
  const std::string command = quoted((burnbox::testing::source_dir() / "data/demo/make-sample-image.sh").string()) +
                              " " + quoted((env.home() / name).string()) + " 1B40 " + pid +
                              " 0102 'Burnbox Test' 'Test Camera' SN0001";
  std::string output;
  ASSERT_EQ(burnbox::testing::run_command(command, &output), 0) << output;
}

void BenchStation::serial_rule(const std::string& value) {
  env.write_file("home/iSerialNumber.txt", "LINE-****\r\n" + value + "\r\n");
}

namespace {

constexpr uint32_t kCheckTimer = 9901;

// Runs the window as its modal loop would, checking the test's condition
// between events.
class Driver final : public ui::Controller {
 public:
  Driver(MultiWindow& dlg, bool& initialised, const std::function<void()>& start, const std::function<bool()>& done)
      : dlg_(dlg), initialised_(initialised), start_(start), done_(done) {}
  void on_init(ui::Window& window) override {
    // Each run() shows the same window in a new modal loop, but its own set-up must happen once.
    // The flag belongs to the fixture, so it outlasts this driver.
    if (!initialised_) dlg_.on_init(window);
    initialised_ = true;
    start_();
    window.set_timer(kCheckTimer, 1);
  }
  void on_command(ui::Window& window, int control_id) override { dlg_.on_command(window, control_id); }
  void on_timer(ui::Window& window, uint32_t timer_id) override {
    // The window's own timers pass through to it; only the check timer is handled here.
    if (timer_id != kCheckTimer) return dlg_.on_timer(window, timer_id);
    if (!done_()) return;
    window.kill_timer(kCheckTimer);
    window.end_dialog(ui::IDOK);
  }

 private:
  MultiWindow& dlg_;
  bool& initialised_;
  const std::function<void()>& start_;
  const std::function<bool()>& done_;
};

}  // namespace

void BenchStation::run(const std::function<void()>& start, const std::function<bool()>& done) {
  Driver driver(*dlg, initialised_, start, done);
  window.run_modal(driver);
}

void BenchStation::open() {
  std::string error;
  if (!bench_port) bench_port = sim::open_bench(env.bench(), error);
  ASSERT_NE(bench_port, nullptr) << error;
  dlg = std::make_unique<MultiWindow>(*bench_port, burner, platform::PortMemoryStore());
  // The condition is true at once, so the loop ends at the first check after the scan.
  run([&] { dlg->scan_and_assign(); }, [] { return true; });
}

void BenchStation::burn(const std::function<void()>& watch) {
  run([&] { dlg->on_command(window, ids::kBurn); },
      [&] {
        // Called before the end is tested, so the watcher also sees the final state.
        if (watch) watch();
        return dlg->mode() == kModeFinished && !dlg->burning();
      });
}

bool BenchStation::unplug_now(int port) {
  sim("unplug", {"--port", std::to_string(port)});
  auto* bench = dynamic_cast<sim::BenchPort*>(bench_port.get());
  if (bench == nullptr) return false;
  // The verb changed the bench behind the open port's back; the port must read it again before the
  // window can notice the missing camera.
  bench->reload();
  return true;
}

std::vector<uint8_t> BenchStation::flash(int port) {
  const std::filesystem::path out = env.root() / ("flash-" + std::to_string(port) + ".bin");
  sim("read", {"--port", std::to_string(port), "--out", out.string()});
  const std::string bytes = burnbox::testing::TestEnv::read_file(out);
  return {bytes.begin(), bytes.end()};
}

std::string BenchStation::shown(int port) {
  std::istringstream lines(sim("show"));
  // The space after the number keeps port 1 from matching port 10. With no such line the result is
  // empty.
  const std::string prefix = "hub1 " + std::to_string(port) + " ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return {};
}

std::string BenchStation::shown_once(int port, const std::string& part) {
  constexpr int kAttempts = 600;  // a minute
  std::string line;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    line = shown(port);
    if (line.find(part) != std::string::npos) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return line;
}

}  // namespace burnbox::multi::testing
