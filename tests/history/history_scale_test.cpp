/*
 * Runs the history store on files filled by a deterministic generator, so the expected rows follow
 * from a record's index. Tests open the file through HistoryStore and compare its query plans,
 * listings and summaries with those rows. Several also open the same file directly through SQLite,
 * either to give it an older or newer version first or to see what is on disk apart from what the
 * store reports. The timeline packing test at the end needs no file.
 */
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "base/text.h"
#include "history/history_schema.h"
#include "history/history_store.h"
#include "history/packed_timeline.h"
#include "history/record_job.h"
#include "support/sync_counter.h"
#include "support/test_env.h"

// The history as a busy station's file: its queries served by indexes, its
// summary kept as records are written, its versions, what a record write
// costs, and the jobs a dead process left open.
namespace burnbox::history {
namespace {

// Record `i` of a generated history: a day per 10 records, three images,
// four ports, every fifth a failure.
void generated(size_t i, BurnRecord& r) {
  // Record 42 falls on 2024-05-05 at second 42, on port 3, with cam0.bin, and passes. Times rise
  // with the index, so listing order is index order. The day stays within May for indexes below
  // 310.
  r.time = format("2024-05-%02dT09:30:%02d.000Z", static_cast<int>(1 + i / 10), static_cast<int>(i % 60));
  r.hub = "hub1";
  r.port = static_cast<int>(1 + i % 4);
  r.family = 'k';
  r.image_file = format("cam%d.bin", static_cast<int>(i % 3));
  // Follows the same remainder as the file name, so a name and its digest stay paired when records
  // are grouped by image.
  r.image_sha256 = std::string(64, static_cast<char>('a' + i % 3));
  r.passed = i % 5 != 0;
  r.exit_code = r.passed ? 0 : 1;
  r.after.serial = format("LINE-%04d", static_cast<int>(i));
  // Appends, so the record passed in must not hold rule values already.
  r.rule_values.push_back({.kind = "serial", .file = "iSerialNumber.txt", .value = r.after.serial});
  r.timeline = {{.phase = "preparation", .wait = false, .ms = 3}, {.phase = "erase_program", .wait = false, .ms = 900}};
}

class HistoryScaleTest : public burnbox::testing::EnvTest {
 protected:
  std::filesystem::path file() const { return history_file(env.home()); }

  // Returns null only when the open fails, so callers assert on the result. A failed append marks
  // the test failed but still returns the store.
  std::unique_ptr<HistoryStore> generated_store(size_t count) {
    std::string error;
    std::unique_ptr<HistoryStore> store = HistoryStore::open(file(), error);
    EXPECT_NE(store, nullptr) << error;
    if (store) {
      EXPECT_TRUE(store->append_generated(count, generated, error)) << error;
    }
    return store;
  }

  // Reads the version through a connection of its own, which closes on return, so the answer comes
  // from the file and not from a store's memory.
  int version_on_disk() {
    SQLite::Database db(file(), SQLite::OPEN_READONLY);
    return file_version(db);
  }
};

// A field passed as nullopt leaves that condition out of the query.
HistoryFilter filter_of(std::optional<std::string> serial, std::optional<std::string> since, std::optional<bool> passed,
                        std::optional<std::string> until = std::nullopt) {
  HistoryFilter filter;
  filter.serial = std::move(serial);
  filter.since = std::move(since);
  filter.passed = passed;
  filter.until = std::move(until);
  return filter;
}

TEST_F(HistoryScaleTest, EveryFilteredQuerySearchesAnIndex) {
  std::unique_ptr<HistoryStore> store = generated_store(200);
  ASSERT_NE(store, nullptr);
  struct Case {
    const char* name;
    HistoryFilter filter;
    const char* index;
  };
  // The index is matched as the start of a name. "burns_" in the last case therefore accepts
  // either a serial or a time index, as both conditions could be served by one and the choice is
  // the planner's.
  const Case cases[] = {
      {"serial", filter_of("LINE-0042", std::nullopt, std::nullopt), "burns_serial_after"},
      {"since", filter_of(std::nullopt, "2024-05-03", std::nullopt), "burns_time"},
      {"since and until", filter_of(std::nullopt, "2024-05-03", std::nullopt, "2024-05-04"), "burns_time"},
      {"until", filter_of(std::nullopt, std::nullopt, std::nullopt, "2024-05-04"), "burns_time"},
      {"since and result", filter_of(std::nullopt, "2024-05-03", false), "burns_result_time"},
      {"until and result", filter_of(std::nullopt, std::nullopt, true, "2024-05-04"), "burns_result_time"},
      {"serial and since", filter_of("LINE-0042", "2024-05-03", std::nullopt), "burns_"},
  };
  for (const Case& c : cases) {
    const std::string plan = store->listing_plan(c.filter);
    // In SQLite's plans SEARCH visits a subset of rows through an index, while SCAN walks them
    // all. Both checks are needed, since a plan may have several steps.
    EXPECT_NE(plan.find(std::string("SEARCH b USING INDEX ") + c.index), std::string::npos) << c.name << ":\n" << plan;
    EXPECT_EQ(plan.find("SCAN b"), std::string::npos) << c.name << ":\n" << plan;
  }
  // With a count of newest records asked for, the test requires only that no full scan appears,
  // whichever index is chosen.
  HistoryFilter last = filter_of(std::nullopt, "2024-05-03", false);
  last.last = 5;
  EXPECT_EQ(store->listing_plan(last).find("SCAN b"), std::string::npos) << store->listing_plan(last);
  const std::string reused = store->reused_serial_plan();
  // COVERING means the index alone answers this step, without a lookup in the table for each
  // match.
  EXPECT_NE(reused.find("SEARCH e USING COVERING INDEX burns_issued_serial"), std::string::npos) << reused;
}

TEST_F(HistoryScaleTest, ListingsTakeTheirBoundsAndCounts) {
  std::unique_ptr<HistoryStore> store = generated_store(100);
  ASSERT_NE(store, nullptr);
  auto serials = [&](const HistoryFilter& filter) {
    std::vector<BurnRecord> records;
    std::string error;
    EXPECT_TRUE(store->query(filter, records, error)) << error;
    std::vector<std::string> out;
    for (const BurnRecord& r : records) out.push_back(r.after.serial);
    return out;
  };
  // The lower bound is included and the upper one is not: day 3 holds records 20 to 29, and day
  // 4's ten must stay out.
  HistoryFilter day = filter_of(std::nullopt, "2024-05-03", std::nullopt, "2024-05-04");
  EXPECT_EQ(serials(day).size(), 10u);
  EXPECT_EQ(serials(day).front(), "LINE-0020");
  day.passed = false;
  // Of records 20 to 29, the multiples of five are the failures.
  EXPECT_EQ(serials(day), (std::vector<std::string>{"LINE-0020", "LINE-0025"}));
  HistoryFilter first;
  first.limit = 3;
  EXPECT_EQ(serials(first), (std::vector<std::string>{"LINE-0000", "LINE-0001", "LINE-0002"}));
  // Picks the newest records but still hands them out oldest first.
  HistoryFilter newest;
  newest.last = 2;
  EXPECT_EQ(serials(newest), (std::vector<std::string>{"LINE-0098", "LINE-0099"}));
  newest.passed = false;
  // The result filter applies before the count. Taking the newest two first would give 98 and 99,
  // which both passed, and leave nothing.
  EXPECT_EQ(serials(newest), (std::vector<std::string>{"LINE-0090", "LINE-0095"}));
  // A listing its reader stops reads no further.
  size_t handed = 0;
  std::string error;
  // The callback returns true for records 1 to 3 and false at the fourth, so four are handed over.
  // Stopping early is not an error, hence the expected true.
  EXPECT_TRUE(store->each(
      {}, [&handed](const BurnRecord&) { return ++handed < 4; }, error))
      << error;
  EXPECT_EQ(handed, 4u);
}

// The counts kept as records get their verdict give what counting the
// records gives (a bound within a day counts the records themselves).
TEST_F(HistoryScaleTest, KeptCountsAgreeWithTheRecords) {
  // 95 records leave the tenth day half full, with records 90 to 94, so the days do not all have
  // equal counts.
  std::unique_ptr<HistoryStore> store = generated_store(95);
  ASSERT_NE(store, nullptr);
  struct Pair {
    HistoryFilter kept;
    HistoryFilter counted;
  };
  // Both filters of a pair select the same records. The first has whole-day bounds or none; the
  // second adds a time of day, which forces a count of the records. The generated times are all at
  // 09:30, so a midnight bound cuts no day in two, and the year 2000 lies before every record.
  const Pair pairs[] = {
      {filter_of(std::nullopt, std::nullopt, std::nullopt), filter_of(std::nullopt, "2000-01-01T00:00", std::nullopt)},
      {filter_of(std::nullopt, "2024-05-03", std::nullopt, "2024-05-06"),
       filter_of(std::nullopt, "2024-05-03T00:00", std::nullopt, "2024-05-06T00:00")},
      {filter_of(std::nullopt, "2024-05-02", false), filter_of(std::nullopt, "2024-05-02T00:00:00", false)},
  };
  // Turns the rows into text, so one comparison covers all fields and their order, and a mismatch
  // prints readably.
  auto rows = [](const std::vector<YieldRow>& list) {
    std::string text;
    for (const YieldRow& r : list) {
      text += format("%s %s %d %lld %lld %lld\n", r.key.c_str(), r.image_file.c_str(), r.port,
                     static_cast<long long>(r.passed), static_cast<long long>(r.failed),
                     static_cast<long long>(r.interrupted));
    }
    return text;
  };
  for (const Pair& pair : pairs) {
    HistorySummary kept, counted;
    std::string error;
    ASSERT_TRUE(store->summary(pair.kept, kept, error)) << error;
    ASSERT_TRUE(store->summary(pair.counted, counted, error)) << error;
    // Without this, two empty summaries would compare equal and the test would prove nothing.
    EXPECT_FALSE(kept.days.empty());
    EXPECT_EQ(rows(kept.days), rows(counted.days));
    EXPECT_EQ(rows(kept.images), rows(counted.images));
    EXPECT_EQ(rows(kept.ports), rows(counted.ports));
  }
  HistorySummary all;
  std::string error;
  ASSERT_TRUE(store->summary({}, all, error)) << error;
  ASSERT_EQ(all.ports.size(), 4u);
  // Port 1 gets indexes 0, 4, ... 92, which are 24 records. Passes and failures are added because
  // five of them (0, 20, 40, 60, 80) fail.
  EXPECT_EQ(all.ports[0].passed + all.ports[0].failed, 24);
  ASSERT_EQ(all.images.size(), 3u);
  EXPECT_EQ(all.images[0].image_file, "cam0.bin");
}

// Version 1 as it was written: its tables, and a record with its rule
// values and timeline rows.
void write_version1_file(const std::filesystem::path& file) {
  SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  // The argument is the version to step from: 0 is an empty file, which this step brings to
  // version 1.
  migrate_step(db, 0);
  // WAL mode is stored in the file itself, so the store later opens it in that mode.
  db.exec("PRAGMA journal_mode = WAL");
  // The USB ids are written in decimal: 6976 is 0x1B40, 49443 is 0xC123, and 258 and 259 are the
  // device versions 0x0102 and 0x0103 before and after the burn.
  db.exec(
      "INSERT INTO burns (time, source, station, hub, port, device_id, family, flash_type, vid_before, pid_before, "
      "bcd_before, manufacturer_before, product_before, serial_before, vid_after, pid_after, bcd_after, "
      "manufacturer_after, product_after, serial_after, image_file, image_sha256, result, exit_code, port_state, "
      "duration_ms, issued_serial) VALUES ('2024-05-17T09:30:12.345Z', 'command-line', '/station', 'hub1', 2, "
      "'usb\\vid_1b40', 'k', 137, 6976, 49443, 258, 'Maker', 'Cam', 'OLD', 6976, 49443, 259, 'Maker', 'Cam', "
      "'LINE-0007', '/station/cam.bin', 'abc', 'pass', 0, NULL, 1234, 'LINE-0007')");
  // The leading 1 is the id of the burn just inserted, the first in a new table; the 0 is the
  // value's position within it.
  db.exec("INSERT INTO rule_values VALUES (1, 0, 'serial', 'iSerialNumber.txt', 'LINE-0007')");
  // Each row gives the burn's id, its position, the phase, whether it is a wait, and the
  // milliseconds. The times add up to the burn's duration: 12 + 800 + 300 + 122 = 1234.
  db.exec(
      "INSERT INTO timeline VALUES (1, 0, 'preparation', 0, 12), (1, 1, 'erase_program', 0, 800), "
      "(1, 2, 'erase_program_wait', 1, 300), (1, 3, 'verify', 0, 122)");
}

TEST_F(HistoryScaleTest, VersionOneFileIsMigratedWithItsRecords) {
  write_version1_file(file());
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::open(file(), error);
  ASSERT_NE(store, nullptr) << error;
  EXPECT_EQ(version_on_disk(), kHistoryVersion);
  std::vector<BurnRecord> records;
  ASSERT_TRUE(store->query({}, records, error)) << error;
  ASSERT_EQ(records.size(), 1u);
  const BurnRecord& r = records[0];
  EXPECT_EQ(r.after.serial, "LINE-0007");
  EXPECT_EQ(r.before.bcd, 258);
  EXPECT_TRUE(r.passed);
  // The old row says only 'pass'; the migrated record has to read as a finished job, not as one
  // left open.
  EXPECT_EQ(r.ending, Ending::kFinished);
  ASSERT_EQ(r.rule_values.size(), 1u);
  ASSERT_EQ(r.timeline.size(), 4u);
  EXPECT_EQ(r.timeline[2].phase, "erase_program_wait");
  EXPECT_TRUE(r.timeline[2].wait);
  EXPECT_EQ(r.timeline[3].ms, 122u);
  HistorySummary summary;
  // The migrated burn must be counted in the summary too, not just be found by a listing.
  ASSERT_TRUE(store->summary({}, summary, error)) << error;
  ASSERT_EQ(summary.images.size(), 1u);
  EXPECT_EQ(summary.images[0].image_file, "/station/cam.bin");
  EXPECT_EQ(summary.images[0].passed, 1);
  // The reused-serial check sees the migrated record.
  BurnRecord again;
  // Record 7 already has this serial from the generator; the assignment spells out the value the
  // check depends on. The append succeeds despite the repeat and reports the id of the earlier
  // burn, 1.
  generated(7, again);
  again.rule_values[0].value = "LINE-0007";
  ASSERT_TRUE(store->append(again, error)) << error;
  EXPECT_EQ(again.serial_reused_from, 1);
}

// Version 2 as the release before line mode left it (its version-1 records
// migrated by that release's step): the next step keeps every record and
// adds the queue of line verdicts.
TEST_F(HistoryScaleTest, VersionTwoFileIsMigratedWithItsRecords) {
  write_version1_file(file());
  {
    // The block closes this connection before the version is read and the store opens the file.
    SQLite::Database db(file(), SQLite::OPEN_READWRITE);
    migrate_step(db, 1);
  }
  // Makes sure the store really starts from version 2, or the test would repeat the version 1
  // case.
  ASSERT_EQ(version_on_disk(), 2);
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::open(file(), error);
  ASSERT_NE(store, nullptr) << error;
  EXPECT_EQ(version_on_disk(), kHistoryVersion);
  std::vector<BurnRecord> records;
  ASSERT_TRUE(store->query({}, records, error)) << error;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].after.serial, "LINE-0007");
  EXPECT_EQ(records[0].timeline.size(), 4u);
  SQLite::Database db(file(), SQLite::OPEN_READONLY);
  // The query throws if the table does not exist, so a count of 0 shows both that it was created
  // and that it is empty.
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM line_verdicts").getInt(), 0);
}

// A supervisor's --history is the first to open an old file that it may
// write: it brings the file up to date and lists it.
TEST_F(HistoryScaleTest, ReaderBringsAVersionOneFileUpToDate) {
  write_version1_file(file());
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::open_existing(file(), error);
  ASSERT_NE(store, nullptr) << error;
  // Nothing but open_existing() has touched the file since it was written, so the new version is
  // that call's work.
  EXPECT_EQ(version_on_disk(), kHistoryVersion);
  std::vector<BurnRecord> records;
  ASSERT_TRUE(store->query({}, records, error)) << error;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].timeline.size(), 4u);
}

// A folder where the history file should be is named as such, for the
// job that would write it and for the reader alike.
TEST_F(HistoryScaleTest, FolderInThePlaceOfTheFileIsNamed) {
  std::filesystem::create_directory(file());
  std::string error;
  EXPECT_EQ(HistoryStore::open(file(), error), nullptr);
  EXPECT_NE(error.find("burn_history.db is a folder, not a history file"), std::string::npos) << error;
  // Cleared so that the second check cannot pass on the message left by the first.
  error.clear();
  EXPECT_EQ(HistoryStore::open_existing(file(), error), nullptr);
  EXPECT_NE(error.find("burn_history.db is a folder, not a history file"), std::string::npos) << error;
}

TEST_F(HistoryScaleTest, NewerFileIsNeitherWrittenNorRestamped) {
  // The returned store is a temporary and closes at the end of this statement, before the file is
  // stamped below.
  ASSERT_NE(generated_store(3), nullptr);
  {
    SQLite::Database db(file(), SQLite::OPEN_READWRITE);
    // The stamp has to stay above kHistoryVersion for the file to count as newer; raise it here
    // and in the checks below if the schema gets that far.
    db.exec("PRAGMA user_version = 9");
  }
  std::string error;
  EXPECT_EQ(HistoryStore::open(file(), error), nullptr);
  EXPECT_NE(error.find("version 9"), std::string::npos) << error;
  bool newer = false;
  // The flag lets a reader tell a newer file from other failures without parsing the message.
  EXPECT_EQ(HistoryStore::open_existing(file(), error, &newer), nullptr);
  EXPECT_TRUE(newer);
  BurnRecord record;
  generated(1, record);
  // The job gets no path, so it must find the file itself; the version in its error shows that it
  // reached this one.
  const Recorded recorded = record_job(record);
  EXPECT_FALSE(recorded.stored);
  EXPECT_NE(recorded.error.find("could not be kept"), std::string::npos) << recorded.error;
  EXPECT_NE(recorded.error.find("version 9"), std::string::npos) << recorded.error;
  EXPECT_EQ(version_on_disk(), 9);
  SQLite::Database db(file(), SQLite::OPEN_READONLY);
  // Still the three generated records: the refused job has added nothing.
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM burns").getInt(), 3);
}

// A job's record is opened and completed: two commits, each synced once;
// nothing else of the file is written again per job.
TEST_F(HistoryScaleTest, JobRecordCostsTwoSyncs) {
  burnbox::testing::count_sqlite_syncs();
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::open(file(), error);
  ASSERT_NE(store, nullptr) << error;
  for (int job = 0; job < 3; ++job) {
    BurnRecord record;
    generated(static_cast<size_t>(job), record);
    // Taken anew for each job, so the syncs of opening the store and of earlier jobs are not
    // charged to this one.
    const uint64_t before = burnbox::testing::sqlite_syncs();
    ASSERT_TRUE(store->open_record(record, error)) << error;
    ASSERT_TRUE(store->complete(record, error)) << error;
    const uint64_t syncs = burnbox::testing::sqlite_syncs() - before;
    EXPECT_GE(syncs, 1u) << "job " << job;  // the count sees the commits
    EXPECT_LE(syncs, 2u) << "job " << job;
  }
}

#ifndef _WIN32
// The dead process is a forked child.
TEST_F(HistoryScaleTest, JobOfADeadProcessIsInterruptedAndALiveOneRunning) {
  // The store is a temporary and is closed before the fork, as SQLite connections must not be
  // carried into a child process.
  ASSERT_NE(generated_store(2), nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens a record and leaves through _exit, which runs no destructors: the store is
    // not closed and the job stays unfinished, as after a crash. It also keeps the child from
    // running the rest of the test.
    std::string error;
    std::unique_ptr<HistoryStore> store = HistoryStore::open(file(), error);
    BurnRecord record;
    generated(2, record);
    ::_exit(store && store->open_record(record, error) ? 0 : 1);
  }
  int status = 0;
  // Once waited for, the child is gone for certain, so its job cannot be taken for a live one.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string error;
  std::unique_ptr<HistoryStore> reader = HistoryStore::open_existing(file(), error);
  ASSERT_NE(reader, nullptr) << error;
  std::vector<BurnRecord> records;
  ASSERT_TRUE(reader->query({}, records, error)) << error;
  ASSERT_EQ(records.size(), 3u);
  // The two generated records come first, so the child's is the third, and its rule value was
  // saved when it was opened.
  EXPECT_EQ(records[2].ending, Ending::kInterrupted);
  EXPECT_EQ(records[2].rule_values.size(), 1u);
  HistorySummary summary;
  ASSERT_TRUE(reader->summary({}, summary, error)) << error;
  // Interrupted jobs are counted per day, so the total is the sum over the days.
  int64_t interrupted = 0;
  for (const YieldRow& day : summary.days) interrupted += day.interrupted;
  EXPECT_EQ(interrupted, 1);

  // The next writer marks it for good, and its own open job runs.
  std::unique_ptr<HistoryStore> writer = HistoryStore::open(file(), error);
  ASSERT_NE(writer, nullptr) << error;
  BurnRecord mine;
  generated(3, mine);
  // Opened but not completed while the writer lives, so the reader must show it as running.
  ASSERT_TRUE(writer->open_record(mine, error)) << error;
  records.clear();
  ASSERT_TRUE(reader->query({}, records, error)) << error;
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[3].ending, Ending::kRunning);
  SQLite::Database db(file(), SQLite::OPEN_READONLY);
  // Reads the stored column directly: the verdict is now in the file and no longer just worked out
  // by the reader.
  EXPECT_EQ(db.execAndGet("SELECT result FROM burns WHERE id = 3").getString(), "interrupted");
  summary = {};
  ASSERT_TRUE(reader->summary({}, summary, error)) << error;
  interrupted = 0;
  for (const YieldRow& day : summary.days) interrupted += day.interrupted;
  // Still 1: marking the dead job does not count it a second time, and the running job is not
  // counted as interrupted.
  EXPECT_EQ(interrupted, 1);
}
#endif

TEST(PackedTimeline, GivesBackWhatWasPacked) {
  // The cases cover no entries, phases with and without waits, and a phase name meant to be
  // unknown to this code, which must come back as text. 1 << 40 does not fit in 32 bits, and 128
  // does not fit in seven.
  const std::vector<std::vector<TimelineEntry>> timelines = {
      {},
      {{.phase = "preparation", .wait = false, .ms = 0}, {.phase = "finish_wait", .wait = true, .ms = 1200}},
      {{.phase = "a phase of later code", .wait = true, .ms = 1ULL << 40},
       {.phase = "verify", .wait = true, .ms = 5},
       {.phase = "restart_refind", .wait = false, .ms = 128}},
  };
  for (const std::vector<TimelineEntry>& timeline : timelines) {
    const std::optional<std::vector<TimelineEntry>> back = unpack_timeline(pack_timeline(timeline));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), timeline.size());
    for (size_t i = 0; i < timeline.size(); ++i) {
      EXPECT_EQ((*back)[i].phase, timeline[i].phase);
      EXPECT_EQ((*back)[i].wait, timeline[i].wait);
      EXPECT_EQ((*back)[i].ms, timeline[i].ms);
    }
  }
  // The lengths are explicit so that a NUL byte inside the data does not cut it short. No bytes at
  // all must be refused, although a timeline without entries packs and unpacks above, so the
  // packed form of that one cannot be empty.
  for (const std::string& broken : {std::string(), std::string("\x02", 1), std::string("\x01\x03\x80", 3),
                                    std::string("\x01\x00\x09x", 4), std::string("\x01\x7f\x01", 3)}) {
    EXPECT_FALSE(unpack_timeline(broken).has_value()) << broken.size();
  }
}

}  // namespace
}  // namespace burnbox::history
