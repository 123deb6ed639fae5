// Many stations taking serial numbers at once: from the line's server (each
// take a job of its own: a connection, the take, the verdict), directly on
// its socket and through a relay holding every message 1 ms each way as a
// network would; and, for comparison, from one rule file that the stations
// share, as stations without a line do. The takes a second, the latency of
// one take (its connection included), and the check that no value was
// given twice and none skipped. The line's benchmarks need a server: run
// under scripts/with-postgres.sh (skipped otherwise).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "latency_proxy.h"
#include "line/line_connection.h"
#include "line/line_job.h"
#include "line/line_schema.h"
#include "platform/folders.h"
#include "rules/rule_take.h"

namespace {

namespace fs = std::filesystem;
using burnbox::line::LineConnection;
using Clock = std::chrono::steady_clock;

std::string socket_conninfo(const std::string& host, const std::string& database, const std::string& user = {}) {
  std::string info = "host=" + host + " dbname=" + database;
  if (!user.empty()) info += " user=" + user;
  return info;
}

std::string server_socket_folder() {
  const char* host = std::getenv("PGHOST");
  return host != nullptr ? host : "";
}

// A folder of the benchmark's own, removed afterwards.
struct ScratchFolder {
  fs::path path = fs::temp_directory_path() / ("burnbox-line-bench-" + std::to_string(getpid()));
  ScratchFolder() { fs::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The benchmark's own line: a database and a station role, made once.
struct BenchLine {
  std::string database = "burnbox_line_bench_" + std::to_string(getpid());
  std::string role = "burnbox_bench_station_" + std::to_string(getpid());
  std::unique_ptr<LineConnection> admin;
  std::string error;

  bool make() {
    std::unique_ptr<LineConnection> server =
        LineConnection::open(socket_conninfo(server_socket_folder(), "postgres"), error);
    if (server == nullptr || !server->run_script("CREATE DATABASE " + database).ok()) return false;
    admin = LineConnection::open(socket_conninfo(server_socket_folder(), database), error);
    if (admin == nullptr) return false;
    error = burnbox::line::init_line_schema(*admin);
    return error.empty() && admin->run_script("CREATE ROLE " + role + " LOGIN IN ROLE burnbox_station").ok();
  }
  ~BenchLine() {
    admin.reset();
    std::string ignored;
    if (std::unique_ptr<LineConnection> server =
            LineConnection::open(socket_conninfo(server_socket_folder(), "postgres"), ignored)) {
      (void)server->run_script("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
      (void)server->run_script("DROP ROLE IF EXISTS " + role);
    }
  }
};

// One take of a station; its latency in microseconds, or -1 when it failed.
using TakeOne = std::function<double()>;

// `stations` processes each run `take` `takes` times; every latency, or
// false when a take failed or a station did not end well.
bool run_stations(int stations, int takes, const TakeOne& take, const fs::path& folder,
                  std::vector<double>& latencies) {
  std::vector<pid_t> children;
  for (int p = 0; p < stations; ++p) {
    const fs::path file = folder / ("latencies-" + std::to_string(p));
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      std::vector<double> mine;
      for (int t = 0; t < takes; ++t) {
        const double us = take();
        if (us < 0) _exit(1);
        mine.push_back(us);
      }
      std::ofstream out(file);
      for (double us : mine) out << us << '\n';
      out.close();
      _exit(out ? 0 : 1);
    }
    children.push_back(child);
  }
  bool all = true;
  for (pid_t child : children) {
    int status = 0;
    all = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
  }
  for (int p = 0; p < stations && all; ++p) {
    std::ifstream in(folder / ("latencies-" + std::to_string(p)));
    for (double us = 0; in >> us;) latencies.push_back(us);
  }
  return all && latencies.size() == static_cast<size_t>(stations) * static_cast<size_t>(takes);
}

double microseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The figures every variant reports: takes a second, and the median and
// 99th percentile of one take's latency, in milliseconds.
void report(benchmark::State& state, std::vector<double> latencies) {
  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double p) {
    if (latencies.empty()) return 0.0;
    return latencies[std::min(latencies.size() - 1, static_cast<size_t>(p * static_cast<double>(latencies.size())))] /
           1000.0;
  };
  state.counters["takes_per_s"] =
      benchmark::Counter(static_cast<double>(latencies.size()), benchmark::Counter::kIsRate);
  state.counters["take_p50_ms"] = percentile(0.5);
  state.counters["take_p99_ms"] = percentile(0.99);
}

// Arguments: stations, takes each, 1 when through the 1 ms relay.
void BM_LineTakesAtOnce(benchmark::State& state) {
  if (std::getenv("BURNBOX_LINE_TEST_SERVER") == nullptr) {
    state.SkipWithError("no PostgreSQL server given: run under scripts/with-postgres.sh");
    return;
  }
  BenchLine line;
  if (!line.make()) {
    state.SkipWithError(("the line could not be made: " + line.error).c_str());
    return;
  }
  const int stations = static_cast<int>(state.range(0));
  const int takes = static_cast<int>(state.range(1));
  ScratchFolder scratch;
  std::unique_ptr<burnbox::bench::LatencyProxy> proxy;
  std::string host = server_socket_folder();
  if (state.range(2) != 0) {
    proxy = std::make_unique<burnbox::bench::LatencyProxy>(scratch.path / "proxy", fs::path(host) / ".s.PGSQL.5432",
                                                           std::chrono::milliseconds(1));
    if (!proxy->listening()) {
      state.SkipWithError("the relay could not listen");
      return;
    }
    host = (scratch.path / "proxy").string();
  }
  const std::string conninfo = socket_conninfo(host, line.database, line.role);
  const int total = stations * takes;
  std::vector<double> latencies;
  int round = 0;
  for (auto _ : state) {
    const std::string rule = "bench" + std::to_string(++round) + ".txt";
    state.PauseTiming();
    (void)line.admin->run("SELECT burnbox.import_rule($1, 'B********', 'B00000000', 'decimal')", {rule});
    state.ResumeTiming();
    const TakeOne take = [&] {
      burnbox::line::LineJob job({.connection = conninfo, .station = "bench"});
      std::string error;
      const Clock::time_point start = Clock::now();
      if (!job.take({{rule, burnbox::config::RuleType::kDecimal}}, "{}", error)) return -1.0;
      const double us = microseconds_since(start);
      return job.finish("pass", 0, "{}", error) ? us : -1.0;
    };
    if (!run_stations(stations, takes, take, scratch.path, latencies)) {
      state.SkipWithError("a take or a verdict failed");
      return;
    }
    state.PauseTiming();
    burnbox::line::LineAnswer check = line.admin->run(
        "SELECT count(*), count(DISTINCT serial), max(serial) FROM burnbox.takes WHERE rule = $1", {rule});
    char last[16];
    std::snprintf(last, sizeof last, "B%08d", total - 1);
    if (check.rows.text(0, 0) != std::to_string(total) || check.rows.text(0, 1) != std::to_string(total) ||
        check.rows.text(0, 2) != last) {
      state.SkipWithError("a serial was given twice or skipped");
      return;
    }
    state.ResumeTiming();
  }
  report(state, latencies);
}
BENCHMARK(BM_LineTakesAtOnce)
    ->ArgNames({"stations", "takes", "relay_1ms"})
    ->Args({1, 200, 0})
    ->Args({8, 50, 0})
    ->Args({50, 20, 0})
    ->Args({1, 200, 1})
    ->Args({8, 50, 1})
    ->Args({50, 20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The same takes from one rule file that every station reads and advances
// under its lock (stations sharing a program folder, or their rule files
// linked to one file): no server, no network.
void BM_RuleFileTakesAtOnce(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  const int takes = static_cast<int>(state.range(1));
  ScratchFolder scratch;
  burnbox::platform::set_program_folder(scratch.path);
  const burnbox::config::StringRule rule = {
      .burn = 1, .auto_plus = 1, .rule_type = burnbox::config::RuleType::kDecimal, .file = "iSerialNumber.txt"};
  const int total = stations * takes;
  std::vector<double> latencies;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(scratch.path / "iSerialNumber.txt", std::ios::binary) << "B********\r\nB00000000\r\n";
    state.ResumeTiming();
    const TakeOne take = [&] {
      const Clock::time_point start = Clock::now();
      std::string log;
      burnbox::rules::RuleTake one(rule, log);
      if (!one.ok() || !one.advance(log)) return -1.0;
      return microseconds_since(start);
    };
    if (!run_stations(stations, takes, take, scratch.path, latencies)) {
      state.SkipWithError("a take failed");
      return;
    }
    state.PauseTiming();
    std::ifstream in(scratch.path / "iSerialNumber.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char next[16];
    std::snprintf(next, sizeof next, "B%08d", total);
    if (text != std::string("B********\r\n") + next + "\r\n") {
      state.SkipWithError("a value was given twice or skipped");
      return;
    }
    state.ResumeTiming();
  }
  report(state, latencies);
}
BENCHMARK(BM_RuleFileTakesAtOnce)
    ->ArgNames({"stations", "takes"})
    ->Args({1, 200})
    ->Args({8, 50})
    ->Args({50, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
