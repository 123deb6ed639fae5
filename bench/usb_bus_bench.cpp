// The cost of a transfer through the Linux backend on the emulated USB bus
// (burnbox-sim usb), against the same transfer through the bench's own
// device port. Each iteration reads a camera's whole flash with burnbox
// -dump, at time scale 0 (no device time, no protocol waits), and reports
// per extension-unit transfer:
//   bench_us      through the bench's own port (--bench), whole run;
//   bus_us        on the emulated bus, from its first request to its last;
//   emulation_us  of bus_us, the bus's own answering of the request (the
//                 usbfs handler with the bench camera's work);
//   tool_us       bus_us less emulation_us: the tool, the Linux backend,
//                 libusb and the preload's round trips.
// transfers counts the requests of one dump.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace burnbox::bench {
namespace {

namespace fs = std::filesystem;

const fs::path kBin = BURNBOX_BIN_DIR;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

struct BusLog {
  double first_ms = -1;
  double last_ms = 0;
  double answered_ms = 0;
  long requests = 0;
};

BusLog read_log(const fs::path& file) {
  BusLog log;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    double at = std::atof(line.c_str());
    if (line.find(" control ") != std::string::npos) {
      if (log.first_ms < 0) log.first_ms = at;
      log.last_ms = at;
      ++log.requests;
    }
    size_t answered = line.find(" answered in ");
    if (answered != std::string::npos) log.answered_ms = std::atof(line.c_str() + answered + 13);
  }
  return log;
}

void BM_DumpTransfer(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("burnbox-usb-bench-" + std::to_string(::getpid()));
  const fs::path bench = root / "bench";
  const fs::path home = root / "home";
  fs::create_directories(home);
  ::setenv("BURNBOX_TIME_SCALE", "0", 1);
  ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  if (run(kBin.string() + "/burnbox-sim new " + bench.string()) != 0 ||
      run(kBin.string() + "/burnbox-sim plug " + bench.string() + " --port 1 --family k") != 0) {
    state.SkipWithError("cannot make the bench");
    return;
  }
  const std::string dump = kBin.string() + "/burnbox --home " + home.string() + " -dump";
  // The dump is written into the working folder: this run's own, not the caller's.
  const fs::path caller_folder = fs::current_path();
  fs::current_path(home);
  double bench_us = 0, bus_us = 0, emulation_us = 0;
  long transfers = 0;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    run(dump + " --bench " + bench.string());
    double bench_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const fs::path log_file = root / "usb.log";
    fs::remove(log_file);
    run(kBin.string() + "/burnbox-sim usb " + bench.string() + " --log " + log_file.string() + " -- " + dump);
    BusLog log = read_log(log_file);
    if (log.requests < 2) {
      state.SkipWithError("no requests on the bus");
      break;
    }
    transfers = log.requests;
    bench_us += bench_ms * 1000 / static_cast<double>(log.requests);
    bus_us += (log.last_ms - log.first_ms) * 1000 / static_cast<double>(log.requests - 1);
    emulation_us += log.answered_ms * 1000 / static_cast<double>(log.requests);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["transfers"] = static_cast<double>(transfers);
  state.counters["bench_us"] = bench_us / n;
  state.counters["bus_us"] = bus_us / n;
  state.counters["emulation_us"] = emulation_us / n;
  state.counters["tool_us"] = (bus_us - emulation_us) / n;
  fs::current_path(caller_folder);
  fs::remove_all(root);
}
BENCHMARK(BM_DumpTransfer)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace burnbox::bench
