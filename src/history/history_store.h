#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/burn_record.h"

namespace SQLite {
class Database;
}

// The burn history of a station: one SQLite file in the program folder,
// appended to by every job of every burnbox process of the station. Each
// record goes in with one transaction, in write-ahead-log mode with a busy
// timeout: a process killed in the middle of a job loses that job's record
// and nothing else, and several processes may write at once.
namespace burnbox::history {

inline constexpr const char* kHistoryFileName = "burn_history.db";

// The history file of the station in `program_folder`.
std::filesystem::path history_file(const std::filesystem::path& program_folder);

// What a query lists; every field is optional.
struct HistoryFilter {
  std::optional<std::string> serial;  // the serial number the camera received
  std::optional<std::string> since;   // UTC, "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM[:SS]"
  std::optional<bool> passed;
};

// Passes and failures of one day or one image.
struct YieldRow {
  std::string key;         // the UTC day "YYYY-MM-DD", or the image's SHA-256
  std::string image_file;  // per image: the file name it was burned from last
  int64_t passed = 0;
  int64_t failed = 0;
};

struct HistorySummary {
  std::vector<YieldRow> days;
  std::vector<YieldRow> images;
};

// A "--since" value the history understands.
bool valid_since(const std::string& text);

class HistoryStore {
 public:
  // Opens (creating when needed) the history file; nullptr with the reason
  // in `error` when it cannot.
  static std::unique_ptr<HistoryStore> open(const std::filesystem::path& file, std::string& error);
  // Opens an existing history file for reading only; nullptr when there is
  // none or it cannot be read (`error` empty when there is none).
  static std::unique_ptr<HistoryStore> open_existing(const std::filesystem::path& file, std::string& error);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Appends `record` in one transaction and fills its id and, when a rule
  // file issued it a serial number that an earlier record holds while the
  // camera did not carry it before, serial_reused_from. False with the
  // reason in `error`: nothing of the record is then kept.
  bool append(BurnRecord& record, std::string& error);

  // The records the filter lets through, oldest first. False on a read
  // failure.
  bool query(const HistoryFilter& filter, std::vector<BurnRecord>& records, std::string& error);
  bool summary(const HistoryFilter& filter, HistorySummary& summary, std::string& error);

  const std::filesystem::path& file() const { return file_; }

 private:
  HistoryStore(std::filesystem::path file, std::unique_ptr<SQLite::Database> db);

  std::filesystem::path file_;
  std::unique_ptr<SQLite::Database> db_;
};

}  // namespace burnbox::history
