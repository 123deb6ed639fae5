#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "line/line_job.h"
#include "line/line_server.h"
#include "line/own_server.h"

// The line's server killed while stations take serial numbers, and started
// again on its socket and data folder: every job either has its value with
// its record or was refused, no value is given twice, and no value is
// skipped without the record of the job that took it.
namespace burnbox::testing {
namespace {

using config::RuleType;

constexpr int kProcesses = 16;
constexpr int kTakesEach = 60;
constexpr int kKills = 2;

// What one station process says of each job, a line per event:
// "took JOB VALUE", "finished JOB", "refused JOB".
void say(int fd, const std::string& line) {
  const std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
}

[[noreturn]] void take_serials(const line::LineSettings& settings, const std::string& log) {
  // A station waits for its server as long as a job does on the line.
  clock::set_time_scale(1);
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  for (int t = 0; t < kTakesEach; ++t) {
    line::LineJob job(settings);
    std::string error;
    if (!job.take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error)) {
      say(fd, "refused " + job.job_id());
      continue;
    }
    say(fd, "took " + job.job_id() + " " + *job.value_of("iSerialNumber.txt"));
    if (job.finish("pass", 0, "{}", error)) say(fd, "finished " + job.job_id());
  }
  close(fd);
  _exit(0);
}

struct Reported {
  std::map<std::string, std::string> took;  // job -> value
  std::set<std::string> finished;
  std::set<std::string> refused;
};

Reported read_reports(const std::vector<std::string>& logs) {
  Reported r;
  for (const std::string& log : logs) {
    std::istringstream lines(TestEnv::read_file(log));
    for (std::string event, job; lines >> event >> job;) {
      if (event == "took") lines >> r.took[job];
      if (event == "finished") r.finished.insert(job);
      if (event == "refused") r.refused.insert(job);
    }
  }
  return r;
}

class LineServerCrash : public EnvTest {
 protected:
  void SetUp() override {
    if (!LineDatabase::available()) GTEST_SKIP() << LineDatabase::kSkipReason;
    std::string error;
    ASSERT_TRUE(server.make(error)) << error;
    ASSERT_TRUE(server.start({}, error)) << error;
    line.create();
    line.add_counter("iSerialNumber.txt", "L*****", "L00000");
  }

  // Waits (bounded) until the stations have reported `takes` takes.
  bool wait_for_takes(const std::vector<std::string>& logs, size_t takes) {
    for (int i = 0; i < 12000; ++i) {
      if (read_reports(logs).took.size() >= takes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // A child left running by a failed test would wait for a server that is
  // gone.
  void TearDown() override {
    for (pid_t child : children) {
      ::kill(child, SIGKILL);
      (void)waitpid(child, nullptr, 0);
    }
  }

  std::vector<pid_t> children;
  OwnServer server{env.root() / "pg"};
  LineDatabase line{"host=" + (env.root() / "pg").string()};
};

TEST_F(LineServerCrash, EveryJobHasItsValueWithItsRecordOrWasRefusedWhenTheServerIsKilledTwice) {
  const line::LineSettings settings = {.connection = line.station_conninfo("st"), .station = "st"};
  std::vector<std::string> logs;
  for (int p = 0; p < kProcesses; ++p) {
    logs.push_back((env.root() / ("station" + std::to_string(p) + ".log")).string());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) take_serials(settings, logs.back());
    children.push_back(child);
  }
  constexpr size_t kTotal = kProcesses * kTakesEach;
  for (int kill = 1; kill <= kKills; ++kill) {
    ASSERT_TRUE(wait_for_takes(logs, kTotal * kill / (kKills + 1))) << "kill " << kill;
    server.kill_all();
    std::string error;
    ASSERT_TRUE(server.start({}, error)) << error;
  }
  for (pid_t child : std::exchange(children, {})) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::string server_log = TestEnv::read_file(env.root() / "pg" / "server.log");
  size_t recoveries = 0;
  for (size_t at = server_log.find("automatic recovery in progress"); at != std::string::npos;
       at = server_log.find("automatic recovery in progress", at + 1))
    ++recoveries;
  EXPECT_EQ(recoveries, static_cast<size_t>(kKills)) << "the server restarted from a crash each time";

  const Reported reported = read_reports(logs);
  EXPECT_EQ(reported.took.size() + reported.refused.size(), kTotal) << "every job ended, taken or refused";
  EXPECT_GT(reported.took.size(), kTotal / 2);
  line.reconnect_admin();
  EXPECT_EQ(line.admin_value("SELECT count(*) = count(DISTINCT serial) FROM burnbox.takes"), "t")
      << "no value given twice";
  // Every value below the counter's has the record of the job that took it.
  const int next = std::stoi(line.admin_value("SELECT substr(next_value, 2) FROM burnbox.counters"));
  EXPECT_EQ(
      line.admin_value("SELECT count(*) || ' ' || coalesce(max(serial), '') FROM burnbox.takes k JOIN "
                       "burnbox.burns b USING (job_id)"),
      std::to_string(next) + " L" + std::string(5 - std::to_string(next - 1).size(), '0') + std::to_string(next - 1));
  line::LineAnswer taken = line.admin().run(
      "SELECT job_id, serial, verdict FROM burnbox.takes JOIN burnbox.burns "
      "USING (job_id)");
  ASSERT_TRUE(taken.ok()) << taken.error;
  std::map<std::string, std::pair<std::string, std::string>> on_line;
  for (int row = 0; row < taken.rows.size(); ++row)
    on_line[taken.rows.text(row, 0)] = {taken.rows.text(row, 1), taken.rows.text(row, 2)};
  for (const auto& [job, value] : reported.took) {
    ASSERT_TRUE(on_line.count(job)) << "job " << job << " took " << value << " without a record";
    EXPECT_EQ(on_line[job].first, value) << job;
    if (reported.finished.count(job)) {
      EXPECT_EQ(on_line[job].second, "pass") << job;
    }
  }
  // A record the station did not hear of belongs to a job it was told was
  // refused (its confirmation was lost with the server), never to another.
  for (const auto& [job, taken_value] : on_line) {
    EXPECT_TRUE(reported.took.count(job) || reported.refused.count(job)) << job << " " << taken_value.first;
  }
}

}  // namespace
}  // namespace burnbox::testing
