#include "history/history_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <set>
#include <string>
#include <vector>

#include "support/test_env.h"

// The station's history file as several burnbox processes share it.
namespace burnbox::history {
namespace {

// The serial goes into both the camera's state and the single rule value, so a reader can compare
// the two and detect a record mixed up with another.
BurnRecord record_with_serial(const std::string& serial) {
  BurnRecord record;
  record.time = "2024-05-17T09:30:12.345Z";
  record.hub = "hub";
  record.port = 1;
  record.family = 'k';
  record.image_file = "cam.bin";
  record.image_sha256 = "00";
  record.passed = true;
  record.exit_code = 0;
  record.after.serial = serial;
  record.rule_values.push_back({.kind = "serial", .file = "iSerialNumber.txt", .value = serial});
  record.timeline.push_back({.phase = "erase_program", .wait = false, .ms = 5});
  return record;
}

using HistoryStoreTest = burnbox::testing::EnvTest;

#ifndef _WIN32
// The child processes are forked.
// Four processes append at once; none loses a record to another's lock.
TEST_F(HistoryStoreTest, SeveralProcessesAppendAtOnce) {
  const std::filesystem::path file = history_file(env.home());
  constexpr int kProcesses = 4;
  constexpr int kRecordsEach = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      std::unique_ptr<HistoryStore> store = HistoryStore::open(file, error);
      bool all = store != nullptr;
      for (int i = 0; all && i < kRecordsEach; ++i) {
        BurnRecord record = record_with_serial("P" + std::to_string(p) + "-" + std::to_string(i));
        all = store->append(record, error);
      }
      if (!all) std::fprintf(stderr, "child %d: %s\n", p, error.c_str());
      ::_exit(all ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::open_existing(file, error);
  ASSERT_NE(store, nullptr) << error;
  std::vector<BurnRecord> records;
  ASSERT_TRUE(store->query({}, records, error)) << error;
  ASSERT_EQ(records.size(), static_cast<size_t>(kProcesses * kRecordsEach));
  std::set<std::string> serials;
  for (const BurnRecord& record : records) {
    serials.insert(record.after.serial);
    ASSERT_EQ(record.rule_values.size(), 1u);
    EXPECT_EQ(record.rule_values[0].value, record.after.serial);
    ASSERT_EQ(record.timeline.size(), 1u);
    EXPECT_FALSE(record.serial_reused_from.has_value());
  }
  EXPECT_EQ(serials.size(), records.size());
}
#endif

// Text from a rule file or a camera goes in as a value, never as SQL.
TEST_F(HistoryStoreTest, ValuesThatLookLikeSqlAreKeptAsText) {
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::open(history_file(env.home()), error);
  ASSERT_NE(store, nullptr) << error;
  const std::string serial = "x'); DROP TABLE burns; --";
  BurnRecord record = record_with_serial(serial);
  ASSERT_TRUE(store->append(record, error)) << error;
  std::vector<BurnRecord> records;
  HistoryFilter by_serial;
  by_serial.serial = serial;
  ASSERT_TRUE(store->query(by_serial, records, error)) << error;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].after.serial, serial);
}

}  // namespace
}  // namespace burnbox::history
