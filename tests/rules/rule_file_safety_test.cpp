/*
 * Checks that a rule file never gives one value to two takers and never ends up half written.
 * Processes, threads and symbolic links compete for one counter, and each taker records its values
 * apart from the others. Afterwards the records are merged, checked for duplicates, and compared
 * with the counter left in the file. The last test kills a writer at one system-call stop after
 * another and accepts only the complete old or the complete new contents.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rules/crash_harness.h"
#include "rules/rule_take.h"
#include "support/test_env.h"

namespace burnbox::rules {
namespace {

using burnbox::testing::CrashRun;
using burnbox::testing::EnvTest;
using burnbox::testing::TestEnv;

const config::StringRule kSerial{
    .burn = 1, .auto_plus = 1, .rule_type = RuleType::kDecimal, .file = "iSerialNumber.txt"};

// Takes `count` values as a camera preparation does, appending each to `out`.
void take_values(int count, std::vector<std::string>& out, const config::StringRule& rule = kSerial) {
  // A refused take or a failed advance ends the loop without a message, so callers must compare
  // the number of values with `count`. A value is recorded before its advance, so it counts as
  // taken even if the advance then fails.
  for (int i = 0; i < count; ++i) {
    std::string log;
    RuleTake take(rule, log);
    if (!take.ok()) return;
    out.push_back(take.value());
    if (!take.advance(log)) return;
  }
}

class RuleFileSafety : public EnvTest {
 protected:
  void SetUp() override { env.write_file("home/iSerialNumber.txt", "SN****\r\nSN0000\r\n"); }
  std::string contents() { return TestEnv::read_file(env.home() / "iSerialNumber.txt"); }

  // The set drops duplicates, so it is smaller than the list if any value was taken twice. The
  // count is checked as well, because a taker that stopped early would still have unique values.
  static void expect_unique_and_complete(const std::vector<std::string>& values, size_t expected) {
    std::set<std::string> unique(values.begin(), values.end());
    EXPECT_EQ(values.size(), expected);
    EXPECT_EQ(unique.size(), values.size()) << "a value was handed out twice";
  }

  // One process per rule file name, each taking `per_process` values at
  // once with the others; every value taken.
  std::vector<std::string> take_in_processes(const std::vector<std::string>& names, int per_process) {
    // The children are all started before the first wait, otherwise they would run one after the
    // other and never compete for the lock.
    std::vector<pid_t> children;
    for (size_t child = 0; child < names.size(); ++child) {
      pid_t pid = ::fork();
      if (pid == 0) {
        std::vector<std::string> values;
        config::StringRule rule = kSerial;
        rule.file = names[child];
        take_values(per_process, values, rule);
        {
          // The child's memory is lost to the parent, so the values travel through a file named by
          // the child's index. The inner block closes the stream before _exit, which runs no
          // destructors and would drop buffered lines.
          std::ofstream out(env.root() / ("taken" + std::to_string(child)));
          for (const std::string& value : values) out << value << '\n';
        }
        ::_exit(static_cast<int>(values.size()) == per_process ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      // A child that took fewer values than asked exits with 1, and one killed by a signal fails
      // WIFEXITED.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> all;
    for (size_t child = 0; child < names.size(); ++child) {
      std::ifstream in(env.root() / ("taken" + std::to_string(child)));
      for (std::string line; std::getline(in, line);) all.push_back(line);
    }
    return all;
  }
};

// Two stations whose rule files are links to one shared file (a link to a
// link for one of them): the lock is where the bytes are, and the advance
// replaces the shared file, not the links.
TEST_F(RuleFileSafety, StationsSharingOneFileThroughLinksNeverTakeTheSameValue) {
  namespace fs = std::filesystem;
  const fs::path shared = env.write_file("shared/serials.txt", "SN****\r\nSN0000\r\n");
  fs::create_directories(env.home() / "a");
  fs::create_directories(env.home() / "b");
  fs::create_symlink(shared, env.home() / "a" / "iSerialNumber.txt");
  // A relative target is resolved from the folder of the link itself, here the test's root, and
  // not from the current directory. Station b thus reaches the shared file through two links.
  fs::create_symlink("shared/serials.txt", env.root() / "relative-link.txt");
  fs::create_symlink(env.root() / "relative-link.txt", env.home() / "b" / "iSerialNumber.txt");
  // Equal lock paths are what makes the two stations exclude each other. A lock beside each link
  // would let both read the same counter.
  EXPECT_EQ(RuleFileLock::lock_path("a/iSerialNumber.txt"), RuleFileLock::lock_path("b/iSerialNumber.txt"));
  EXPECT_EQ(RuleFileLock::lock_path("a/iSerialNumber.txt").parent_path(), fs::canonical(shared).parent_path());

  // Forty takes from each of two processes use up 0000 to 0079, so the shared counter must end at
  // 0080.
  expect_unique_and_complete(take_in_processes({"a/iSerialNumber.txt", "b/iSerialNumber.txt"}, 40), 80);
  EXPECT_EQ(TestEnv::read_file(shared), "SN****\r\nSN0080\r\n");
  // Replacing a link by a regular file would cut that station off from the shared counter, and its
  // later values would repeat.
  EXPECT_TRUE(fs::is_symlink(env.home() / "a" / "iSerialNumber.txt"));
  EXPECT_TRUE(fs::is_symlink(env.home() / "b" / "iSerialNumber.txt"));
  EXPECT_TRUE(fs::is_symlink(env.root() / "relative-link.txt"));
}

TEST_F(RuleFileSafety, TwoProcessesNeverTakeTheSameValue) {
  constexpr int kPerProcess = 40;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<std::string> values;
      take_values(kPerProcess, values);
      {
        std::ofstream out(env.root() / ("taken" + std::to_string(child)));
        for (const std::string& value : values) out << value << '\n';
      }
      ::_exit(values.size() == kPerProcess ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> all;
  for (int child = 0; child < 2; ++child) {
    std::ifstream in(env.root() / ("taken" + std::to_string(child)));
    for (std::string line; std::getline(in, line);) all.push_back(line);
  }
  expect_unique_and_complete(all, 2 * kPerProcess);
  EXPECT_EQ(contents(), "SN****\r\nSN0080\r\n");
}

TEST_F(RuleFileSafety, ThreadsOfOneProcessNeverTakeTheSameValue) {
  // All three lists exist before a thread starts, so the references the threads hold stay valid.
  // Each thread appends to its own list, which needs no lock, and the lists are read only after
  // the joins.
  std::vector<std::vector<std::string>> taken(3);
  std::vector<std::thread> threads;
  for (auto& values : taken) threads.emplace_back([&values] { take_values(20, values); });
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> all;
  for (const auto& values : taken) all.insert(all.end(), values.begin(), values.end());
  expect_unique_and_complete(all, 60);
  EXPECT_EQ(contents(), "SN****\r\nSN0060\r\n");
}

TEST_F(RuleFileSafety, AWriterKilledAtAnyPointLeavesTheOldOrTheNewCounter) {
  const std::string old_contents = "SN****\r\nSN0000\r\n";
  const std::string new_contents = "SN****\r\nSN0001\r\n";
  int killed = 0;
  // The loop normally ends when the work finishes before the boundary is reached; the high limit
  // only stops a run that never does. The old file is restored each time, so every kill meets the
  // same starting state.
  for (int boundary = 1; boundary < 100000; ++boundary) {
    env.write_file("home/iSerialNumber.txt", old_contents);
    CrashRun run = burnbox::testing::run_and_kill_at(boundary, [] {
      std::vector<std::string> values;
      take_values(1, values);
    });
    if (run == CrashRun::NotTraceable) GTEST_SKIP() << "processes cannot be traced here";
    std::string now = contents();
    EXPECT_TRUE(now == old_contents || now == new_contents) << "killed at boundary " << boundary << ": " << now;
    if (run == CrashRun::Finished) {
      EXPECT_EQ(now, new_contents);
      break;
    }
    ++killed;
  }
  // Guards against an empty success: if the work finished at once, the loop would have tested no
  // interruption.
  EXPECT_GT(killed, 4);
}

}  // namespace
}  // namespace burnbox::rules
