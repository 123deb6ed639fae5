// The burn history at a busy station's scale: histories of 1k, 100k and 1M
// records generated through the tool's own store (about 900 records a day,
// as eight cameras a minute over a working day give), each kept in
// build/bench-history/N/ and made again when the schema changes. Reports per
// size:
//   HistorySerial        --history --serial S (one record)
//   HistorySinceResult   --history --since LASTDAY --until NEXTDAY --result fail
//                        (a day's failures)
//   HistoryReusedCheck   a job's record: opened, completed with its reused-serial
//                        check; syncs_per_write counts the syncs SQLite asked for
//   HistorySummary       --summary
//   HistoryListing       `burnbox --history [--json] >/dev/null` as a process:
//                        its peak resident set (max_rss_kb)
//   HistoryListingHead   `burnbox --history | head -n 1`: a reader that stops
//                        early stops the listing
// and the generation itself (HistoryGenerate, file_mb).

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "base/text.h"
#include "history/history_schema.h"
#include "history/history_store.h"
#include "history/history_text.h"
#include "support/sync_counter.h"

namespace burnbox::bench {
namespace {

namespace fs = std::filesystem;
using history::BurnRecord;
using history::HistoryFilter;
using history::HistoryStore;

constexpr int64_t kRecordsPerDay = 900;
constexpr std::time_t kFirstDay = 1704067200;  // 2024-01-01T00:00:00Z

std::string utc_text(std::time_t seconds, int ms) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return format("%s.%03dZ", text, ms);
}

std::string serial_of(size_t i) { return format("LINE-%07zu", i); }

// Record `i`: a station's job as the windows fill it, one image per 200
// days, eight ports, one job in twenty failing.
void station_record(size_t i, BurnRecord& r) {
  const std::time_t at = kFirstDay + static_cast<std::time_t>(i * 86400 / kRecordsPerDay);
  r.time = utc_text(at, static_cast<int>(i % 1000));
  r.source = history::JobSource::kMultiWindow;
  r.program_folder = "/srv/burnbox/line1";
  r.hub = "1-1";
  r.port = static_cast<int>(1 + i % 8);
  r.device_id = format("usb\\vid_1b40&pid_c123&mi_00\\7&1a8c0a9f&0&%04zu", i % 8);
  r.family = 'k';
  r.flash_type = 137;
  r.before = {.vid = 0x1b40, .pid = 0xc123, .bcd = 0x0102, .manufacturer = "Maker", .product = "Camera", .serial = ""};
  r.after = r.before;
  r.after.serial = serial_of(i);
  const size_t image = i / (200 * kRecordsPerDay);
  r.image_file = format("/srv/burnbox/line1/cam_v%zu.bin", image);
  r.image_sha256 = std::string(64, static_cast<char>('a' + image % 26));
  r.rule_values = {{.kind = "serial", .file = "iSerialNumber.txt", .value = r.after.serial}};
  r.passed = i % 20 != 7;
  r.exit_code = std::nullopt;
  r.port_state = r.passed ? 38 : 27;
  r.duration_ms = 9000 + i % 500;
  r.timeline = {
      {.phase = "preparation", .wait = false, .ms = 40},     {.phase = "preparation_wait", .wait = true, .ms = 100},
      {.phase = "erase_program", .wait = false, .ms = 4300}, {.phase = "erase_program_wait", .wait = true, .ms = 500},
      {.phase = "verify", .wait = false, .ms = 1200},        {.phase = "restart_refind", .wait = false, .ms = 2600},
      {.phase = "finish", .wait = false, .ms = 10}};
}

fs::path folder_of(int64_t count) {
  return fs::path(BURNBOX_BIN_DIR).parent_path() / "bench-history" / std::to_string(count);
}

bool up_to_date(const fs::path& file) {
  std::error_code error;
  if (!fs::exists(file, error)) return false;
  SQLite::Database db(file, SQLite::OPEN_READONLY);
  return history::file_version(db) == history::kHistoryVersion;
}

// The station folder holding a history of `count` records.
fs::path station(int64_t count) {
  const fs::path folder = folder_of(count);
  const fs::path file = history::history_file(folder);
  if (up_to_date(file)) return folder;
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::open(file, error);
  if (!store || !store->append_generated(static_cast<size_t>(count), station_record, error)) {
    std::fprintf(stderr, "history bench: %s\n", error.c_str());
    std::exit(1);
  }
  return folder;
}

std::unique_ptr<HistoryStore> reader(int64_t count) {
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::open_existing(history::history_file(station(count)), error);
  if (!store) {
    std::fprintf(stderr, "history bench: %s\n", error.c_str());
    std::exit(1);
  }
  return store;
}

// The UTC day of the last record, or the one `after` days later.
std::string last_day(int64_t count, int after = 0) {
  return utc_text(kFirstDay + (count - 1) * 86400 / kRecordsPerDay + after * 86400, 0).substr(0, 10);
}

size_t listed(HistoryStore& store, const HistoryFilter& filter, benchmark::State& state) {
  size_t records = 0;
  std::string error;
  const bool read = store.each(
      filter,
      [&records](const BurnRecord& record) {
        benchmark::DoNotOptimize(history::record_text(record));
        ++records;
        return true;
      },
      error);
  if (!read) state.SkipWithError(error.c_str());
  return records;
}

void HistoryGenerate(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    fs::remove_all(folder_of(count));
    benchmark::DoNotOptimize(station(count));
  }
  state.counters["file_mb"] = static_cast<double>(fs::file_size(history::history_file(folder_of(count)))) / 1e6;
}

void HistorySerial(benchmark::State& state) {
  const int64_t count = state.range(0);
  std::unique_ptr<HistoryStore> store = reader(count);
  HistoryFilter filter;
  filter.serial = serial_of(static_cast<size_t>(count / 2));
  size_t records = 0;
  for (auto _ : state) records = listed(*store, filter, state);
  state.counters["records"] = static_cast<double>(records);
}

void HistorySinceResult(benchmark::State& state) {
  const int64_t count = state.range(0);
  std::unique_ptr<HistoryStore> store = reader(count);
  HistoryFilter filter;
  filter.since = last_day(count);
  filter.until = last_day(count, 1);
  filter.passed = false;
  size_t records = 0;
  for (auto _ : state) records = listed(*store, filter, state);
  state.counters["records"] = static_cast<double>(records);
}

void HistorySummary(benchmark::State& state) {
  std::unique_ptr<HistoryStore> store = reader(state.range(0));
  for (auto _ : state) {
    history::HistorySummary summary;
    std::string error;
    if (!store->summary({}, summary, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(summary);
  }
}

// Writes into a copy, so that the generated history stays as made.
void HistoryReusedCheck(benchmark::State& state) {
  const int64_t count = state.range(0);
  const fs::path copy = folder_of(count).parent_path() / (std::to_string(count) + "-writes");
  fs::remove_all(copy);
  fs::create_directories(copy);
  fs::copy_file(history::history_file(station(count)), history::history_file(copy));
  burnbox::testing::count_sqlite_syncs();
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::open(history::history_file(copy), error);
  if (!store) return state.SkipWithError(error.c_str());
  const uint64_t syncs_before = burnbox::testing::sqlite_syncs();
  size_t job = 0;
  for (auto _ : state) {
    BurnRecord record;
    station_record(static_cast<size_t>(count) + job, record);
    // Every tenth job takes a serial number an earlier record holds.
    if (job % 10 == 0) record.rule_values[0].value = serial_of(job);
    if (!store->open_record(record, error) || !store->complete(record, error)) state.SkipWithError(error.c_str());
    ++job;
  }
  state.counters["syncs_per_write"] =
      static_cast<double>(burnbox::testing::sqlite_syncs() - syncs_before) / static_cast<double>(job);
  store.reset();
  fs::remove_all(copy);
}

// Runs `command` through the shell; the peak resident set of its processes
// in KiB (the largest of them).
long peak_rss_kb(const std::string& command) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

std::string burnbox_history(int64_t count, const std::string& more) {
  return std::string(BURNBOX_BIN_DIR) + "/burnbox --home '" + station(count).string() + "' --history " + more;
}

void HistoryListing(benchmark::State& state) {
  const int64_t count = state.range(0);
  const std::string json = state.range(1) != 0 ? "--json" : "";
  long rss = 0;
  for (auto _ : state) rss = peak_rss_kb(burnbox_history(count, json) + " >/dev/null");
  state.counters["max_rss_kb"] = static_cast<double>(rss);
}

void HistoryListingHead(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) peak_rss_kb(burnbox_history(count, "--json") + " | head -n 1 >/dev/null");
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t count : {1000, 100000, 1000000}) b->Arg(count);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(HistoryGenerate)->Apply(sizes)->Iterations(1);
BENCHMARK(HistorySerial)->Apply(sizes);
BENCHMARK(HistorySinceResult)->Apply(sizes);
BENCHMARK(HistorySummary)->Apply(sizes);
BENCHMARK(HistoryReusedCheck)->Apply(sizes)->Iterations(50);
BENCHMARK(HistoryListing)->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(HistoryListingHead)->Apply(sizes)->Iterations(3);

}  // namespace
}  // namespace burnbox::bench
