/*
 * Opens an existing burn history, runs either a summary or a record query on it with the caller's
 * filter, and prints the result as text or JSON lines. Results go to `out` and failures to `err`,
 * so a failed query prints no partial result.
 */
#include "app/burnbox/history_command.h"

#include <memory>
#include <string>
#include <vector>

#include "history/history_text.h"
#include "history/record_json.h"

namespace burnbox::app {
namespace {

constexpr int kExitUnreadable = 1;

void print_records(const std::vector<history::BurnRecord>& records, bool json, std::FILE* out) {
  // The notice is for text only: with JSON an empty result prints nothing, so each line a reader
  // gets is an object.
  if (!json && records.empty()) std::fputs("No burn recorded.\n", out);
  for (const history::BurnRecord& record : records) {
    const std::string text = json ? history::json_line(history::record_json(record)) : history::record_text(record);
    std::fputs(text.c_str(), out);
  }
}

void print_summary(const history::HistorySummary& summary, bool json, std::FILE* out) {
  if (!json) {
    std::fputs(history::summary_text(summary).c_str(), out);
    return;
  }
  // All day rows come before the image rows.
  for (const history::YieldRow& row : summary.days)
    std::fputs(history::json_line(history::yield_day_json(row)).c_str(), out);
  for (const history::YieldRow& row : summary.images) {
    std::fputs(history::json_line(history::yield_image_json(row)).c_str(), out);
  }
}

}  // namespace

int run_history_command(const std::filesystem::path& program_folder, const HistoryOptions& options, std::FILE* out,
                        std::FILE* err) {
  std::string error;
  std::unique_ptr<history::HistoryStore> store =
      history::HistoryStore::open_existing(history::history_file(program_folder), error);
  // Null alone is no failure. Without an error text the run goes on with no store, and the
  // untouched summary or record list is printed as an empty history.
  if (!store && !error.empty()) {
    std::fprintf(err, "burnbox: %s\n", error.c_str());
    return kExitUnreadable;
  }
  if (options.summary) {
    history::HistorySummary summary;
    if (store && !store->summary(options.filter, summary, error)) {
      std::fprintf(err, "burnbox: %s\n", error.c_str());
      return kExitUnreadable;
    }
    print_summary(summary, options.json, out);
  } else {
    std::vector<history::BurnRecord> records;
    if (store && !store->query(options.filter, records, error)) {
      std::fprintf(err, "burnbox: %s\n", error.c_str());
      return kExitUnreadable;
    }
    print_records(records, options.json, out);
  }
  std::fflush(out);
  return 0;
}

}  // namespace burnbox::app
