// Whole-process burns: `burnbox -silent -s IMAGE --json` run as a station
// runs it, one camera of each family on a bench, a 64 KiB image, real time
// unless BURNBOX_TIME_SCALE says otherwise. Reports where the wall time goes:
//   wall_ms       the process from start to exit;
//   waits_ms      the specified waits: those the run reports (its exit
//                 object's waits_ms: the sleeps of the window's thread and
//                 the job's, and the job's pauses on the window's timers)
//                 and the command line's two start timers;
//   device_ms     device time of every transfer of the process (the camera's
//                 transfer log);
//   tool_ms       CPU time of the process (user and system), the tool's own
//                 work with the simulated camera's small share;
//   job_ms        the job's duration as its record has it;
//   rest_pct      what none of the three explains, in percent of the wall
//                 time: wall = waits + device + tool + rest.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/burnbox-sim/sim_cli.h"

namespace burnbox::bench {
namespace {

namespace fs = std::filesystem;

// The single-camera window in command-line mode starts its job 500 ms after
// the camera is selected and once more through its 200 ms dispatch timer.
constexpr double kCommandLineStartTimersMs = 700;
constexpr size_t kImageSize = 0x10000;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

double sum_trace_ms(const fs::path& file) {
  std::ifstream in(file);
  double ms = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.rfind(" time=");
    if (at != std::string::npos) ms += std::strtod(line.c_str() + at + 6, nullptr) / 1000.0;
  }
  return ms;
}

double children_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

class Station {
 public:
  Station() {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("burnbox-process-bench-" + std::to_string(random()));
    fs::create_directories(dir_ / "home");
    sim({"new", (dir_ / "bench").string()});
  }
  ~Station() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void sim(std::vector<std::string> args) {
    std::ostringstream out, err;
    if (app::run_sim_cli(args, out, err) != 0) throw std::runtime_error(err.str());
  }
  fs::path dir() const { return dir_; }

 private:
  fs::path dir_;
};

// The factor the process's waits and device time run at (the trace logs
// unscaled device time).
double time_scale() {
  const char* text = std::getenv("BURNBOX_TIME_SCALE");
  return text == nullptr || *text == '\0' ? 1.0 : std::strtod(text, nullptr);
}

void ProcessBurn(benchmark::State& state, std::string family) {
  Station station;
  const fs::path home = station.dir() / "home";
  const fs::path trace = station.dir() / "trace.log";
  station.sim(
      {"plug", (station.dir() / "bench").string(), "--port", "1", "--family", family, "--trace", trace.string()});
  const std::string make = quoted(std::string(BURNBOX_SOURCE_DIR) + "/data/demo/make-sample-image.sh") + " " +
                           quoted((home / "cam.bin").string()) + " 1B40 C123 0102 'Burnbox Test' 'Test Camera' SN0001";
  if (std::system((make + " >/dev/null").c_str()) != 0) return state.SkipWithError("no sample image");
  fs::resize_file(home / "cam.bin", kImageSize);
  std::ofstream(home / "setting.ini") << "[SETTING]\nBIN=cam.bin\n";
  const fs::path out = station.dir() / "out.json";
  const std::string command = quoted(std::string(BURNBOX_BIN_DIR) + "/burnbox") + " --home " + quoted(home.string()) +
                              " --bench " + quoted((station.dir() / "bench").string()) +
                              " -silent -s cam.bin --json >" + quoted(out.string()) + " 2>/dev/null";
  for (auto _ : state) {
    fs::remove(trace);
    const double cpu_before = children_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    const int code = std::system(command.c_str());
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double tool = children_cpu_ms() - cpu_before;
    if (code != 0) return state.SkipWithError("the burn failed");
    nlohmann::json record, exit;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
      nlohmann::json object = nlohmann::json::parse(line);
      if (object["type"] == "burn") record = object;
      if (object["type"] == "exit") exit = object;
    }
    if (record.is_null() || exit.is_null()) return state.SkipWithError("no job recorded");
    const double waits = exit["waits_ms"].get<double>() + kCommandLineStartTimersMs * time_scale();
    const double device = sum_trace_ms(trace) * time_scale();
    state.counters["wall_ms"] = wall;
    state.counters["waits_ms"] = waits;
    state.counters["device_ms"] = device;
    state.counters["tool_ms"] = tool;
    state.counters["job_ms"] = record["duration_ms"].get<double>();
    state.counters["rest_pct"] = 100.0 * (wall - waits - device - tool) / wall;
  }
}

int register_all() {
  for (const char* family : {"f", "g", "h", "i", "j", "k", "l", "m", "o"}) {
    benchmark::RegisterBenchmark((std::string("ProcessBurn/") + family + "/64K").c_str(), ProcessBurn,
                                 std::string(family))
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return 0;
}

const int registered = register_all();

}  // namespace
}  // namespace burnbox::bench
