#include "history/record_job.h"

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "history/history_store.h"
#include "platform/folders.h"

namespace burnbox::history {
namespace {

std::mutex& listener_mutex() {
  static std::mutex mutex;
  return mutex;
}

RecordListener& listener() {
  static RecordListener slot;
  return slot;
}

// One store per history file for the whole process: the file's schema is
// looked at once, and each record costs only its own transactions.
std::shared_ptr<HistoryStore> station_store(std::string& error) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::shared_ptr<HistoryStore>> stores;
  const std::filesystem::path file = history_file(platform::program_folder());
  std::lock_guard lock(mutex);
  auto found = stores.find(file);
  if (found != stores.end()) return found->second;
  std::shared_ptr<HistoryStore> store = HistoryStore::open(file, error);
  if (store) stores.emplace(file, store);
  return store;
}

void fill_time_and_station(BurnRecord& record) {
  if (record.time.empty()) record.time = utc_time_text();
  std::error_code ignored;
  record.program_folder = std::filesystem::absolute(platform::program_folder(), ignored).string();
}

std::string not_kept(const std::string& why) { return "The burn history record of this job could not be kept: " + why; }

uint64_t whole_ms(clock::Duration duration) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

}  // namespace

std::shared_ptr<HistoryStore> station_history(std::string& error) { return station_store(error); }

std::string utc_time_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The part within the second, which strftime cannot print; the format below pads it to three
  // digits, so 7 ms ends the text in ".007Z".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return format("%s.%03dZ", text, static_cast<int>(ms));
}

std::vector<TimelineEntry> timeline_entries(const timeline::JobTimeline& timeline) {
  std::vector<TimelineEntry> entries;
  for (const timeline::PhaseTime& phase : timeline.phases()) {
    const std::string name = timeline::phase_name(phase.phase);
    // The test is on the unrounded duration while whole_ms cuts off fractions, so a very short
    // phase can be listed with 0 ms, and the entries can add up to less than the job's duration.
    if (phase.work.count() > 0) entries.push_back({.phase = name, .wait = false, .ms = whole_ms(phase.work)});
    if (phase.wait.count() > 0) entries.push_back({.phase = name + "_wait", .wait = true, .ms = whole_ms(phase.wait)});
  }
  return entries;
}

Recorded record_job(BurnRecord& record) {
  Recorded recorded;
  fill_time_and_station(record);
  std::shared_ptr<HistoryStore> store = station_store(recorded.error);
  if (store) recorded.stored = store->complete(record, recorded.error);
  if (!recorded.error.empty()) recorded.error = not_kept(recorded.error);
  record.ending = Ending::kFinished;
  recorded.warning = serial_reuse_warning(record);
  std::lock_guard lock(listener_mutex());
  if (listener()) listener()(record);
  return recorded;
}

Recorded open_job_record(BurnRecord& record) {
  Recorded recorded;
  fill_time_and_station(record);
  std::shared_ptr<HistoryStore> store = station_store(recorded.error);
  if (store) recorded.stored = store->open_record(record, recorded.error);
  if (!recorded.error.empty()) recorded.error = not_kept(recorded.error);
  return recorded;
}

void set_record_listener(RecordListener listener_function) {
  std::lock_guard lock(listener_mutex());
  listener() = std::move(listener_function);
}

void PendingRecord::start() {
  writing_ = false;
  record_ = BurnRecord{};
  record_.time = utc_time_text();
  timeline_.start(timeline::Phase::kPreparation);
  started_ = true;
}

Recorded PendingRecord::open() {
  writing_ = true;
  return open_job_record(record_);
}

Recorded PendingRecord::finish(bool passed) {
  started_ = false;
  writing_ = false;
  timeline_.stop();
  record_.passed = passed;
  record_.duration_ms = whole_ms(timeline_.elapsed());
  record_.timeline = timeline_entries(timeline_);
  return record_job(record_);
}

}  // namespace burnbox::history
