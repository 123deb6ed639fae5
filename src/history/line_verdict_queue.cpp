// The verdicts a line station keeps for its line's server until the
// server confirms them, in the station's own history file.
#include <SQLiteCpp/SQLiteCpp.h>

#include "history/history_store.h"
#include "history/record_job.h"

namespace burnbox::history {
namespace {

std::string queue_failure(const std::filesystem::path& file, const std::exception& e) {
  return file.string() + ": the queue of verdicts for the line: " + e.what();
}

bool has_queue(SQLite::Database& db) {
  SQLite::Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'line_verdicts'");
  return table.executeStep();
}

}  // namespace

bool HistoryStore::queue_line_verdict(const QueuedLineVerdict& verdict, std::string& error) {
  std::lock_guard lock(mutex_);
  try {
    SQLite::Statement insert(*db_,
                             "INSERT OR REPLACE INTO line_verdicts (job_id, station, verdict, exit_code, details, "
                             "queued) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, verdict.job_id);
    insert.bind(2, verdict.station);
    insert.bind(3, verdict.verdict);
    if (verdict.exit_code) insert.bind(4, *verdict.exit_code);
    insert.bind(5, verdict.details);
    insert.bind(6, verdict.queued.empty() ? utc_time_text() : verdict.queued);
    insert.exec();
    return true;
  } catch (const std::exception& e) {
    error = queue_failure(file_, e);
    return false;
  }
}

bool HistoryStore::queued_line_verdicts(std::vector<QueuedLineVerdict>& verdicts, std::string& error) {
  std::lock_guard lock(mutex_);
  try {
    // A file no line station has written yet (read only, of an older
    // version) queues nothing.
    if (!has_queue(*db_)) return true;
    SQLite::Statement rows(*db_,
                           "SELECT job_id, station, verdict, exit_code, details, queued FROM line_verdicts "
                           "ORDER BY queued, job_id");
    while (rows.executeStep()) {
      QueuedLineVerdict v{.job_id = rows.getColumn(0).getString(),
                          .station = rows.getColumn(1).getString(),
                          .verdict = rows.getColumn(2).getString(),
                          .exit_code = std::nullopt,
                          .details = rows.getColumn(4).getString(),
                          .queued = rows.getColumn(5).getString()};
      if (!rows.getColumn(3).isNull()) v.exit_code = rows.getColumn(3).getInt();
      verdicts.push_back(std::move(v));
    }
    return true;
  } catch (const std::exception& e) {
    error = queue_failure(file_, e);
    return false;
  }
}

bool HistoryStore::drop_line_verdict(const std::string& job_id, std::string& error) {
  std::lock_guard lock(mutex_);
  try {
    SQLite::Statement drop(*db_, "DELETE FROM line_verdicts WHERE job_id = ?");
    drop.bind(1, job_id);
    drop.exec();
    return true;
  } catch (const std::exception& e) {
    error = queue_failure(file_, e);
    return false;
  }
}

}  // namespace burnbox::history
