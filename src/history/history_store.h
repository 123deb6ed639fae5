#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "history/burn_record.h"
#include "history/history_filter.h"

namespace SQLite {
class Database;
}

// The burn history of a station: one SQLite file in the program folder,
// written by every job of every burnbox process of the station. A job's
// record goes in when the job starts writing its camera and is completed
// at its end, each in one transaction, in write-ahead-log mode with a busy
// timeout: a process killed in the middle of a job leaves that record
// interrupted and nothing else, and several processes may write at once.
namespace burnbox::history {

inline constexpr const char* kHistoryFileName = "burn_history.db";

// The history file of the station in `program_folder`.
std::filesystem::path history_file(const std::filesystem::path& program_folder);

// Passes and failures of one day, one image or one port.
struct YieldRow {
  std::string key;         // the UTC day "YYYY-MM-DD", the image's SHA-256, or the port's hub
  std::string image_file;  // per image: the file name it was burned from last
  int port = 0;            // per port
  int64_t passed = 0;
  int64_t failed = 0;
  int64_t interrupted = 0;
};

struct HistorySummary {
  std::vector<YieldRow> days;
  std::vector<YieldRow> images;
  std::vector<YieldRow> ports;
};

// Hands each listed record on; false stops the listing (its reader went).
using RecordSink = std::function<bool(const BurnRecord&)>;

// Makes the `index`-th record of a generated history.
using RecordMaker = std::function<void(size_t index, BurnRecord& record)>;

// A verdict waiting for the line's server: the job's id on the line, its
// station's name there, the verdict, exit code and record (JSON), and when
// it was queued (UTC).
struct QueuedLineVerdict {
  std::string job_id;
  std::string station;
  std::string verdict;
  std::optional<int> exit_code;
  std::string details;
  std::string queued;
};

class HistoryStore {
 public:
  // Opens the history file for writing, creating it or bringing an older
  // version up to date when needed, and marks the records of jobs whose
  // process died as interrupted; nullptr with the reason in `error` when it
  // cannot (a file of a newer version is never written).
  static std::unique_ptr<HistoryStore> open(const std::filesystem::path& file, std::string& error);
  // Opens an existing history file for reading only; nullptr when there is
  // none (`error` empty) or it cannot be read (`error` says why;
  // `*newer` is set when the file is of a newer version).
  static std::unique_ptr<HistoryStore> open_existing(const std::filesystem::path& file, std::string& error,
                                                     bool* newer = nullptr);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // The job of `record` starts writing its camera: keeps the record as
  // running, with its id, until complete() gives its verdict. False with
  // the reason in `error`.
  bool open_record(BurnRecord& record, std::string& error);
  // Writes the verdict and everything the job filled into the record that
  // open_record() kept (or appends it whole when it was never kept), and
  // fills serial_reused_from: the earlier record holding the serial number
  // a rule file issued in this job, for a camera that did not carry it
  // before. False with the reason in `error`: the record is then as it was.
  bool complete(BurnRecord& record, std::string& error);
  // A finished job at once: open_record() and complete() in one.
  bool append(BurnRecord& record, std::string& error);
  // Appends `count` finished records made by `make`, in one transaction.
  bool append_generated(size_t count, const RecordMaker& make, std::string& error);

  // Hands the records the filter lets through to `sink`, oldest first, one
  // at a time. False on a read failure.
  bool each(const HistoryFilter& filter, const RecordSink& sink, std::string& error);
  // The same records, collected.
  bool query(const HistoryFilter& filter, std::vector<BurnRecord>& records, std::string& error);
  bool summary(const HistoryFilter& filter, HistorySummary& summary, std::string& error);

  // How SQLite runs the listing of `filter` and the reused-serial check
  // (EXPLAIN QUERY PLAN, one line per step).
  std::string listing_plan(const HistoryFilter& filter);
  std::string reused_serial_plan();

  const std::filesystem::path& file() const { return file_; }

  // A line station's verdicts that its line's server has not confirmed yet
  // (line_verdict_queue.cpp). False with the reason in `error`.
  bool queue_line_verdict(const QueuedLineVerdict& verdict, std::string& error);
  bool queued_line_verdicts(std::vector<QueuedLineVerdict>& verdicts, std::string& error);
  bool drop_line_verdict(const std::string& job_id, std::string& error);

 private:
  HistoryStore(std::filesystem::path file, std::unique_ptr<SQLite::Database> db);
  void mark_interrupted_jobs();

  std::filesystem::path file_;
  std::unique_ptr<SQLite::Database> db_;
  // One job's transaction at a time on this connection (the multi-camera
  // window records its ports from several threads).
  std::mutex mutex_;
};

}  // namespace burnbox::history
