/*
 * Exercises the taking of serial values from counters on a PostgreSQL line server and the
 * reporting of each job's verdict back to it. A test seeds counters as administrator, takes and
 * finishes through jobs that connect under station roles, then reads the server's tables with
 * administrator queries, so that results are judged by what was committed and not just by what the
 * job returned. The tests cover counting up to a maximum, all-or-nothing takes, retries after a
 * lost commit answer, parallel processes, role rights, dead stations, verdicts queued in the local
 * history, and refused connections or schemas.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "line/dropping_proxy.h"
#include "line/interrupted_jobs.h"
#include "line/line_connection.h"
#include "line/line_job.h"
#include "line/line_schema.h"
#include "line/line_server.h"
#include "line/station_process.h"
#include "line/verdict_delivery.h"

namespace burnbox::testing {
namespace {

using config::RuleType;

class LineTakeTest : public LineServerTest {
 protected:
  // The connection string decides which role the server sees, while the station name is sent as
  // plain data. The two are separate fields, and the interrupted-job test below pairs role b with
  // station name "a" to tell them apart.
  line::LineSettings station(const std::string& name) {
    return {.connection = station_conninfo(name), .station = name};
  }
};

struct StepCase {
  const char* marker;
  const char* start;
  RuleType type;
  std::vector<std::string> taken;  // the values of consecutive jobs
  // True when the take after the listed ones must be refused; false when it must still succeed.
  bool then_at_maximum;
};

TEST_F(LineTakeTest, ConsecutiveJobsTakeTheRuleFilesSequenceUpToItsMaximum) {
  // The highest number is itself never handed out: from SN97 under SN** the jobs get SN97 and
  // SN98, and the counter then stands at SN99, where the next take is refused. Likewise XFEY is
  // the last value of X**Y, as the star digits would next be FF. The hex rows check the carry, 0F
  // to 10, and that lower-case text stays lower-case.
  const std::vector<StepCase> cases = {
      {"SN****", "SN0098", RuleType::kDecimal, {"SN0098", "SN0099", "SN0100"}, false},
      {"SN**", "SN97", RuleType::kDecimal, {"SN97", "SN98"}, true},
      {"AB**", "AB0E", RuleType::kHex, {"AB0E", "AB0F", "AB10"}, false},
      {"ab**", "ab0f", RuleType::kHex, {"ab0f", "ab10"}, false},
      {"X**Y", "XFEY", RuleType::kHex, {"XFEY"}, true},
  };
  const line::LineSettings settings = station("st");
  int rule_number = 0;
  for (const StepCase& c : cases) {
    // A rule name of its own gives each row a separate counter, so one row's takes cannot move the
    // start of another.
    const std::string rule = "rule" + std::to_string(++rule_number) + ".txt";
    add_counter(rule, c.marker, c.start, c.type == RuleType::kDecimal ? "decimal" : "hex");
    for (const std::string& expected : c.taken) {
      line::LineJob job(settings);
      std::string error;
      ASSERT_TRUE(job.take({{rule, c.type}}, "{}", error)) << c.marker << ": " << error;
      EXPECT_EQ(job.value_of(rule), expected) << c.marker;
    }
    // One job more than the row lists. It must fail exactly when then_at_maximum is set, and a
    // refused job must hold no values that a caller could burn by mistake.
    line::LineJob last(settings);
    std::string error;
    EXPECT_EQ(last.take({{rule, c.type}}, "{}", error), !c.then_at_maximum) << c.marker << ": " << error;
    if (c.then_at_maximum) {
      EXPECT_NE(error.find("at its maximum"), std::string::npos) << error;
      EXPECT_TRUE(last.values().empty());
    }
  }
}

// A take is one transaction over its rules. S001 could be handed out on its own, but F9 is already
// the highest value of F*, so the whole take fails, serial.txt stays at S001 and no burn record is
// left behind.
TEST_F(LineTakeTest, ATakeThatFailsForOneRuleTakesNoneOfTheJobsValues) {
  add_counter("serial.txt", "S***", "S001");
  add_counter("full.txt", "F*", "F9");
  line::LineJob job(station("st"));
  std::string error;
  EXPECT_FALSE(job.take({{"serial.txt", RuleType::kDecimal}, {"full.txt", RuleType::kDecimal}}, "{}", error));
  EXPECT_EQ(admin_value("SELECT next_value FROM burnbox.counters WHERE rule = 'serial.txt'"), "S001");
  EXPECT_EQ(admin_value("SELECT count(*) FROM burnbox.burns"), "0");
}

// Counting S0F9 in the wrong base would give a wrong sequence, so the base in the station's
// settings has to match the counter's. The refusal comes before the counter moves.
TEST_F(LineTakeTest, ARuleCountedInAnotherBaseOnTheLineIsRefused) {
  add_counter("iSerialNumber.txt", "S***", "S0F9", "hex");
  line::LineJob job(station("st"));
  std::string error;
  EXPECT_FALSE(job.take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error));
  EXPECT_NE(error.find("is hex on the line but decimal in this station's settings"), std::string::npos) << error;
  EXPECT_EQ(admin_value("SELECT next_value FROM burnbox.counters"), "S0F9");
}

TEST_F(LineTakeTest, ARetryAfterTheAnswerToCommitWasLostGetsTheSameSerialBack) {
  add_counter("iSerialNumber.txt", "LINE-****", "LINE-0041");
  const line::LineSettings settings = station("st");
  line::LineJob job(settings);
  // Makes the job treat its first commit as unanswered although the server carried it out. Since
  // the retry goes under the same job id, it must find the take already recorded: the counter
  // moves once, from LINE-0041 to LINE-0042, and there is one row in takes.
  job.lose_first_commit_answer();
  std::string error;
  ASSERT_TRUE(job.take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error)) << error;
  EXPECT_EQ(job.value_of("iSerialNumber.txt"), "LINE-0041");
  EXPECT_EQ(admin_value("SELECT next_value FROM burnbox.counters"), "LINE-0042");
  EXPECT_EQ(admin_value("SELECT count(*) FROM burnbox.takes"), "1");

  // A new job has a new id, so it gets the next value and not the repeated one.
  line::LineJob next(settings);
  ASSERT_TRUE(next.take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error)) << error;
  EXPECT_EQ(next.value_of("iSerialNumber.txt"), "LINE-0042");
}

// The same, with the answer lost on the way: the connection breaks after
// the server committed, and the job tries again under its id.
TEST_F(LineTakeTest, ARetryAfterTheNetworkLostTheAnswerToCommitGetsTheSameSerialBack) {
  add_counter("iSerialNumber.txt", "LINE-****", "LINE-0041");
  std::string conninfo = station_conninfo("st");
  // The proxy's directory takes the place of the server's socket directory. PGHOST must therefore
  // be set and name a directory with a socket for port 5432.
  DroppingProxy proxy(env.root() / "proxy", std::filesystem::path(std::getenv("PGHOST")) / ".s.PGSQL.5432");
  // Swaps the text before the first space for the proxy's host, which relies on the host being the
  // first setting in the connection string. The role and the other settings stay as they were.
  conninfo.replace(0, conninfo.find(' '), "host=" + (env.root() / "proxy").string());
  line::LineJob job({.connection = conninfo, .station = "st"});
  // Has to be set before the take, whose COMMIT is the one to lose.
  proxy.drop_answer_to("COMMIT");
  std::string error;
  ASSERT_TRUE(job.take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error)) << error;
  // Proves that an answer really was lost; without this check the test would also pass if the
  // connection had never broken.
  EXPECT_EQ(proxy.dropped(), 1);
  EXPECT_EQ(job.value_of("iSerialNumber.txt"), "LINE-0041");
  EXPECT_EQ(admin_value("SELECT next_value FROM burnbox.counters"), "LINE-0042");
  EXPECT_EQ(admin_value("SELECT count(*) FROM burnbox.takes"), "1");
}

TEST_F(LineTakeTest, ManyProcessesTakingAtOnceGetEveryValueOnceWithoutAGap) {
  constexpr int kProcesses = 20;
  constexpr int kTakesEach = 50;
  add_counter("iSerialNumber.txt", "L*****", "L00000");
  std::vector<line::LineSettings> stations;
  // Four stations are shared by the twenty processes, five to each, so takes compete both within a
  // station and between stations.
  for (int i = 0; i < 4; ++i) stations.push_back(station("st" + std::to_string(i)));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int t = 0; t < kTakesEach; ++t) {
        line::LineJob job(stations[static_cast<size_t>(p) % stations.size()]);
        std::string error;
        if (!job.take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error) || !job.finish("pass", 0, "{}", error))
          ++failures;
      }
      // _exit ends the child without running the test framework's or the fixture's cleanup, which
      // belongs to the parent. The exit status is the child's only report, as a failed expectation
      // recorded in its own memory would be lost.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    // Waiting for the children one by one ensures that their takes are complete before the totals
    // are read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // With 1000 takes the expected row is "1000 1000 L00000 L00999". Equal total and distinct counts
  // rule out duplicates, and 1000 distinct values between 0 and 999 leave no room for a gap. The
  // counter then stands at L01000.
  const int total = kProcesses * kTakesEach;
  EXPECT_EQ(admin_value("SELECT count(*) || ' ' || count(DISTINCT serial) || ' ' || min(serial) || ' ' || max(serial) "
                        "FROM burnbox.takes"),
            std::to_string(total) + " " + std::to_string(total) + " L00000 L00" + std::to_string(total - 1));
  EXPECT_EQ(admin_value("SELECT next_value FROM burnbox.counters"), "L0" + std::to_string(total));
  EXPECT_EQ(admin_value("SELECT count(*) FROM burnbox.burns WHERE verdict = 'pass'"), std::to_string(total));
}

TEST_F(LineTakeTest, AStationRoleMayOnlyTakeAndFinishItsOwnRecords) {
  add_counter("iSerialNumber.txt", "S***", "S001");
  const line::LineSettings a = station("a");
  std::string error;
  std::unique_ptr<line::LineConnection> as_a = line::LineConnection::open(a.connection, error);
  ASSERT_NE(as_a, nullptr) << error;
  // SQLSTATE 42501 is PostgreSQL's insufficient_privilege. Comparing the code, and not merely
  // expecting failure, keeps a typing error or a missing table from passing as a denied right.
  for (const char* sql :
       {"UPDATE burnbox.counters SET next_value = 'S000'", "DELETE FROM burnbox.burns", "DELETE FROM burnbox.takes",
        "SELECT * FROM burnbox.counters", "INSERT INTO burnbox.counters VALUES ('x', '*', '0', 'hex')",
        "CREATE TABLE burnbox.mine (x integer)", "DROP FUNCTION burnbox.begin_take(uuid, text)",
        "CREATE OR REPLACE FUNCTION burnbox.summary() RETURNS integer LANGUAGE sql AS 'SELECT 1'"}) {
    line::LineAnswer answer = as_a->run(sql);
    EXPECT_EQ(answer.sqlstate, "42501") << sql << ": " << answer.error;
  }

  line::LineJob job(a);
  ASSERT_TRUE(job.take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error)) << error;
  // Built from an existing id, this job refers to the record station a opened. Knowing the id is
  // not enough: under role b the server answers that there is no such job.
  line::LineJob as_b(station("b"), job.job_id());
  EXPECT_FALSE(as_b.finish("fail", 1, "{}", error));
  EXPECT_NE(error.find("no job"), std::string::npos) << error;
  EXPECT_TRUE(job.finish("pass", 0, "{}", error)) << error;
  // Repeating the same verdict succeeds, so a station that missed the answer can send it again. A
  // different verdict is refused, and the record keeps "pass 0".
  EXPECT_TRUE(job.finish("pass", 0, "{}", error)) << "a repeated verdict is a retry: " << error;
  EXPECT_FALSE(job.finish("fail", 1, "{}", error));
  EXPECT_EQ(admin_value("SELECT verdict || ' ' || exit_code FROM burnbox.burns"), "pass 0");
}

// A job whose station process died leaves its record open. Only the
// station's own role marks it interrupted, only once no connection holds
// the job, and only when the process it names is gone; a verdict that
// waited in the station's history still replaces the mark.
TEST_F(LineTakeTest, AJobWhoseStationProcessIsGoneIsMarkedInterruptedByItsOwnStationOnly) {
  add_counter("iSerialNumber.txt", "S***", "S001");
  const line::LineSettings a = station("a");
  // Role b claiming station name "a". Marking must go by the role that is connected, not by the
  // name it gives.
  const line::LineSettings b{.connection = station_conninfo("b"), .station = "a"};
  std::string error;
  std::unique_ptr<line::LineConnection> as_a = line::LineConnection::open(a.connection, error);
  std::unique_ptr<line::LineConnection> as_b = line::LineConnection::open(b.connection, error);
  ASSERT_TRUE(as_a != nullptr && as_b != nullptr) << error;
  auto job = std::make_unique<line::LineJob>(a);
  ASSERT_TRUE(job->take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error)) << error;
  const std::string id = job->job_id();
  EXPECT_EQ(admin_value("SELECT owner FROM burnbox.burns"), line::this_station_process());
  // The process the record names is one of this machine that has ended.
  admin_value("UPDATE burnbox.burns SET owner = owner || '0' RETURNING owner");
  auto running = [&] { return admin_value("SELECT burnbox.job_running('" + id + "')") == "t"; };

  EXPECT_TRUE(running());
  EXPECT_EQ(line::mark_interrupted_jobs(*as_a, "a", error), 0) << "its connection still holds the job: " << error;
  job.reset();
  // The server notices a closed connection only after a moment, so this polls for up to 1000 times
  // 10 ms, about ten seconds, before giving up.
  for (int i = 0; i < 1000 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(running());
  EXPECT_EQ(line::mark_interrupted_jobs(*as_b, "a", error), 0) << "another role's record: " << error;
  // Calls the server function directly, past the client code, to show that the server itself
  // refuses another role's record.
  EXPECT_EQ(as_b->run("SELECT burnbox.interrupt_burn($1)", {id}).rows.text(0, 0), "f");
  EXPECT_EQ(admin_value("SELECT verdict FROM burnbox.burns"), "");
  EXPECT_EQ(line::mark_interrupted_jobs(*as_a, "a", error), 1) << error;
  EXPECT_EQ(admin_value("SELECT verdict || ' ' || (finished IS NOT NULL) FROM burnbox.burns"), "interrupted true");

  // "interrupted" is a provisional verdict, unlike "pass", which could not be replaced above. The
  // late verdict is sent by a fresh job object that has only the id, the original having been
  // destroyed.
  line::LineJob queued(a, id);
  EXPECT_TRUE(queued.finish("pass", 0, "{}", error)) << error;
  EXPECT_EQ(admin_value("SELECT verdict FROM burnbox.burns"), "pass");

  // A job whose connection closed while its process (this one) lives, as
  // after a restart of the server, is left open.
  auto alive = std::make_unique<line::LineJob>(a);
  ASSERT_TRUE(alive->take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error)) << error;
  const std::string alive_id = alive->job_id();
  alive.reset();
  for (int i = 0; i < 1000 && admin_value("SELECT burnbox.job_running('" + alive_id + "')") == "t"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(line::mark_interrupted_jobs(*as_a, "a", error), 0) << error;
  EXPECT_EQ(admin_value("SELECT verdict FROM burnbox.burns WHERE job_id = '" + alive_id + "'"), "");
}

// The server stops answering the station between its take and its verdict
// (its role may no longer log in, its session is ended).
TEST_F(LineTakeTest, AVerdictTheServerDoesNotConfirmWaitsInTheStationsHistoryUntilItAnswers) {
  add_counter("iSerialNumber.txt", "S***", "S001");
  const line::LineSettings settings = station("st");
  // Read right after station(), while the role made for "st" is still the latest one.
  const std::string role = line.last_role();
  std::string error;
  std::unique_ptr<history::HistoryStore> store = history::HistoryStore::open(env.home() / "burn_history.db", error);
  ASSERT_NE(store, nullptr) << error;
  line::LineJob job(settings);
  ASSERT_TRUE(job.take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error)) << error;

  // NOLOGIN stops new logins but leaves open sessions alone, so the sessions are ended as well. In
  // the reverse order the job could reconnect in between.
  admin_value("ALTER ROLE " + role + " NOLOGIN");
  admin_value("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = '" + role + "'");
  const std::string said = line::deliver_verdict(job, "pass", 0, R"({"port": 1})", *store);
  EXPECT_NE(said.find("waits in " + (env.home() / "burn_history.db").string()), std::string::npos) << said;
  std::vector<history::QueuedLineVerdict> queued;
  ASSERT_TRUE(store->queued_line_verdicts(queued, error)) << error;
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].job_id, job.job_id());
  // A return of 0 means nothing was delivered. The verdict must stay queued, since the next call,
  // once logins are allowed again, sends it.
  EXPECT_EQ(line::send_queued_verdicts(settings, *store, error), 0) << "the server still refuses the station";
  EXPECT_EQ(admin_value("SELECT verdict FROM burnbox.burns"), "");

  admin_value("ALTER ROLE " + role + " LOGIN");
  EXPECT_EQ(line::send_queued_verdicts(settings, *store, error), 1) << error;
  // The details travel through the queue too: port 1 was given to deliver_verdict and must arrive
  // with the verdict and exit code.
  EXPECT_EQ(admin_value("SELECT verdict || ' ' || exit_code || ' ' || (details->>'port') FROM burnbox.burns"),
            "pass 0 1");
  // Emptied first so that the check below rests on what the store returns and not on the entry
  // read earlier.
  queued.clear();
  ASSERT_TRUE(store->queued_line_verdicts(queued, error)) << error;
  EXPECT_TRUE(queued.empty());
}

TEST_F(LineTakeTest, InitAgainKeepsTheLineAndANewerSchemaIsLeftAsItIs) {
  add_counter("iSerialNumber.txt", "S***", "S041");
  // An empty string means success. Running the setup on an existing line must leave its counters
  // alone, as starting again would hand out serials already burned.
  EXPECT_EQ(line::init_line_schema(admin()), "");
  EXPECT_EQ(admin_value("SELECT next_value FROM burnbox.counters"), "S041");
  // Stands for a schema set up by a newer program. Setup has to refuse it, name the version it
  // found and leave the number unchanged.
  admin_value("UPDATE burnbox.schema_version SET version = 9 RETURNING version");
  const std::string refused = line::init_line_schema(admin());
  EXPECT_NE(refused.find("version 9"), std::string::npos) << refused;
  EXPECT_EQ(admin_value("SELECT version FROM burnbox.schema_version"), "9");
}

TEST_F(LineTakeTest, NoServerRefusesTheTakeNamingIt) {
  // libpq reads a host that is an absolute path as a socket directory, so this connection fails
  // locally without any network wait. The error must name that host.
  line::LineJob job({.connection = "host=" + env.root().string() + "/no-server dbname=line", .station = "st"});
  std::string error;
  EXPECT_FALSE(job.take({{"iSerialNumber.txt", RuleType::kDecimal}}, "{}", error));
  EXPECT_TRUE(job.values().empty());
  EXPECT_NE(error.find("line server " + env.root().string() + "/no-server"), std::string::npos) << error;
}

// With synchronous_commit off, PostgreSQL may confirm a commit before it is on disk. A server
// crash could then undo a take whose serial was already burned and hand the same value out again,
// so open returns null for such a session.
TEST_F(LineTakeTest, AServerSessionWithoutSyncedCommitsIsRefused) {
  std::string error;
  EXPECT_EQ(line::LineConnection::open(admin_conninfo() + " options='-c synchronous_commit=off'", error), nullptr);
  EXPECT_NE(error.find("synchronous_commit off"), std::string::npos) << error;
}

}  // namespace
}  // namespace burnbox::testing
