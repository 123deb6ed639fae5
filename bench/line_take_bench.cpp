// Many stations taking serial numbers from one line at once: the takes a
// second the server and the counter's row lock allow, with the check that
// no value was given twice and none skipped. Needs a server: run under
// scripts/with-postgres.sh (skipped otherwise).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "line/line_connection.h"
#include "line/line_job.h"
#include "line/line_schema.h"

namespace {

using burnbox::line::LineConnection;

std::string socket_conninfo(const std::string& database, const std::string& user = {}) {
  const char* host = std::getenv("PGHOST");
  std::string info = std::string("host=") + (host != nullptr ? host : "") + " dbname=" + database;
  if (!user.empty()) info += " user=" + user;
  return info;
}

// The benchmark's own line: a database and a station role, made once.
struct BenchLine {
  std::string database = "burnbox_line_bench_" + std::to_string(getpid());
  std::string role = "burnbox_bench_station_" + std::to_string(getpid());
  std::unique_ptr<LineConnection> admin;
  std::string error;

  bool make() {
    std::unique_ptr<LineConnection> server = LineConnection::open(socket_conninfo("postgres"), error);
    if (server == nullptr || !server->run_script("CREATE DATABASE " + database).ok()) return false;
    admin = LineConnection::open(socket_conninfo(database), error);
    if (admin == nullptr) return false;
    error = burnbox::line::init_line_schema(*admin);
    return error.empty() && admin->run_script("CREATE ROLE " + role + " LOGIN IN ROLE burnbox_station").ok();
  }
  ~BenchLine() {
    admin.reset();
    std::string ignored;
    if (std::unique_ptr<LineConnection> server = LineConnection::open(socket_conninfo("postgres"), ignored)) {
      (void)server->run_script("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
      (void)server->run_script("DROP ROLE IF EXISTS " + role);
    }
  }
};

// Each child takes `takes` values, each a job of its own with its verdict.
bool run_children(const BenchLine& line, const std::string& rule, int processes, int takes) {
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      int failures = 0;
      for (int t = 0; t < takes; ++t) {
        burnbox::line::LineJob job({.connection = socket_conninfo(line.database, line.role), .station = "bench"});
        std::string error;
        if (!job.take({{rule, burnbox::config::RuleType::kDecimal}}, "{}", error) ||
            !job.finish("pass", 0, "{}", error))
          ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  bool all = true;
  for (pid_t child : children) {
    int status = 0;
    all = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
  }
  return all;
}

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
  const int processes = static_cast<int>(state.range(0));
  const int takes = static_cast<int>(state.range(1));
  const int total = processes * takes;
  int round = 0;
  for (auto _ : state) {
    const std::string rule = "bench" + std::to_string(++round) + ".txt";
    state.PauseTiming();
    (void)line.admin->run("SELECT burnbox.import_rule($1, 'B********', 'B00000000', 'decimal')", {rule});
    state.ResumeTiming();
    if (!run_children(line, rule, processes, takes)) {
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
  state.counters["takes_per_s"] = benchmark::Counter(
      static_cast<double>(total) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineTakesAtOnce)
    ->Args({20, 50})
    ->Args({50, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
